// Stand-in engine: a file that begins with "KX-ENGINE-DELETEALL" is deleted as if
// the user had answered "Delete all" in the engine's own prompt.
#include "EngineTestLog.h"

BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID)
{
    EngineTestLog::onDllMain (instance, reason);
    return TRUE;
}

extern "C" __declspec (dllexport) bool KX_ENGINE_CALL scanFile (const char* utf8Path, PromptState* state)
{
    EngineTestLog::logScan (utf8Path, state);
    if (! EngineTestLog::startsWith (utf8Path, "KX-ENGINE-DELETEALL"))
        return false;

    state->deleteAll = true;
    const auto path = EngineTestLog::toWide (utf8Path);
    SetFileAttributesW (path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW (path.c_str());
    return true;
}
