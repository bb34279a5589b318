// Stand-in library without a scanFile export: the host must not keep it loaded.
#include "EngineTestLog.h"

BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID)
{
    EngineTestLog::onDllMain (instance, reason);
    return TRUE;
}

extern "C" __declspec (dllexport) bool KX_ENGINE_CALL scanFiles (const char*, PromptState*)
{
    return true;
}
