// Loads builder modules and steps or renders them through the player's own paths.
#pragma once

#include "XmBuilder.h"
#include "music/XmEngine.h"
#include "music/XmLoader.h"
#include "music/XmRender.h"

#include <gtest/gtest.h>
#include <memory>

struct SongDeleter
{
    void operator() (xm::XmSong* song) const { xm::deleteXmSong (song); }
};
using SongPtr = std::unique_ptr<xm::XmSong, SongDeleter>;

inline SongPtr loadModule (const std::vector<uint8_t>& bytes)
{
    return SongPtr (xm::loadXmSongFromMemory (bytes.data(), bytes.size()));
}

inline SongPtr loadModule (const XmBuilder& builder)
{
    return loadModule (builder.build());
}

// A steady sample (a constant level), looped forward, so levels show volumes exactly.
inline XmTestSample steadySample (int16_t level = 16384, uint32_t length = 64)
{
    XmTestSample s;
    s.values.assign (length, level);
    s.loopType = 1;
    s.loopStart = 0;
    s.loopLength = length;
    return s;
}

inline XmTestCell noteCell (uint8_t note, uint8_t instrument = 1, uint8_t effect = 0, uint8_t parameter = 0, uint8_t volume = 0)
{
    return XmTestCell { note, instrument, volume, effect, parameter };
}

constexpr uint8_t C4 = 49;   // plays a sample at 8,363 Hz in both frequency tables

// Steps a song tick by tick without mixing.
struct Stepper
{
    xm::XmSong& song;
    explicit Stepper (xm::XmSong& s) : song (s) { xm::startSong (song); }
    void ticks (int n) { for (int i = 0; i < n; ++i) xm::advanceTick (song); }
    xm::XmChannel& channel (int i) { return xm::xmTables().channels[i]; }
    xm::XmVoice& voice (int i) { return *channel (i).voice; }
};

inline uint64_t stepFor (uint64_t hz)
{
    return ((hz / 44100) << 32) | (((hz % 44100) << 32) / 44100);
}
