// Offline rendering through the player's own block path, for tools and tests.
#pragma once

#include "music/XmSong.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xm
{
    // Loads a module from memory (through the memory file operations); null if refused.
    XmSong* loadXmSongFromMemory (const void* data, size_t size);

    // Plays the song from its start and returns frames × 2 interleaved samples, exactly
    // what the looping output buffer would hold, block after block.
    std::vector<int16_t> renderXmSong (XmSong& song, size_t frames);

    // The same frames handed on block by block (at most one block's frames per call),
    // so a long render needs no buffer of its whole length. False if out of memory.
    using RenderSink = void (*) (const int16_t* samples, size_t frames, void* context);
    bool renderXmSongBlocks (XmSong& song, size_t frames, RenderSink sink, void* context);
}
