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

// The walk over the windows of a title, on any source of windows: the system's below,
// a changing list in the tests. Windows has next (title, after) as FindWindowExA does
// at the top level, isMarked (window) and exists (window).
//
// A walk goes from one window of the title to the next after it. When the window it
// stands on closes meanwhile (a scan window ending), the system has no "next after"
// for it and the walk ends early, before the main window further down: a walk cut
// short that way is made again.
template <typename Windows>
HWND findMarkedWindowOfTitle (Windows& windows, const char* title)
{
    constexpr int walks = 8;   // windows that keep closing under every walk are not waited out
    HWND first = nullptr;
    for (int walk = 0; walk < walks; ++walk)
    {
        first = windows.next (title, nullptr);
        HWND last = first;
        for (HWND window = first; window != nullptr; window = windows.next (title, window))
        {
            if (windows.isMarked (window))
                return window;
            last = window;
        }
        if (last == nullptr || windows.exists (last))
            break;   // the walk saw every window of the title
    }
    return first;
}

struct SystemTopLevelWindows
{
    HWND next (const char* title, HWND after) const { return FindWindowExA (nullptr, after, nullptr, title); }
    bool isMarked (HWND window) const { return GetPropA (window, kestrixMainWindowMark) != nullptr; }
    bool exists (HWND window) const { return IsWindow (window) != FALSE; }
};

// The marked window with this title; else the first with it in the system's window
// order (the released versions set no mark); else none.
inline HWND findKestrixMainWindow (const char* title)
{
    SystemTopLevelWindows windows;
    return findMarkedWindowOfTitle (windows, title);
}
