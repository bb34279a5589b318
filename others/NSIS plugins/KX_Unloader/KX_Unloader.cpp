// KX_Unloader: the installer's plug-in that closes a running Kestrix before its files
// are replaced. Called from a script as KX_Unloader::unloadKestrix; it reads none of
// the installer's arguments and leaves its stack and variables alone.
//
// Built without the C runtime: nothing but kernel32 and user32 is needed beside it.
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
        if (const HWND window = FindWindowA (nullptr, title))
        {
            // Every window with the title ends the session, the scan windows too, so
            // whichever of them is found, the program ends.
            SendMessageA (window, WM_ENDSESSION, 0, 0);
            Sleep (endingTimeMs);
            return;
        }
    }
}
