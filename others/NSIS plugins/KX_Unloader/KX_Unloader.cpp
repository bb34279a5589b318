// KX_Unloader: the installer's plug-in that closes a running Kestrix before its files
// are replaced. Called from a script as KX_Unloader::unloadKestrix; it reads none of
// the installer's arguments and leaves its stack and variables alone.
//
// Built without the C runtime: nothing but kernel32 and user32 is needed beside it.
#include "KestrixMainWindow.h"
#include <windows.h>

namespace
{
    // The main window's title in every released version, oldest first: the first
    // title with a window wins, so only one copy is asked to end.
    const char* const mainWindowTitles[] = {
        "Kestrix v2.5",
        "Kestrix v2.6",
        "Kestrix v2.6.1",
        "Kestrix v2.6.2",
        "Kestrix v2.6.3",
    };

    // Time the program gets to save its settings and end after it has been told to.
    constexpr DWORD endingTimeMs = 3000;
    constexpr int sendTries = 3;
}

// Loading the library does nothing of its own.
extern "C" BOOL WINAPI KxUnloaderEntry (HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

// The NSIS 3 plug-in call: parent window, string size, variables, stack, extra
// parameters; cdecl, so the installer removes them.
extern "C" __declspec (dllexport) void __cdecl unloadKestrix (HWND, int, void*, void*, void*)
{
    for (const char* title : mainWindowTitles)
    {
        // The main window, which lives as long as the program: a scan window of the same
        // title may close before the message reaches it, and the program would go on.
        // Released versions do not mark their main window; any of their windows with the
        // title ends the session, so the first one found is asked.
        // A window that closed between the lookup and the message (only an unmarked one
        // can) loses it: the message goes again to the window found then.
        for (int send = 0; send < sendTries; ++send)
        {
            const HWND window = findKestrixMainWindow (title);
            if (window == nullptr)
                break;
            SetLastError (ERROR_SUCCESS);
            SendMessageA (window, WM_ENDSESSION, 0, 0);
            if (GetLastError() == ERROR_INVALID_WINDOW_HANDLE)
                continue;
            Sleep (endingTimeMs);
            return;
        }
    }
}
