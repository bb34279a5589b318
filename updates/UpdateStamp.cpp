#include "updates/UpdateStamp.h"

#include <limits>

int UpdateStamp::parse (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    const bool negative = *p == '-';
    if (negative)
        ++p;

    // Wider than the result so that an overlong number saturates instead of wrapping.
    juce::int64 value = 0;
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;
    while (*p >= '0' && *p <= '9')
    {
        value = juce::jmin (limit, value * 10 + (juce::int64) (*p - '0'));
        ++p;
    }

    if (negative)
        return (int) -value;
    return (int) juce::jmin (value, (juce::int64) std::numeric_limits<int>::max());
}
