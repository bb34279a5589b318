/*
 * Walks all top-level windows and posts a close request to those that match, counting through the
 * pointer passed as the callback's parameter.
 */
#include "platform/ProcessWindows.h"

#include <windows.h>

namespace
{
    BOOL CALLBACK closeIfOfAnotherThread (HWND window, LPARAM counter)
    {
        DWORD process = 0;
        const DWORD thread = GetWindowThreadProcessId (window, &process);
        // Posting does not wait for the other thread, which may be busy; only successful posts
        // count.
        if (process == GetCurrentProcessId() && thread != GetCurrentThreadId() && IsWindowVisible (window)
             && PostMessageW (window, WM_CLOSE, 0, 0))
            ++*reinterpret_cast<int*> (counter);
        return TRUE;
    }
}

int ProcessWindows::closeThoseOfOtherThreads()
{
    int asked = 0;
    EnumWindows (&closeIfOfAnotherThread, reinterpret_cast<LPARAM> (&asked));
    return asked;
}
