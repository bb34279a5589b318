// The in-memory song the XM player works on: what the loader builds from a module
// and the playing fields the engine keeps. Plain data; no Windows header, so the
// player's core builds on any host.
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace xm
{
    constexpr int maxChannels = 32;
    constexpr int maxSamplesPerInstrument = 16;
    constexpr int maxEnvelopePoints = 12;
    constexpr int voiceCount = 2 * maxChannels;   // each channel has a voice and its twin
    constexpr uint8_t keyOffNote = 255;

    enum LoopMode : uint8_t { loopNone = 1, loopForward = 2, loopPingPong = 4 };
    enum EnvelopeType : uint8_t { envelopeOn = 1, envelopeSustain = 2, envelopeLoop = 4 };

    struct XmSample
    {
        std::unique_ptr<int16_t[]> data;   // length + 8 samples, the spare ones zero but the loop guard
        // The same length + 8 samples as float pairs (sample, next minus sample) for the
        // AVX2 mixer: one 64-bit load per frame and no conversions. Made at load time.
        std::unique_ptr<float[]> mixPairs;
        uint32_t length = 0;
        uint32_t loopStart = 0;
        uint32_t loopLength = 0;           // loop end = start + length; for no loop, the whole sample
        uint8_t volume = 0;
        int8_t finetune = 0;
        uint8_t panning = 0;
        uint8_t bits = 0;
        uint8_t loopMode = 0;
        int8_t relativeNote = 0;

        uint32_t loopEnd() const noexcept { return loopStart + loopLength; }

        // Builds mixPairs from data once data (and its loop guard) is final; false if out
        // of memory, which leaves the mixer on its 16-bit path.
        bool makeMixPairs() noexcept
        {
            const size_t count = (size_t) length + 8;
            mixPairs.reset (new (std::nothrow) float[2 * count]);
            if (mixPairs == nullptr)
                return false;
            for (size_t i = 0; i < count; ++i)
            {
                const int next = i + 1 < count ? data[i + 1] : 0;
                mixPairs[2 * i] = (float) data[i];
                mixPairs[2 * i + 1] = (float) (next - data[i]);   // exact, as is the float difference
            }
            return true;
        }
    };

    struct EnvelopePoint
    {
        uint16_t x = 0;   // tick
        uint16_t y = 0;   // value, 0 to 64
    };

    struct XmInstrument
    {
        int sampleCount = 0;
        XmSample* samples[maxSamplesPerInstrument] {};   // empty slots point at the shared empty sample
        std::unique_ptr<XmSample> ownedSamples[maxSamplesPerInstrument];
        uint8_t keymap[96] {};
        EnvelopePoint volumeEnvelope[maxEnvelopePoints];
        EnvelopePoint panningEnvelope[maxEnvelopePoints];
        uint8_t volumePoints = 0, panningPoints = 0;
        uint8_t volumeSustain = 0, volumeLoopStart = 0, volumeLoopEnd = 0;
        uint8_t panningSustain = 0, panningLoopStart = 0, panningLoopEnd = 0;
        uint8_t volumeType = 0, panningType = 0;
        uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
        uint16_t fadeout = 0;   // twice the module's value
    };

    struct XmCell
    {
        uint8_t note = 0, instrument = 0, volume = 0, effect = 0, parameter = 0;
    };

    struct XmPattern
    {
        int rowCount = 0;
        std::vector<XmCell> cells;   // rowCount rows of channel-count cells
    };

    struct XmSong;
    using TickHandler = void (*) (XmSong&);

    struct XmSong
    {
        // From the module.
        int16_t songLength = 0;
        int16_t restartPosition = 0;
        int16_t channelCount = 0;
        int16_t instrumentCount = 0;
        uint16_t flags = 0;   // bit 0: linear frequencies
        int16_t defaultSpeed = 0;
        int16_t defaultBpm = 0;
        uint8_t orderTable[256] {};
        int patternsUsed = 0;
        std::vector<XmPattern> patterns;
        std::vector<XmInstrument> instruments;
        int initialGlobalVolume = 64;
        TickHandler tickHandler = nullptr;

        // Playing fields, set up at every play start.
        int globalVolume = 64;
        int globalVolumeSlideMemory = 0;
        int tick = 0;
        int speed = 0;
        int bpm = 0;
        int samplesPerTick = 0;
        int samplesLeftInTick = 0;
        int row = 0;
        int order = 0;
        int patternDelay = 0;
        int nextRow = -1;
        int nextOrder = -1;

        bool isLinear() const noexcept { return (flags & 1) != 0; }
    };

    // Shared stand-ins for a missing sample or instrument; never freed.
    XmSample& emptySample() noexcept;
    XmInstrument& emptyInstrument() noexcept;
}
