// "GRAVLOK32 Engine": the scan-engine plug-in that finds the GRAVLOK.32 file virus by
// its signature in Windows executables and deals with the files it finds.
#include "EngineUiThread.h"
#include "GravlokPrompts.h"
#include "GravlokSignature.h"
#include "KestrixEngine.h"

#include <windows.h>
#include <string>

namespace
{
    std::wstring fromUtf8 (const char* utf8)
    {
        const int length = MultiByteToWideChar (CP_UTF8, 0, utf8, -1, nullptr, 0);
        if (length <= 1)
            return {};
        std::wstring wide ((size_t) length, L'\0');
        MultiByteToWideChar (CP_UTF8, 0, utf8, -1, &wide[0], length);
        wide.resize ((size_t) length - 1);
        return wide;
    }

    // Attributes cleared first: a read-only file cannot be deleted otherwise.
    bool removeFile (const std::wstring& path)
    {
        SetFileAttributesW (path.c_str(), FILE_ATTRIBUTE_NORMAL);
        return DeleteFileW (path.c_str()) != FALSE;
    }

    void removeOrComplain (const std::wstring& path, const char* utf8Path)
    {
        if (! removeFile (path))
            EngineUiThread::call ([&]
            {
                GravlokPrompts::showCannotRemove (juce::String::fromUTF8 (utf8Path));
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

    const auto path = fromUtf8 (utf8Path);
    if (path.empty() || ! GravlokSignature::isInfected (path))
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
        removeOrComplain (path, utf8Path);
        return true;
    }

    if (state->ignoreAll)
        return true;

    const int answer = EngineUiThread::call ([&] { return GravlokPrompts::askVirusFound (juce::String::fromUTF8 (utf8Path)); });
    switch (answer)
    {
        case GravlokPrompts::deleteAllAnswer:
            state->deleteAll = true;
            removeOrComplain (path, utf8Path);
            break;
        case GravlokPrompts::deleteAnswer:
            removeOrComplain (path, utf8Path);
            break;
        case GravlokPrompts::ignoreAnswer:
            break;
        default:   // "Ignore all", a closed box, or no box at all
            state->ignoreAll = true;
            break;
    }
    return true;
}
