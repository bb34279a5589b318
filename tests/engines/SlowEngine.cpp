// Stand-in engine: takes a tenth of a second for every file and finds nothing, so a scan
// of a hundred files runs for seconds however fast the disk is.
#include "EngineTestLog.h"

BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID)
{
    EngineTestLog::onDllMain (instance, reason);
    return TRUE;
}

extern "C" __declspec (dllexport) bool KX_ENGINE_CALL scanFile (const char* utf8Path, PromptState* state)
{
    EngineTestLog::logScan (utf8Path, state);
    Sleep (100);
    return false;
}
