// The about tune as the main window sees it: it plays while the about panel is in
// view. When no tune was loaded (the resource library or its module is missing)
// the player is never called.
#pragma once

class AboutTunePlayer
{
public:
    virtual ~AboutTunePlayer() = default;
    virtual bool isTuneLoaded() const = 0;
    virtual void playXmSong() = 0;   // always from the beginning
    virtual void stopXmSong() = 0;   // harmless when nothing plays
};

class AboutTune
{
public:
    // The module player, or null before there is one; tests install fakes.
    // Message thread only.
    static void setPlayer (AboutTunePlayer* player) noexcept;
    static AboutTunePlayer* getPlayer() noexcept;
};

// False while there is no player or it has no tune.
bool isAboutTuneLoaded();
// Both do nothing when no tune is loaded.
void playXmSong();
void stopXmSong();
