// Stand-in engine: never comes back from the first file it is handed, as an engine
// stuck in a system call (a drive that does not answer) would.
#include "EngineTestLog.h"

BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID)
{
    EngineTestLog::onDllMain (instance, reason);
    return TRUE;
}

extern "C" __declspec (dllexport) bool KX_ENGINE_CALL scanFile (const char* utf8Path, PromptState* state)
{
    EngineTestLog::logScan (utf8Path, state);
    static const HANDLE never = CreateEventW (nullptr, TRUE, FALSE, nullptr);
    WaitForSingleObject (never, INFINITE);
    return false;
}
