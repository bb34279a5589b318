// The wave device's play position as a 64-bit count. The device reports what it has
// played in 32 bits (bytes, or samples), and the byte count wraps after about 6.8 hours
// at 176,400 bytes per second: taken as it is, the block being played would jump back
// and blocks still ahead (the playing one included) would be rendered over. Counting
// the wraps keeps the position moving forward for as long as the tune plays.
#pragma once

#include <cstdint>

namespace xm
{
    class PlayPosition
    {
    public:
        // A new play: the device counts from 0 again.
        void reset() noexcept;

        // The device's 32-bit count, extended to 64 bits. Polled far more often than
        // once per half of the counter's range, so a count below the last one is a wrap
        // when it lies more than half the range back, and otherwise a stale report
        // (the position stays where it was).
        uint64_t extend (uint32_t count) noexcept;

        // The block of the looping buffer that holds this frame.
        static int blockPlaying (uint64_t frame) noexcept;

    private:
        uint64_t position = 0;
    };
}
