// Stand-in engine: claims (and leaves) every file that begins with "KX-ENGINE-CLAIM".
#include "EngineTestLog.h"

BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID)
{
    EngineTestLog::onDllMain (instance, reason);
    return TRUE;
}

extern "C" __declspec (dllexport) bool KX_ENGINE_CALL scanFile (const char* utf8Path, PromptState* state)
{
    EngineTestLog::logScan (utf8Path, state);
    return EngineTestLog::startsWith (utf8Path, "KX-ENGINE-CLAIM");
}
