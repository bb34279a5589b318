// "GRAVLOK32 Engine": the scan-engine plug-in that finds the GRAVLOK.32 file virus by
// its signature in Windows executables and deals with the files it finds.
#include "EngineUiThread.h"
#include "GravlokPrompts.h"
#include "GravlokSignature.h"
#include "KestrixEngine.h"
#include "platform/ExtendedPath.h"

#include <windows.h>
#include <string>

namespace
{
    // Attributes cleared first: a read-only file cannot be deleted otherwise.
    bool removeFile (const std::wstring& path)
    {
        SetFileAttributesW (path.c_str(), FILE_ATTRIBUTE_NORMAL);
        return DeleteFileW (path.c_str()) != FALSE;
    }

    void removeOrComplain (const std::wstring& path, const juce::String& shownPath)
    {
        if (! removeFile (path))
            EngineUiThread::call ([&]
            {
                GravlokPrompts::showCannotRemove (shownPath);
                return 0;
            });
    }
}

BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
    {
        GravlokSignature::correctAtLoad();
        // JUCE registers its window classes with this module, apart from the host's JUCE.
        juce::Process::setCurrentModuleInstanceHandle (instance);
    }
    return TRUE;
}

extern "C" __declspec (dllexport) bool KX_ENGINE_CALL scanFile (const char* utf8Path, PromptState* state)
{
    if (utf8Path == nullptr || state == nullptr)
        return false;

    // The file is opened and deleted through the "\\?\" form, which reaches names
    // Windows would read as devices or trim (CON.txt, "dots..."); boxes show the path
    // as the user reads it.
    const auto shownPath = ExtendedPath::withoutPrefix (juce::String::fromUTF8 (utf8Path));
    const std::wstring path (ExtendedPath::of (shownPath).toWideCharPointer());
    if (shownPath.isEmpty() || ! GravlokSignature::isInfected (path))
        return false;

    const auto* settings = static_cast<const KxEngineSettings*> (state->settings);
    const bool beep = settings != nullptr && settings->beep;
    const bool silent = settings != nullptr && settings->silentMode;

    if (beep)
    {
        Beep (100, 100);
        Beep (400, 100);
    }

    if (silent)
    {
        removeFile (path);
        return true;
    }

    if (state->deleteAll)
    {
        removeOrComplain (path, shownPath);
        return true;
    }

    if (state->ignoreAll)
        return true;

    const int answer = EngineUiThread::call ([&] { return GravlokPrompts::askVirusFound (shownPath); });
    switch (answer)
    {
        case GravlokPrompts::deleteAllAnswer:
            state->deleteAll = true;
            removeOrComplain (path, shownPath);
            break;
        case GravlokPrompts::deleteAnswer:
            removeOrComplain (path, shownPath);
            break;
        case GravlokPrompts::ignoreAnswer:
            break;
        default:   // "Ignore all", a closed box, or no box at all
            state->ignoreAll = true;
            break;
    }
    return true;
}
