/*
 * Waits, up to a time limit, until the programs of one folder have stopped running. The two
 * program files are first turned into file identities. Each round then walks a process snapshot,
 * keeps an open handle for each process whose image has one of those identities, and sleeps on
 * these handles before searching again. The handles live for one round only, since each search
 * opens its own.
 */
#include "installer/helper/RunningCopies.h"
#include "platform/UniqueHandle.h"

#include <windows.h>
#include <tlhelp32.h>
#include <vector>

namespace
{
    struct FileIdentity
    {
        // The three numbers are compared together because a file index is unique only within its
        // volume.
        DWORD volume = 0, high = 0, low = 0;
        bool operator== (const FileIdentity& o) const { return volume == o.volume && high == o.high && low == o.low; }
    };

    // Which file a path reaches, whatever its spelling (case, short names, links).
    bool identify (const std::wstring& path, FileIdentity& identity)
    {
        // Asking for attributes alone, and sharing everything, lets the file be opened while it
        // runs as a program.
        const UniqueHandle file (CreateFileW (path.c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION info {};
        if (! file || ! GetFileInformationByHandle (file.get(), &info))
            return false;
        identity = { info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow };
        return true;
    }

    std::wstring imageOf (HANDLE process)
    {
        std::vector<wchar_t> name (32768);
        DWORD size = (DWORD) name.size();
        if (! QueryFullProcessImageNameW (process, 0, name.data(), &size))
            return {};
        return std::wstring (name.data(), size);
    }

    // Handles of the processes running one of the programs.
    std::vector<UniqueHandle> findRunning (const std::vector<FileIdentity>& programs)
    {
        std::vector<UniqueHandle> running;
        const UniqueHandle snapshot (CreateToolhelp32Snapshot (TH32CS_SNAPPROCESS, 0));
        if (! snapshot)
            return running;

        PROCESSENTRY32W entry {};
        // Process32FirstW fails unless the structure's size is filled in first.
        entry.dwSize = sizeof (entry);
        for (BOOL more = Process32FirstW (snapshot.get(), &entry); more; more = Process32NextW (snapshot.get(), &entry))
        {
            if (entry.th32ProcessID == GetCurrentProcessId() || entry.th32ProcessID == 0)
                continue;
            // The first right is for reading the image path, SYNCHRONIZE for the waits here and in
            // waitForEnd.
            UniqueHandle process (OpenProcess (PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, entry.th32ProcessID));
            if (! process)
                continue;
            FileIdentity image;
            const auto path = imageOf (process.get());
            if (path.empty() || ! identify (path, image))
                continue;
            // A process object outlives its process while a handle to it is open; a zero wait that
            // times out shows that this one has not ended.
            for (const auto& program : programs)
                if (program == image && WaitForSingleObject (process.get(), 0) == WAIT_TIMEOUT)
                {
                    running.push_back (std::move (process));
                    break;
                }
        }
        return running;
    }
}

bool RunningCopies::waitForEnd (const std::wstring& folder, unsigned milliseconds)
{
    std::vector<FileIdentity> programs;
    for (const auto* name : { L"\\Kestrix.exe", L"\\IcoSweep.exe" })
    {
        FileIdentity identity;
        if (identify (folder + name, identity))
            programs.push_back (identity);
    }
    if (programs.empty())
        return true;

    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    for (;;)
    {
        const auto running = findRunning (programs);
        if (running.empty())
            return true;
        // The time is checked after a search, so even a limit of 0 looks once.
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return false;

        // Looked for again now and then: a copy may start while others end.
        std::vector<HANDLE> handles;
        // One wait takes at most MAXIMUM_WAIT_OBJECTS handles; processes beyond that are left to a
        // later search.
        for (const auto& process : running)
            if (handles.size() < MAXIMUM_WAIT_OBJECTS)
                handles.push_back (process.get());
        // With 200 ms left the wait is 200 ms, with 3000 left it is 500; the test above keeps the
        // subtraction from wrapping. The wait ends early as soon as one process ends.
        const auto slice = (DWORD) (deadline - now < 500 ? deadline - now : 500);
        WaitForMultipleObjects ((DWORD) handles.size(), handles.data(), FALSE, slice);
    }
}
