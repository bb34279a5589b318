#include "music/WaveOutPlayer.h"
#include "music/ModuleFile.h"
#include "music/PlayPosition.h"
#include "music/XmLoader.h"
#include "music/XmMixer.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>

namespace xm
{
    namespace
    {
        XmSong* tune = nullptr;
        XmOutput output;
        HWAVEOUT device = nullptr;
        WAVEHDR header {};
        HANDLE thread = nullptr;
        PlayPosition played;   // the playback thread's alone while it runs
        // Each written by one side and polled by the other; no lock.
        std::atomic<bool> stopRequested { false };
        std::atomic<bool> fillInProgress { false };
        std::atomic<bool> threadFinished { true };

        DWORD WINAPI playbackThread (LPVOID)
        {
            threadFinished.store (false, std::memory_order_release);
            uint64_t frame = 0;
            while (! stopRequested.load (std::memory_order_acquire))
            {
                // Bytes, as asked; a device that answers in samples is taken at its word.
                MMTIME time {};
                time.wType = TIME_BYTES;
                if (waveOutGetPosition (device, &time, sizeof (time)) == MMSYSERR_NOERROR)
                {
                    if (time.wType == TIME_BYTES)
                        frame = played.extend (time.u.cb) / 4;
                    else if (time.wType == TIME_SAMPLES)
                        frame = played.extend (time.u.sample);
                }
                const int playing = PlayPosition::blockPlaying (frame);
                while (output.fillIndex != playing && ! stopRequested.load (std::memory_order_acquire))
                {
                    fillInProgress.store (true, std::memory_order_release);
                    output.fillBlock();
                    fillInProgress.store (false, std::memory_order_release);
                }
                Sleep (5);
            }
            threadFinished.store (true, std::memory_order_release);
            return 0;
        }

        void waitWhileFilling()
        {
            while (fillInProgress.load (std::memory_order_acquire))
                Sleep (1);
        }
    }

    XmSong* aboutTune() noexcept
    {
        return tune;
    }

    void loadAboutTune()
    {
        const void* data = nullptr;
        size_t size = 0;
        if (auto module = GetModuleHandleW (L"resource.dll"))
            if (auto found = FindResourceW (module, L"#102", L"XM"))
                if (auto loaded = LoadResource (module, found))
                {
                    data = LockResource (loaded);
                    size = data != nullptr ? SizeofResource (module, found) : 0;
                }
        setModuleMemory (data, size);
        setModuleFileOps();
        tune = loadXmSong();
        // The song owns copies of everything; the resource is not read again.
        setModuleMemory (nullptr, 0);
    }

    bool playXmSong()
    {
        if (tune == nullptr || ! moduleFileOps().isComplete())
            return false;
        stopXmSong();

        startSong (*tune);
        output.song = tune;

        WAVEFORMATEX format {};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = outputRate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = outputRate * 4;
        if (waveOutOpen (&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        {
            device = nullptr;
            output.song = nullptr;
            return false;
        }
        if (! output.allocate())
        {
            stopXmSong();
            return false;
        }
        header = WAVEHDR {};
        header.lpData = reinterpret_cast<LPSTR> (output.samples);
        header.dwBufferLength = (DWORD) bufferLength * 4;
        header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
        header.dwLoops = 0xFFFFFFFF;
        waveOutPrepareHeader (device, &header, sizeof (header));

        output.fillIndex = 0;
        for (int i = 0; i < blockCount; ++i)
            output.fillBlock();
        waveOutWrite (device, &header, sizeof (header));

        played.reset();
        stopRequested.store (false, std::memory_order_release);
        threadFinished.store (false, std::memory_order_release);
        thread = CreateThread (nullptr, 0, playbackThread, nullptr, 0, nullptr);
        if (thread == nullptr)
        {
            threadFinished.store (true, std::memory_order_release);
            stopXmSong();
            return false;
        }
        SetThreadPriority (thread, THREAD_PRIORITY_TIME_CRITICAL);
        return true;
    }

    void stopXmSong()
    {
        stopRequested.store (true, std::memory_order_release);
        waitWhileFilling();
        if (thread != nullptr)
        {
            while (! threadFinished.load (std::memory_order_acquire))
                Sleep (10);
            WaitForSingleObject (thread, INFINITE);
            CloseHandle (thread);
            thread = nullptr;
        }
        if (device != nullptr)
        {
            // The device lets go of the buffer before it is unprepared and freed.
            waveOutReset (device);
            if ((header.dwFlags & WHDR_PREPARED) != 0)
                waveOutUnprepareHeader (device, &header, sizeof (header));
            waveOutClose (device);
            device = nullptr;
        }
        header.dwFlags &= ~(DWORD) WHDR_PREPARED;
        output.release();
        output.song = nullptr;
        output.fillIndex = 0;
    }

    bool freeXmSong (XmSong* song)
    {
        if (song == nullptr)
            return false;
        waitWhileFilling();
        stopXmSong();
        if (song == tune)
            tune = nullptr;
        deleteXmSong (song);
        return true;
    }

    double playbackThreadCpuMilliseconds()
    {
        FILETIME created, exited, kernel, user;
        if (thread == nullptr || ! GetThreadTimes (thread, &created, &exited, &kernel, &user))
            return 0;
        auto ms = [] (FILETIME t) { return (double) (((ULONGLONG) t.dwHighDateTime << 32) | t.dwLowDateTime) / 10000.0; };
        return ms (kernel) + ms (user);
    }
}

bool WaveOutTunePlayer::isTuneLoaded() const
{
    return xm::aboutTune() != nullptr;
}

void WaveOutTunePlayer::playXmSong()
{
    xm::playXmSong();
}

void WaveOutTunePlayer::stopXmSong()
{
    xm::stopXmSong();
}
