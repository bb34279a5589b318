// How a running Kestrix's main window is found by another program (the installer's
// plug-in asking it to end, the test tools). The scan windows bear the main window's
// title and come and go: one found by title can be gone before a message reaches it,
// and the message is lost. The main window lives as long as the program, and carries
// a window property of this name for all of that time.
//
// Only user32, 8-bit calls: the installer's plug-in is built without the C runtime.
#pragma once

#include <windows.h>

inline constexpr char kestrixMainWindowMark[] = "KestrixMainWindow";

// The marked window with this title; else the first with it in the system's window
// order (the released versions set no mark); else none.
inline HWND findKestrixMainWindow (const char* title)
{
    const HWND first = FindWindowExA (nullptr, nullptr, nullptr, title);
    for (HWND window = first; window != nullptr; window = FindWindowExA (nullptr, window, nullptr, title))
        if (GetPropA (window, kestrixMainWindowMark) != nullptr)
            return window;
    return first;
}
