// Shared by the stand-in engines: each appends one line per event to the file named
// by the KX_ENGINE_LOG environment variable, "<dll file name>|<event>|<detail>".
#pragma once

#include "KestrixEngine.h"
#include <windows.h>
#include <string>

namespace EngineTestLog
{
    // Handle of the library this header is compiled into, kept in a function-local static so that
    // no separate definition is needed. It is null until onDllMain stores it, and
    // GetModuleFileNameW takes null to mean the host's executable.
    inline HMODULE& thisModule()
    {
        static HMODULE module = nullptr;
        return module;
    }

    inline std::string moduleFileName()
    {
        wchar_t path[MAX_PATH * 4] = {};
        GetModuleFileNameW (thisModule(), path, (DWORD) (sizeof (path) / sizeof (path[0])));
        // Moves on past each separator, so the last one wins: "C:\a\b.dll" leaves "b.dll", and a
        // path without one stays whole.
        const wchar_t* name = path;
        for (const wchar_t* p = path; *p != 0; ++p)
            if (*p == L'\\' || *p == L'/')
                name = p + 1;

        // One UTF-16 unit takes at most three bytes in UTF-8, so three times the path buffer is
        // enough.
        char utf8[MAX_PATH * 12] = {};
        WideCharToMultiByte (CP_UTF8, 0, name, -1, utf8, (int) sizeof (utf8), nullptr, nullptr);
        return utf8;
    }

    // Opens and closes the file for every event, so the library holds no handle between events or
    // after its unload.
    inline void write (const char* event, const std::string& detail)
    {
        wchar_t logPath[MAX_PATH * 4] = {};
        // Zero means the variable is not set or is empty; the engine then works without a log.
        if (GetEnvironmentVariableW (L"KX_ENGINE_LOG", logPath, (DWORD) (sizeof (logPath) / sizeof (logPath[0]))) == 0)
            return;

        // FILE_APPEND_DATA without general write access puts each write at the current end, and
        // the sharing flags let other engines and a reading test have the file open meanwhile.
        HANDLE file = CreateFileW (logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return;

        // The line is put together first and handed over in one call, so that its parts are not
        // appended separately.
        const std::string line = moduleFileName() + "|" + event + "|" + detail + "\n";
        DWORD written = 0;
        WriteFile (file, line.data(), (DWORD) line.size(), &written, nullptr);
        CloseHandle (file);
    }

    // Load and unload events, so tests see when the host loads and frees a library.
    inline void onDllMain (HINSTANCE instance, DWORD reason)
    {
        if (reason == DLL_PROCESS_ATTACH)
        {
            // Must come before write, which takes the library's name from this handle.
            thisModule() = instance;
            write ("load", "");
        }
        else if (reason == DLL_PROCESS_DETACH)
        {
            write ("unload", "");
        }
    }

    // What the host handed over: the path and the prompt state with its settings.
    inline void logScan (const char* utf8Path, const PromptState* state)
    {
        // Without settings the line ends after ignoreAll; state itself must not be null.
        const auto* settings = static_cast<const KxEngineSettings*> (state->settings);
        std::string detail = utf8Path;
        detail += "|deleteAll=" + std::to_string ((int) state->deleteAll);
        detail += "|ignoreAll=" + std::to_string ((int) state->ignoreAll);
        if (settings != nullptr)
        {
            detail += "|beep=" + std::to_string ((int) settings->beep);
            detail += "|silent=" + std::to_string ((int) settings->silentMode);
        }
        write ("scan", detail);
    }

    inline std::wstring toWide (const char* utf8)
    {
        // With -1 as input length the result counts the closing zero: "ab" gives 3, and the resize
        // below brings it back to 2. Text that cannot be converted gives 0 and so an empty string.
        const int length = MultiByteToWideChar (CP_UTF8, 0, utf8, -1, nullptr, 0);
        std::wstring wide ((size_t) (length > 0 ? length : 1), L'\0');
        if (length > 0)
            MultiByteToWideChar (CP_UTF8, 0, utf8, -1, &wide[0], length);
        wide.resize (wcslen (wide.c_str()));
        return wide;
    }

    // Whether the file (by its UTF-8 path) begins with the marker.
    inline bool startsWith (const char* utf8Path, const std::string& marker)
    {
        HANDLE file = CreateFileW (toWide (utf8Path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;

        std::string head (marker.size(), '\0');
        DWORD read = 0;
        // A file shorter than the marker reads fewer bytes and does not match.
        const bool ok = ReadFile (file, &head[0], (DWORD) head.size(), &read, nullptr) && read == head.size();
        CloseHandle (file);
        return ok && head == marker;
    }
}
