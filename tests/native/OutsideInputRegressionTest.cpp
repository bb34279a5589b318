#include "OutsideInputChecks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
    // Every kept input of one fuzz target through its check: the inputs that once broke
    // a property, and hand-made ones at its edges.
    void replay (const char* target, std::string (*check) (const uint8_t*, size_t))
    {
        const auto folder = std::filesystem::path (KX_SOURCE_DIR) / "tests" / "fuzz" / "regressions" / target;
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator (folder))
        {
            std::ifstream in (entry.path(), std::ios::binary);
            const std::vector<uint8_t> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
            EXPECT_EQ (check (bytes.data(), bytes.size()), "") << entry.path();
            ++count;
        }
        EXPECT_GT (count, 0) << folder;
    }
}

TEST (OutsideInputRegressions, XmlFrontAgreesWithJuce)
{
    replay ("xml", OutsideInputChecks::xmlFront);
}

TEST (OutsideInputRegressions, AutorunValueKeepsItsUnits)
{
    replay ("autorun", OutsideInputChecks::autorunValue);
}

TEST (OutsideInputRegressions, PeHeaderCheckAgreesWithAPlainReading)
{
    replay ("pe", OutsideInputChecks::peHeader);
}
