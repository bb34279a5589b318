// One field of a history line or of an item's metadata, as it is written: backslash,
// tab, line feed and carriage return escaped, so that a field never holds the
// separators around it.
//   \  -> \\      tab -> \t      LF -> \n      CR -> \r
#pragma once

#include <juce_core/juce_core.h>

struct FieldText
{
    static juce::String escape (const juce::String& text);
    // False for a backslash followed by anything but \ t n r, or at the end.
    static bool unescape (const juce::String& field, juce::String& text);
};
