// Plays the about tune through the Windows wave output: a two-second looping buffer
// refilled block by block from a time-critical thread. Message thread only.
#pragma once

#include "music/AboutTune.h"
#include "music/XmSong.h"

namespace xm
{
    // The about tune loaded at start, or null.
    XmSong* aboutTune() noexcept;

    // Finds resource 102 of type "XM" in the loaded resource.dll and loads it as the
    // about tune (stays null when the library or the module is missing or refused).
    void loadAboutTune();

    // Plays the about tune from its start; false (and silent) without a tune or a device.
    bool playXmSong();
    void stopXmSong();
    // Stops playback and frees the song; false for no song.
    bool freeXmSong (XmSong* song);

    // CPU time the playback thread has used since it started (0 when none runs).
    double playbackThreadCpuMilliseconds();
}

// The player the main window's content area calls.
class WaveOutTunePlayer : public AboutTunePlayer
{
public:
    bool isTuneLoaded() const override;
    void playXmSong() override;
    void stopXmSong() override;
};
