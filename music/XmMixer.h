// Renders the mixer voices into the looping output buffer, one 20 ms block at a time.
#pragma once

#include "music/XmEngine.h"

// The AVX2 path is left out of the Windows build: GCC for Windows cannot realign the
// stack for 32-byte vector spills, so such code may fault there.
#if (defined(__x86_64__) || defined(__i386__)) && ! defined(_WIN32)
#define KX_MIXER_AVX2 1
#endif

namespace xm
{
#ifdef KX_MIXER_AVX2
    constexpr bool mixerReadsFloatPairs = true;    // the AVX2 loop reads XmSample::mixPairs
#else
    constexpr bool mixerReadsFloatPairs = false;
#endif

    constexpr int blockLength = (outputRate * 20 / 1000 + 3) / 4 * 4;   // 884 frames
    constexpr int blockCount = 100;
    constexpr int bufferLength = blockCount * blockLength;             // 88,400 frames
    constexpr int rampLength = outputRate * 128 / outputRate;           // 128 frames

    // Adds n frames of every sounding voice into an interleaved stereo float buffer.
    void mixVoices (XmVoice* voices, int count, float* mix, int frames) noexcept;

    // The two buffers of the looping output and the block to render next.
    class XmOutput
    {
    public:
        // Allocates both buffers zeroed (not on the playing thread).
        bool allocate();
        void release() noexcept;
        bool isAllocated() const noexcept { return mix != nullptr && samples != nullptr; }

        // Renders the block at the fill index of the playing song, then moves on.
        void fillBlock() noexcept;

        XmSong* song = nullptr;
        int fillIndex = 0;
        int16_t* samples = nullptr;   // bufferLength interleaved left/right frames
        float* mix = nullptr;         // the same frames as floats, 16-byte aligned

        ~XmOutput() { release(); }
    };
}
