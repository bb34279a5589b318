// Plays the about tune through the Windows wave output: a two-second looping buffer
// refilled block by block from a time-critical thread. The player owns the tune, the
// device and the thread; message thread only.
#pragma once

#include "music/AboutTune.h"
#include "music/XmSong.h"

#include <memory>

class WaveOutTunePlayer : public AboutTunePlayer
{
public:
    WaveOutTunePlayer();
    // Stops playback and frees the tune.
    ~WaveOutTunePlayer() override;

    // Finds resource 102 of type "XM" in the loaded resource.dll and loads it as the
    // tune (none when the library or the module is missing or refused).
    void loadTune();
    // Stops playback and frees the tune; before the library it came from is unloaded.
    void freeTune();

    bool isTuneLoaded() const override;
    void playXmSong() override { start(); }
    void stopXmSong() override;

    // Plays the tune from its start; false (and silent) without a tune or a device.
    bool start();
    // CPU time the playback thread has used since it started (0 when none runs).
    double playbackThreadCpuMilliseconds() const;

private:
    struct Playback;   // the device, its buffer and the thread (keeps <windows.h> out of here)
    std::unique_ptr<Playback> playback;
    xm::XmSong* tune = nullptr;

    WaveOutTunePlayer (const WaveOutTunePlayer&) = delete;
    WaveOutTunePlayer& operator= (const WaveOutTunePlayer&) = delete;
};
