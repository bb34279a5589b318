/*
 * Passes calls on to one registered player, after checking that it exists and has a tune.
 */
#include "music/AboutTune.h"

namespace
{
    // Borrowed: nothing here deletes it.
    AboutTunePlayer* player = nullptr;
}

void AboutTune::setPlayer (AboutTunePlayer* newPlayer) noexcept
{
    player = newPlayer;
}

AboutTunePlayer* AboutTune::getPlayer() noexcept
{
    return player;
}

bool isAboutTuneLoaded()
{
    return player != nullptr && player->isTuneLoaded();
}

void playXmSong()
{
    if (isAboutTuneLoaded())
        player->playXmSong();
}

void stopXmSong()
{
    if (isAboutTuneLoaded())
        player->stopXmSong();
}
