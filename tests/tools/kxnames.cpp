// Test tool: what a program of this user and session finds in the object namespaces.
//   kxnames whoami        prints "<user SID> <session id>"
//   kxnames mutex NAME    prints "present" (exit 0) or "absent" (exit 1)
//   kxnames pipe NAME     the same for a named pipe (\\.\pipe\...), without connecting
#include "Utf8Text.h"

#include <windows.h>
#include <sddl.h>
#include <cstdio>
#include <string>

namespace
{
    int report (bool present)
    {
        std::printf ("%s\n", present ? "present" : "absent");
        return present ? 0 : 1;
    }
}

int wmain (int argc, wchar_t** argv)
{
    const std::wstring what = argc > 1 ? argv[1] : L"";
    if (what == L"whoami")
    {
        HANDLE token = nullptr;
        if (! OpenProcessToken (GetCurrentProcess(), TOKEN_QUERY, &token))
            return 2;
        BYTE buffer[256];
        DWORD size = sizeof (buffer);
        LPWSTR sid = nullptr;
        const bool ok = GetTokenInformation (token, TokenUser, buffer, size, &size)
                        && ConvertSidToStringSidW (reinterpret_cast<TOKEN_USER*> (buffer)->User.Sid, &sid);
        CloseHandle (token);
        DWORD session = 0;
        if (! ok || ! ProcessIdToSessionId (GetCurrentProcessId(), &session))
            return 2;
        std::printf ("%s %lu\n", narrow (sid).c_str(), session);
        LocalFree (sid);
        return 0;
    }
    if (what == L"mutex" && argc == 3)
    {
        const HANDLE mutex = OpenMutexW (SYNCHRONIZE, FALSE, argv[2]);
        if (mutex != nullptr)
            CloseHandle (mutex);
        return report (mutex != nullptr);
    }
    if (what == L"pipe" && argc == 3)
    {
        // Only looks: a wait of 1 ms for an instance reports whether the name exists.
        const bool present = WaitNamedPipeW (argv[2], 1) || GetLastError() == ERROR_SEM_TIMEOUT;
        return report (present);
    }
    std::fprintf (stderr, "usage: kxnames whoami | mutex NAME | pipe NAME\n");
    return 2;
}
