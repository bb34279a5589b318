// libFuzzer target: any bytes as a module, and when the loader takes them, a few
// seconds of playback through the player's own block path.
#include "music/XmLoader.h"
#include "music/XmRender.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto* song = xm::loadXmSongFromMemory (data, size);
    if (song == nullptr)
        return 0;
    xm::renderXmSong (*song, 44100 * 3);
    xm::deleteXmSong (song);
    return 0;
}
