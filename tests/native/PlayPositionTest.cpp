#include "music/PlayPosition.h"
#include "music/XmMixer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    constexpr uint64_t bytesPerFrame = 4;
    constexpr uint64_t wrap = 1ull << 32;
}

// The device's 32-bit byte count wraps after about 6.8 hours: the position read through
// the wraps must go on as the true 64-bit count does, so the block being played only
// moves forward.
TEST (PlayPosition, FollowsTheByteCountThroughItsWraps)
{
    struct Case { const char* name; uint64_t start; uint64_t step; };
    const Case cases[] = {
        { "5 ms polls across the first wrap", wrap - 40 * 882, 882 },
        { "a poll every 2 s across the second wrap", 2 * wrap - 3 * 352800, 352800 },
        { "counts just below 2^32, block by block", wrap - 12, 884 * 4 },
        { "an odd step", wrap - 1, 999 },
    };
    for (const auto& c : cases)
    {
        xm::PlayPosition played;
        played.reset();
        // Reach the start as the device would, in steps of less than half the range.
        for (uint64_t at = 0; at < c.start; at += std::min<uint64_t> (c.start - at, 0x40000000))
            played.extend ((uint32_t) at);
        int lastBlock = xm::PlayPosition::blockPlaying (c.start / bytesPerFrame);
        for (uint64_t bytes = c.start; bytes < c.start + 200 * c.step; bytes += c.step)
        {
            const auto extended = played.extend ((uint32_t) bytes);
            ASSERT_EQ (extended, bytes) << c.name;
            const int block = xm::PlayPosition::blockPlaying (extended / bytesPerFrame);
            ASSERT_EQ (block, (int) ((bytes / bytesPerFrame) % xm::bufferLength / xm::blockLength)) << c.name;
            // Forward by what the step covers, never back (modulo the looping buffer).
            const int ahead = (block - lastBlock + xm::blockCount) % xm::blockCount;
            ASSERT_LE (ahead, (int) (c.step / bytesPerFrame / xm::blockLength) + 1) << c.name << " at " << bytes;
            lastBlock = block;
        }
    }
}

TEST (PlayPosition, ACountJustBelowTwoToTheThirtyTwoAndItsWrap)
{
    xm::PlayPosition played;
    played.reset();
    for (uint64_t at = 0; at < wrap - 8; at += 0x40000000)
        played.extend ((uint32_t) at);
    EXPECT_EQ (played.extend (0xFFFFFFF8u), wrap - 8);
    // 4 frames before the wrap the device plays the block of frame 2^30 - 2...
    EXPECT_EQ (xm::PlayPosition::blockPlaying ((wrap - 8) / 4), (int) (((wrap - 8) / 4) % 88400 / 884));
    // ...and 884 bytes on it has wrapped to 876: the position is 2^32 + 876, not 876.
    EXPECT_EQ (played.extend (876u), wrap + 876);
    EXPECT_EQ (xm::PlayPosition::blockPlaying ((wrap + 876) / 4), (int) ((wrap / 4 + 219) % 88400 / 884));
    EXPECT_NE (xm::PlayPosition::blockPlaying ((wrap + 876) / 4), xm::PlayPosition::blockPlaying (876 / 4));
}

TEST (PlayPosition, AStaleReportOrANewPlayDoesNotJump)
{
    xm::PlayPosition played;
    played.reset();
    EXPECT_EQ (played.extend (100000u), 100000u);
    // A report a little behind the last one is stale, not a wrap.
    EXPECT_EQ (played.extend (99000u), 100000u);
    EXPECT_EQ (played.extend (101000u), 101000u);
    played.reset();
    EXPECT_EQ (played.extend (3536u), 3536u);
    EXPECT_EQ (xm::PlayPosition::blockPlaying (3536u / 4), 1);
}
