// kxtune RESOURCE_DLL COMMAND: drives the about tune's player as the program does.
//   cycles N      N quick starts and stops; prints "started S handles H0 H1 memory M0 M1"
//   play SECONDS  plays for SECONDS; prints "started S cpu MS thread MS stop MS": the
//                 process's and the playback thread's CPU time while playing, in ms,
//                 and how long the stop took
// Exit code 0 when the tune loaded, 3 when it did not.
#include "music/WaveOutPlayer.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cwchar>

namespace
{
    double cpuMilliseconds()
    {
        FILETIME created, exited, kernel, user;
        GetProcessTimes (GetCurrentProcess(), &created, &exited, &kernel, &user);
        auto ms = [] (FILETIME t) { return (double) (((ULONGLONG) t.dwHighDateTime << 32) | t.dwLowDateTime) / 10000.0; };
        return ms (kernel) + ms (user);
    }

    unsigned long handles()
    {
        DWORD count = 0;
        GetProcessHandleCount (GetCurrentProcess(), &count);
        return count;
    }

    unsigned long long memory()
    {
        PROCESS_MEMORY_COUNTERS counters {};
        GetProcessMemoryInfo (GetCurrentProcess(), &counters, sizeof (counters));
        return counters.PagefileUsage;
    }
}

int wmain (int argc, wchar_t** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: kxtune RESOURCE_DLL cycles N | play SECONDS\n");
        return 2;
    }
    auto library = LoadLibraryW (argv[1]);
    WaveOutTunePlayer player;
    player.loadTune();
    if (! player.isTuneLoaded())
        return 3;
    const int n = (int) std::wcstol (argv[3], nullptr, 10);
    int started = 0;
    if (std::wcscmp (argv[2], L"cycles") == 0)
    {
        // The first start loads the audio driver; count from after it.
        started += player.start() ? 1 : 0;
        player.stopXmSong();
        const auto handles0 = handles();
        const auto memory0 = memory();
        for (int i = 1; i < n; ++i)
        {
            started += player.start() ? 1 : 0;
            Sleep (i % 3 == 0 ? 30 : 0);
            player.stopXmSong();
            player.stopXmSong();   // twice is harmless
        }
        std::printf ("started %d handles %lu %lu memory %llu %llu\n", started, handles0, handles(), memory0, memory());
    }
    else
    {
        started = player.start() ? 1 : 0;
        Sleep (500);   // past the first two seconds' rendering at start
        const auto cpu0 = cpuMilliseconds();
        const auto thread0 = player.playbackThreadCpuMilliseconds();
        Sleep ((DWORD) n * 1000);
        const auto cpu = cpuMilliseconds() - cpu0;
        const auto threadCpu = player.playbackThreadCpuMilliseconds() - thread0;
        const auto stop0 = GetTickCount();
        player.stopXmSong();
        std::printf ("started %d cpu %.0f thread %.0f stop %lu\n", started, cpu, threadCpu,
                     (unsigned long) (GetTickCount() - stop0));
    }
    std::fflush (stdout);
    player.freeTune();
    FreeLibrary (library);
    return 0;
}
