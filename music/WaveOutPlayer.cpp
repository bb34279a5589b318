/*
 * Plays a loaded song through the waveOut API: the device loops over one prepared buffer while a
 * thread renders fresh blocks behind the play position. start() opens the device, fills the whole
 * buffer, queues it and only then creates the thread, which does the rendering from there on.
 * stop() ends the thread first, then makes the device give up the buffer, then releases the
 * memory. The two sides share three atomics and no lock, so the order of the waits in stop() is
 * what keeps the song and the buffer alive while they are in use.
 */
#include "music/WaveOutPlayer.h"
#include "music/ModuleFile.h"
#include "music/PlayPosition.h"
#include "music/XmLoader.h"
#include "music/XmMixer.h"
#include "platform/UniqueHandle.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <utility>

namespace
{
    // A wave output device; closed once the buffer is reset and unprepared (see stop()).
    struct WaveOutTraits
    {
        static bool isNone (void* h) noexcept { return h == nullptr; }
        static void close (void* h) noexcept { waveOutClose (static_cast<HWAVEOUT> (h)); }
    };
    using UniqueWaveOut = BasicUniqueHandle<WaveOutTraits>;
}

struct WaveOutTunePlayer::Playback
{
    xm::XmOutput output;
    UniqueWaveOut device;
    // The device holds on to this header while the loop is queued, so it has to stay at one
    // address until it is unprepared.
    WAVEHDR header {};
    UniqueHandle thread;
    xm::PlayPosition played;   // the playback thread's alone while it runs
    // Each written by one side and polled by the other; no lock.
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> fillInProgress { false };
    std::atomic<bool> threadFinished { true };

    HWAVEOUT waveOut() const noexcept { return static_cast<HWAVEOUT> (device.get()); }

    // Real time: polls the device's position and renders the blocks it has played;
    // allocates nothing and takes no lock.
    static DWORD WINAPI playbackThread (LPVOID self)
    {
        static_cast<Playback*> (self)->play();
        return 0;
    }

    void play() noexcept
    {
        threadFinished.store (false, std::memory_order_release);
        uint64_t frame = 0;
        while (! stopRequested.load (std::memory_order_acquire))
        {
            // Bytes, as asked; a device that answers in samples is taken at its word.
            MMTIME time {};
            time.wType = TIME_BYTES;
            // When the call fails or answers in another format, frame keeps its last value and no
            // further block is due.
            if (waveOutGetPosition (waveOut(), &time, sizeof (time)) == MMSYSERR_NOERROR)
            {
                // A frame is 4 bytes (two 16-bit channels), so 176,400 bytes are 44,100 frames;
                // samples are already frames.
                if (time.wType == TIME_BYTES)
                    frame = played.extend (time.u.cb) / 4;
                else if (time.wType == TIME_SAMPLES)
                    frame = played.extend (time.u.sample);
            }
            const int playing = xm::PlayPosition::blockPlaying (frame);
            // Stops short of the block being played: with block 2 playing and fillIndex at 0,
            // blocks 0 and 1 are rendered. The stop flag is tested between blocks, so a stop waits
            // for one block at most.
            while (output.fillIndex != playing && ! stopRequested.load (std::memory_order_acquire))
            {
                fillInProgress.store (true, std::memory_order_release);
                output.fillBlock();
                fillInProgress.store (false, std::memory_order_release);
            }
            Sleep (5);
        }
        threadFinished.store (true, std::memory_order_release);
    }

    void waitWhileFilling() const
    {
        while (fillInProgress.load (std::memory_order_acquire))
            Sleep (1);
    }

    bool start (xm::XmSong& song)
    {
        // The old thread has to be gone before startSong() resets the voices and channels it
        // renders from.
        stop();
        xm::startSong (song);
        output.song = &song;

        WAVEFORMATEX format {};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = xm::outputRate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = xm::outputRate * 4;
        HWAVEOUT opened = nullptr;
        if (waveOutOpen (&opened, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        {
            output.song = nullptr;
            return false;
        }
        device.reset (opened);
        if (! output.allocate())
        {
            stop();
            return false;
        }
        header = WAVEHDR {};
        header.lpData = reinterpret_cast<LPSTR> (output.samples);
        header.dwBufferLength = (DWORD) xm::bufferLength * 4;
        // One buffer that is both the first and the last of the loop repeats itself, so a single
        // waveOutWrite() lasts the whole play.
        header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
        header.dwLoops = 0xFFFFFFFF;
        waveOutPrepareHeader (waveOut(), &header, sizeof (header));

        // The whole buffer is rendered before it is queued, since the device starts on
        // waveOutWrite() and the thread does not exist yet.
        output.fillIndex = 0;
        for (int i = 0; i < xm::blockCount; ++i)
            output.fillBlock();
        waveOutWrite (waveOut(), &header, sizeof (header));

        // Comes before the thread is created: played belongs to the thread afterwards, and the
        // stopRequested left set by stop() would end it at once.
        played.reset();
        stopRequested.store (false, std::memory_order_release);
        threadFinished.store (false, std::memory_order_release);
        thread.reset (CreateThread (nullptr, 0, playbackThread, this, 0, nullptr));
        if (! thread)
        {
            threadFinished.store (true, std::memory_order_release);
            stop();
            return false;
        }
        SetThreadPriority (thread.get(), THREAD_PRIORITY_TIME_CRITICAL);
        return true;
    }

    void stop()
    {
        stopRequested.store (true, std::memory_order_release);
        waitWhileFilling();
        if (thread)
        {
            while (! threadFinished.load (std::memory_order_acquire))
                Sleep (10);
            // threadFinished is set just before the thread returns, so the handle is what tells
            // that it has really ended.
            WaitForSingleObject (thread.get(), INFINITE);
            thread.reset();
        }
        if (device)
        {
            // The device lets go of the buffer before it is unprepared and freed.
            waveOutReset (waveOut());
            if ((header.dwFlags & WHDR_PREPARED) != 0)
                waveOutUnprepareHeader (waveOut(), &header, sizeof (header));
            device.reset();
        }
        // start() can fail between opening the device and preparing the header; the cleared flag
        // then keeps stop() from unpreparing the last play's header.
        header.dwFlags &= ~(DWORD) WHDR_PREPARED;
        output.release();
        output.song = nullptr;
        output.fillIndex = 0;
    }

    ~Playback() { stop(); }
};

WaveOutTunePlayer::WaveOutTunePlayer() : playback (std::make_unique<Playback>()) {}

WaveOutTunePlayer::~WaveOutTunePlayer()
{
    freeTune();
}

void WaveOutTunePlayer::loadTune()
{
    freeTune();
    const void* data = nullptr;
    size_t size = 0;
    if (auto module = GetModuleHandleW (L"resource.dll"))
        if (auto found = FindResourceW (module, L"#102", L"XM"))
            if (auto loaded = LoadResource (module, found))
            {
                data = LockResource (loaded);
                size = data != nullptr ? SizeofResource (module, found) : 0;
            }
    xm::setModuleMemory (data, size);
    xm::setModuleFileOps();
    tune = xm::loadXmSong();
    // The song owns copies of everything; the resource is not read again.
    xm::setModuleMemory (nullptr, 0);
}

void WaveOutTunePlayer::freeTune()
{
    if (tune == nullptr)
        return;
    // The thread renders from the song, so it must have ended before the song is deleted.
    playback->stop();
    xm::deleteXmSong (std::exchange (tune, nullptr));
}

bool WaveOutTunePlayer::isTuneLoaded() const
{
    return tune != nullptr;
}

bool WaveOutTunePlayer::start()
{
    if (tune == nullptr || ! xm::moduleFileOps().isComplete())
        return false;
    return playback->start (*tune);
}

void WaveOutTunePlayer::stopXmSong()
{
    playback->stop();
}

double WaveOutTunePlayer::playbackThreadCpuMilliseconds() const
{
    FILETIME created, exited, kernel, user;
    if (! playback->thread || ! GetThreadTimes (playback->thread.get(), &created, &exited, &kernel, &user))
        return 0;
    // FILETIME counts 100-nanosecond units, 10,000 to the millisecond: 50,000 units are 5 ms.
    auto ms = [] (FILETIME t) { return (double) (((ULONGLONG) t.dwHighDateTime << 32) | t.dwLowDateTime) / 10000.0; };
    return ms (kernel) + ms (user);
}
