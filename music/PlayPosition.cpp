#include "music/PlayPosition.h"
#include "music/XmMixer.h"

namespace xm
{
    void PlayPosition::reset() noexcept
    {
        position = 0;
    }

    uint64_t PlayPosition::extend (uint32_t count) noexcept
    {
        // How far the counter moved, modulo 2^32: forward by up to half its range.
        const auto moved = (uint32_t) (count - (uint32_t) position);
        if (moved < 0x80000000u)
            position += moved;
        return position;
    }

    int PlayPosition::blockPlaying (uint64_t frame) noexcept
    {
        return (int) ((frame % (uint64_t) bufferLength) / (uint64_t) blockLength);
    }
}
