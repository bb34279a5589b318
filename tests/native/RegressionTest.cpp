#include "PlayerFixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

// Hostile inputs kept from fuzzing and made by hand: each must load
// or be refused, and play a few seconds, without a fault (run under ASan/UBSan too).
TEST (XmRegressions, KeptInputsLoadAndPlaySafely)
{
    const std::filesystem::path folder = std::filesystem::path (KX_SOURCE_DIR) / "tests" / "fuzz" / "regressions" / "xm";
    int count = 0;
    if (std::filesystem::exists (folder))
        for (const auto& entry : std::filesystem::directory_iterator (folder))
        {
            std::ifstream in (entry.path(), std::ios::binary);
            const std::vector<uint8_t> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
            if (auto song = loadModule (bytes))
            {
                EXPECT_EQ (xm::renderXmSong (*song, 44100 * 3).size(), 44100u * 3 * 2) << entry.path();
            }
            ++count;
        }
    EXPECT_GT (count, 0);
}
