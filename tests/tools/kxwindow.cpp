// Test tool: stands in for a program's window.
//   kxwindow TITLE LOGFILE [SECONDS] [ROLE]
// Opens a top-level window titled TITLE (8-bit, as FindWindowA sees it) and appends
// "TITLE|<message>|<wParam>|<lParam>" to LOGFILE for each WM_ENDSESSION it receives.
// Writes "TITLE|ready" once the window exists; ends after SECONDS (default 120).
// ROLE "main" marks the window as Kestrix marks its main window; "above" keeps it above
// the others, as a scan window is. With a ROLE the log names it "TITLE (ROLE)".
#include <windows.h>
#include "KestrixMainWindow.h"
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
    std::wstring logPath;
    std::string title;

    void logLine (const std::string& line)
    {
        // Several stand-ins share one log: each takes it for itself while it appends, so
        // two lines written at once cannot land on the same place.
        HANDLE file = INVALID_HANDLE_VALUE;
        for (int attempt = 0; attempt < 500 && file == INVALID_HANDLE_VALUE; ++attempt)
        {
            file = CreateFileW (logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE)
                Sleep (10);
        }
        if (file == INVALID_HANDLE_VALUE)
            return;
        const std::string text = title + "|" + line + "\n";
        DWORD written = 0;
        WriteFile (file, text.data(), (DWORD) text.size(), &written, nullptr);
        CloseHandle (file);
    }

    LRESULT CALLBACK windowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_ENDSESSION)
        {
            logLine ("endsession|" + std::to_string ((unsigned long long) wParam) + "|"
                     + std::to_string ((long long) lParam));
            return 0;
        }
        return DefWindowProcA (window, message, wParam, lParam);
    }
}

int wmain (int argc, wchar_t** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: kxwindow TITLE LOGFILE [SECONDS] [main|above]\n");
        return 2;
    }
    char narrow[512] = {};
    WideCharToMultiByte (CP_ACP, 0, argv[1], -1, narrow, (int) sizeof (narrow), nullptr, nullptr);
    logPath = argv[2];
    const UINT seconds = argc > 3 ? (UINT) _wtoi (argv[3]) : 120;
    char role[64] = {};
    if (argc > 4)
        WideCharToMultiByte (CP_ACP, 0, argv[4], -1, role, (int) sizeof (role), nullptr, nullptr);
    title = role[0] == 0 ? std::string (narrow) : std::string (narrow) + " (" + role + ")";

    WNDCLASSA wc {};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleA (nullptr);
    wc.lpszClassName = "KxStandInWindow";
    RegisterClassA (&wc);
    HWND window = CreateWindowExA (std::string (role) == "above" ? WS_EX_TOPMOST : 0, "KxStandInWindow", narrow, WS_OVERLAPPED,
                                   0, 0, 200, 100, nullptr, nullptr, wc.hInstance, nullptr);
    if (window == nullptr)
        return 1;
    if (std::string (role) == "main")
        SetPropA (window, kestrixMainWindowMark, reinterpret_cast<HANDLE> (1));
    logLine ("ready");

    SetTimer (window, 1, seconds * 1000, nullptr);
    MSG message;
    while (GetMessageA (&message, nullptr, 0, 0) > 0)
    {
        if (message.message == WM_TIMER)
            break;
        DispatchMessageA (&message);
    }
    DestroyWindow (window);
    return 0;
}
