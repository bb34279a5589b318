// Test tool: talks to a running Kestrix the way Windows and the installer do.
//   kxmsg find TITLE                 exit 0 when a top-level window has TITLE (hidden too)
//   kxmsg list                       prints every top-level window: hwnd, visible, rect, title
//   kxmsg endsession TITLE [WPARAM] [GO_FILE]
//                                    finds the window the installer asks to end (the main
//                                    window, told from the scan windows of its title) and
//                                    sends it WM_ENDSESSION; prints "sending", then "sent", or
//                                    "lost <error>" (exit 2) when the window went away first;
//                                    or "no window" (exit 1). With GO_FILE it sends only once that file
//                                    exists (at most 120 s later): a sender held up between
//                                    finding and sending, as on a loaded machine
//   kxmsg arrival LETTERS [WPARAM] [DEVTYPE]
//                                    broadcasts WM_DEVICECHANGE with a DEV_BROADCAST_VOLUME
//                                    whose unit mask holds LETTERS (e.g. "FG")
//   kxmsg jucebroadcast TEXT         sends TEXT the way JUCE's own single-instance broadcast
//                                    does: WM_COPYDATA (UTF-32) to every "JUCEWindow"
//   kxmsg launch EXE                 starts EXE with the command line tail taken verbatim
//                                    from the environment variable KX_COMMAND_TAIL, waits
//                                    for it and returns its exit code, or 127 when it could
//                                    not be started; prints "started <pid>" once it runs and
//                                    "ended <code>" once it has ended (Wine re-quotes
//                                    arguments that contain quotes, so they can't be
//                                    passed through argv)
//   kxmsg foreground                 prints the foreground (active) window as list does
//   kxmsg controls TITLE             prints "<visible> <enabled> <text>" for each child window
//                                    with a text, at any depth, of the shown top-level window
//                                    TITLE (trailing blanks aside)
//                                    (exit 1 when there is none); a page of a wizard is told
//                                    by its buttons, not by when its pixels stop changing
//   kxmsg launchall EXE              as launch, and returns only once every process the
//                                    program started (and theirs) has ended too
//   kxmsg timestart EXE TITLE        starts EXE (tail as for launch), waits until a top-level
//                                    window has TITLE and prints the milliseconds from the start
//                                    to the window; the program keeps running (exit 1 when it
//                                    ends first or after 120 s without the window)
#include <windows.h>
#include "KestrixMainWindow.h"
#include "Utf8Text.h"
#include <dbt.h>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace
{
    // The program, quoted, and the tail from KX_COMMAND_TAIL exactly as given.
    std::wstring commandLineFor (const wchar_t* program)
    {
        wchar_t tail[32768] = {};
        GetEnvironmentVariableW (L"KX_COMMAND_TAIL", tail, 32768);
        std::wstring line = L"\"" + std::wstring (program) + L"\"";
        if (tail[0] != 0)
            line += L" " + std::wstring (tail);
        return line;
    }

    BOOL CALLBACK printWindow (HWND hwnd, LPARAM)
    {
        wchar_t title[512] = {};
        InternalGetWindowText (hwnd, title, 512);   // sends no message to a busy window
        if (title[0] == 0)
            return TRUE;
        RECT r {};
        GetWindowRect (hwnd, &r);
        std::printf ("%p %d %ld %ld %ld %ld %s\n", static_cast<void*> (hwnd), IsWindowVisible (hwnd) ? 1 : 0,
                     r.left, r.top, r.right - r.left, r.bottom - r.top, narrow (title).c_str());
        return TRUE;
    }

    BOOL CALLBACK printControl (HWND hwnd, LPARAM)
    {
        wchar_t text[512] = {};
        InternalGetWindowText (hwnd, text, 512);
        if (text[0] != 0)
            std::printf ("%d %d %s\n", IsWindowVisible (hwnd) ? 1 : 0, IsWindowEnabled (hwnd) ? 1 : 0,
                         narrow (text).c_str());
        return TRUE;
    }

    BOOL CALLBACK collectJuceWindow (HWND hwnd, LPARAM windows)
    {
        wchar_t title[64] = {};
        InternalGetWindowText (hwnd, title, 64);
        if (std::wstring (title) == L"JUCEWindow")
            reinterpret_cast<std::vector<HWND>*> (windows)->push_back (hwnd);
        return TRUE;
    }

    // What launch and timestart return when the program could not be started at all.
    constexpr int launchFailed = 0x7f;

    // The processes still in the job, as " <pid> <image>" each: what a launchall that
    // takes long is waiting for.
    std::string jobMembers (HANDLE job)
    {
        ULONG_PTR buffer[2 + 64] = {};
        auto* ids = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*> (buffer);
        if (! QueryInformationJobObject (job, JobObjectBasicProcessIdList, ids, sizeof (buffer), nullptr))
            return " (unknown: error " + std::to_string (GetLastError()) + ")";
        std::string members;
        for (DWORD i = 0; i < ids->NumberOfProcessIdsInList; ++i)
        {
            const auto id = static_cast<DWORD> (ids->ProcessIdList[i]);
            wchar_t image[MAX_PATH] = L"?";
            DWORD size = MAX_PATH;
            if (HANDLE process = OpenProcess (PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id))
            {
                if (! QueryFullProcessImageNameW (process, 0, image, &size))
                    image[0] = L'?', image[1] = 0;
                CloseHandle (process);
            }
            members += " " + std::to_string (id) + " " + narrow (image);
        }
        return members;
    }

    unsigned long numberArg (int argc, wchar_t** argv, int index, unsigned long fallback)
    {
        return argc > index ? std::wcstoul (argv[index], nullptr, 0) : fallback;
    }
}

int wmain (int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    const std::wstring command = argv[1];

    if (command == L"list")
    {
        EnumWindows (printWindow, 0);
        return 0;
    }
    if (command == L"foreground")
    {
        // The same line as list gives, for the one window that has the keyboard.
        if (HWND active = GetForegroundWindow())
            printWindow (active, 0);
        return 0;
    }
    if (command == L"controls" && argc >= 3)
    {
        // NSIS ends some captions with a blank: titles are compared without it.
        struct Search { std::wstring title; HWND found; } search { argv[2], nullptr };
        EnumWindows ([] (HWND hwnd, LPARAM param) -> BOOL
        {
            auto& wanted = *reinterpret_cast<Search*> (param);
            wchar_t title[512] = {};
            InternalGetWindowText (hwnd, title, 512);
            std::wstring text (title);
            while (! text.empty() && text.back() == L' ')
                text.pop_back();
            if (text != wanted.title || ! IsWindowVisible (hwnd))
                return TRUE;
            wanted.found = hwnd;
            return FALSE;
        }, reinterpret_cast<LPARAM> (&search));
        if (search.found == nullptr)
            return 1;
        EnumChildWindows (search.found, printControl, 0);
        return 0;
    }
    if (command == L"find" && argc >= 3)
        return FindWindowA (nullptr, narrow (argv[2]).c_str()) != nullptr ? 0 : 1;

    if (command == L"endsession" && argc >= 3)
    {
        // It says what it found, so that a caller can tell its answer from a start Wine
        // failed before the tool ran (which also ends with 1).
        HWND target = findKestrixMainWindow (narrow (argv[2]).c_str());
        if (target == nullptr)
        {
            std::printf ("no window\n");
            return 1;
        }
        std::printf ("sending\n");
        std::fflush (stdout);
        for (int waited = 0; argc >= 5 && waited < 120000
                             && GetFileAttributesW (argv[4]) == INVALID_FILE_ATTRIBUTES; waited += 50)
            Sleep (50);
        // A window that went away meanwhile loses the message: said, and exit 2.
        SetLastError (ERROR_SUCCESS);
        SendMessageA (target, WM_ENDSESSION, static_cast<WPARAM> (numberArg (argc, argv, 3, 1)), 0);
        const DWORD error = GetLastError();
        if (error != ERROR_SUCCESS)
        {
            std::printf ("lost %lu\n", error);
            return 2;
        }
        std::printf ("sent\n");
        return 0;
    }
    if (command == L"jucebroadcast" && argc >= 3)
    {
        std::u32string text;
        for (const wchar_t* c = argv[2]; *c != 0; ++c)
            text.push_back (static_cast<char32_t> (*c));   // the tests send BMP text only
        std::vector<HWND> windows;
        EnumWindows (collectJuceWindow, reinterpret_cast<LPARAM> (&windows));
        COPYDATASTRUCT data {};
        data.dwData = 0xc403;   // JUCE's broadcast tag
        data.cbData = static_cast<DWORD> (text.size() * sizeof (char32_t));
        data.lpData = text.data();
        for (auto* window : windows)
        {
            DWORD_PTR result = 0;
            SendMessageTimeoutW (window, WM_COPYDATA, 0, reinterpret_cast<LPARAM> (&data), SMTO_ABORTIFHUNG, 5000, &result);
        }
        return windows.empty() ? 1 : 0;
    }
    if ((command == L"launch" || command == L"launchall") && argc >= 3)
    {
        const bool withDescendants = command == L"launchall";
        std::wstring line = commandLineFor (argv[2]);
        STARTUPINFOW startup {};
        startup.cb = sizeof (startup);
        PROCESS_INFORMATION process {};
        // Everything the program starts stays in its job: an uninstaller that runs on as
        // a copy of itself is waited for too.
        HANDLE job = withDescendants ? CreateJobObjectW (nullptr, nullptr) : nullptr;
        if (! CreateProcessW (argv[2], line.data(), nullptr, nullptr, FALSE, withDescendants ? CREATE_SUSPENDED : 0,
                              nullptr, nullptr, &startup, &process))
        {
            // Not a code the program could return: a caller can tell the two apart.
            std::fprintf (stderr, "kxmsg: CreateProcessW failed with error %lu\n", GetLastError());
            return launchFailed;
        }
        if (withDescendants)
        {
            if (job == nullptr || ! AssignProcessToJobObject (job, process.hProcess))
            {
                std::fprintf (stderr, "kxmsg: the program could not be put in a job (error %lu)\n", GetLastError());
                TerminateProcess (process.hProcess, launchFailed);
                return launchFailed;
            }
            ResumeThread (process.hThread);
        }
        // Said once the program runs: without it, whatever code comes back is Wine's
        // (the launcher itself not started), never the program's.
        std::printf ("started %lu\n", process.dwProcessId);
        std::fflush (stdout);
        WaitForSingleObject (process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess (process.hProcess, &code);
        CloseHandle (process.hThread);
        CloseHandle (process.hProcess);
        // What it still waits for is said every 10 s, for a caller whose wait runs out.
        std::string waitingFor;
        auto reportAt = GetTickCount64() + 10000;
        for (JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info {}; job != nullptr
             && QueryInformationJobObject (job, JobObjectBasicAccountingInformation, &info, sizeof (info), nullptr)
             && info.ActiveProcesses > 0; Sleep (50))
        {
            if (GetTickCount64() < reportAt)
                continue;
            reportAt += 10000;
            if (auto members = jobMembers (job); members != waitingFor)
            {
                waitingFor = std::move (members);
                std::printf ("waiting for%s\n", waitingFor.c_str());
                std::fflush (stdout);
            }
        }
        if (job != nullptr)
            CloseHandle (job);
        // Said last: a launcher that Wine ends under the program (its wineserver gone)
        // ends with a code of Wine's too, and without this line.
        std::printf ("ended %lu\n", code);
        std::fflush (stdout);
        return static_cast<int> (code);
    }
    if (command == L"timestart" && argc >= 4)
    {
        std::wstring line = commandLineFor (argv[2]);
        const std::string title = narrow (argv[3]);
        STARTUPINFOW startup {};
        startup.cb = sizeof (startup);
        PROCESS_INFORMATION process {};
        LARGE_INTEGER frequency {}, start {}, now {};
        QueryPerformanceFrequency (&frequency);
        QueryPerformanceCounter (&start);
        if (! CreateProcessW (argv[2], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            return launchFailed;
        int found = 1;
        for (;;)
        {
            QueryPerformanceCounter (&now);
            if (FindWindowA (nullptr, title.c_str()) != nullptr) { found = 0; break; }
            if (now.QuadPart - start.QuadPart > frequency.QuadPart * 120
                || WaitForSingleObject (process.hProcess, 2) == WAIT_OBJECT_0)
                break;
        }
        std::printf ("%.1f\n", (double) (now.QuadPart - start.QuadPart) * 1000.0 / (double) frequency.QuadPart);
        CloseHandle (process.hThread);
        CloseHandle (process.hProcess);
        return found;
    }
    if (command == L"arrival" && argc >= 3)
    {
        DEV_BROADCAST_VOLUME volume {};
        volume.dbcv_size = sizeof (volume);
        volume.dbcv_devicetype = static_cast<DWORD> (numberArg (argc, argv, 4, DBT_DEVTYP_VOLUME));
        for (const wchar_t* c = argv[2]; *c != 0; ++c)
            if (std::iswalpha (*c))
                volume.dbcv_unitmask |= 1u << (std::towupper (*c) - L'A');
        DWORD_PTR result = 0;
        SendMessageTimeoutW (HWND_BROADCAST, WM_DEVICECHANGE, static_cast<WPARAM> (numberArg (argc, argv, 3, DBT_DEVICEARRIVAL)),
                             reinterpret_cast<LPARAM> (&volume), SMTO_ABORTIFHUNG, 5000, &result);
        return 0;
    }
    return 2;
}
