#include "updates/UpdateStamp.h"

#include <gtest/gtest.h>
#include <limits>

TEST (UpdateStamp, ReadsTheNumberTheTextStartsWith)
{
    constexpr int largest = std::numeric_limits<int>::max(), smallest = std::numeric_limits<int>::min();
    const struct { const char* text; int value; } cases[] = {
        { "12", 12 },
        { "12abc", 12 },            // digits then letters: the digits count
        { " 7", 7 },                // leading white space is skipped
        { "\t\r\n 42", 42 },
        { "007", 7 },
        { "12 13", 12 },
        { "-5", -5 },
        { "-0", 0 },
        { "+5", 0 },                // only a minus sign is taken
        { "- 5", 0 },
        { "abc", 0 },
        { "null", 0 },
        { "", 0 },
        { "2147483647", largest },
        { "2147483648", largest },  // beyond the range: its nearest end, not a wrapped value
        { "99999999999999999999", largest },
        { "-2147483648", smallest },
        { "-2147483649", smallest },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateStamp::parse (juce::String::fromUTF8 (c.text)), c.value) << '"' << c.text << '"';
}
