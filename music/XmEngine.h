// The playback engine: song position, rows and ticks, channel state, envelopes,
// fadeout and automatic vibrato, and the mixer voices it drives. The two effect
// columns of a pattern cell are its part too, kept in XmEffects.cpp.
#pragma once

#include "music/XmSong.h"

namespace xm
{
    enum UpdateFlag : uint8_t
    {
        updateFreq = 1, updateVolume = 2, updatePan = 4, updateTrigger = 8, updateStop = 32
    };

    struct XmVoice
    {
        int index = 0;
        int volume = 0;
        int panning = 0;
        uint32_t startOffset = 0;
        XmSample* sample = nullptr;
        int leftTarget = 0, rightTarget = 0;
        uint32_t position = 0;
        uint32_t fraction = 0;
        uint64_t step = 0;        // 32.32 samples per output frame
        int direction = 1;        // 1 forward, 2 backward
        int lastLeftTarget = 0, lastRightTarget = 0;
        int currentLeft = 0, currentRight = 0;   // 8.8
        float leftRampStep = 0, rightRampStep = 0;
        int rampFramesLeft = 0;
    };

    struct EnvelopeState
    {
        int tick = 0;
        int nextPoint = 0;
        int value16 = 0;   // 16.16
        int value = 0;
        int delta = 0;     // 16.16 per tick
        bool stopped = false;
    };

    struct XmChannel
    {
        uint8_t noteIndex = 0;
        uint8_t flags = 0;
        XmVoice* voice = nullptr;
        int period = 0;
        int volume = 0;
        int panning = 0;
        int volumeDelta = 0;
        int periodDelta = 0;
        EnvelopeState volumeEnvelope, panningEnvelope;
        int fadeoutVolume = 0;
        int autoVibratoPosition = 0;
        int autoVibratoSweep = 0;
        bool keyOff = false;
        uint8_t instrumentIndex = 0;
        uint8_t realNote = 0;
        int notePeriod = 0;
        uint8_t previousEffect = 0;
        int rowVolume = 0, rowPeriod = 0, rowPanning = 0;   // as the row began, for note delay

        // Effect memories and oscillators.
        int sampleOffsetMemory = 0;
        uint8_t portaUpMemory = 0, portaDownMemory = 0;
        uint8_t extraFineUpMemory = 0, extraFineDownMemory = 0;
        uint8_t volumeSlideMemory = 0;
        uint8_t panningSlideMemory = 0;
        uint8_t retriggerVolumeChange = 0, retriggerInterval = 0;
        int tonePortaTarget = 0;
        uint8_t tonePortaSpeed = 0;
        int8_t vibratoPosition = 0;
        uint8_t vibratoSpeed = 0, vibratoDepth = 0;
        int8_t tremoloPosition = 0;
        uint8_t tremoloSpeed = 0, tremoloDepth = 0;
        uint8_t tremorCounter = 0, tremorOnTicks = 0, tremorOffTicks = 0;
        int patternLoopRow = 0, patternLoopCount = 0;
        uint8_t waveControl = 0;
        uint8_t fineVolumeSlideMemory = 0;
        uint8_t finePortaUpMemory = 0, finePortaDownMemory = 0;
    };

    // The process-wide channel and voice tables: one song plays at a time.
    struct XmTables
    {
        XmChannel channels[maxChannels];
        XmVoice voices[voiceCount];
    };
    XmTables& xmTables() noexcept;

    constexpr int outputRate = 44100;

    void setBpm (XmSong& song, int bpm) noexcept;
    // Resets the song's playing fields and the tables, so playback starts at the top.
    void startSong (XmSong& song) noexcept;
    void advanceTick (XmSong& song);
    void processRow (XmSong& song) noexcept;
    void processTick (XmSong& song) noexcept;
    void applyInstrument (XmChannel& channel, const XmSample& sample) noexcept;
    void updateVoice (XmChannel& channel, XmSample& sample, const XmSong& song) noexcept;
    int amigaPeriod (int note, int finetune) noexcept;
    int linearPeriod (int note, int finetune) noexcept;

    // The pattern at an order position, or null when it names none.
    const XmPattern* patternAt (const XmSong& song, int order) noexcept;
    XmInstrument& selectInstrument (const XmSong& song, const XmChannel& channel, XmSample*& sample) noexcept;

    // What the volume column and the effect column of a cell do on a row's first tick
    // and on its other ticks (XmEffects.cpp).
    struct EffectContext
    {
        XmSong& song;
        XmChannel& channel;
        const XmCell& cell;
        XmSample& sample;
        const XmInstrument& instrument;
        bool& jumpedThisRow;
    };

    void applyVolumeColumn (EffectContext& context) noexcept;
    void volumeColumnTick (EffectContext& context) noexcept;
    void effectRowStart (EffectContext& context) noexcept;
    void effectTick (EffectContext& context) noexcept;
}
