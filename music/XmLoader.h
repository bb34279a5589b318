// Reads an XM module through the registered file operations into an XmSong.
#pragma once

#include "music/XmSong.h"

namespace xm
{
    // The song, or null when the module is refused (wrong signature, more than 16
    // samples in an instrument, counts or lengths outside what the player can
    // play safely, a truncated header). Frees what it built on failure.
    XmSong* loadXmSong();

    // Frees a song and everything it owns (stops nothing: the player does that first).
    void deleteXmSong (XmSong* song) noexcept;
}
