// The stamp of a definitions update, kept as the text the server wrote and compared
// as the number it starts with.
#pragma once

#include <juce_core/juce_core.h>

namespace UpdateStamp
{
    // Leading white space is skipped, then an optional minus sign and the digits that
    // follow make the number; anything else ends it. No digits give 0. Values beyond
    // a signed 32-bit number stop at its nearest end.
    int parse (const juce::String& text);
}
