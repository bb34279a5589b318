// UTF-16 text from the system (a wide buffer and the count it reported) as a
// juce::String that gives back the very same units. JUCE's own reading of UTF-16 joins
// a lone surrogate with any following unit of 0xDC00 or above, so a name holding an
// unpaired surrogate (which NTFS allows) would come back as another name.
#pragma once

#include <juce_core/juce_core.h>

namespace Utf16Text
{
    // The units up to count or the first zero unit: a high surrogate followed by a low
    // one is one character; every other unit, an unpaired surrogate included, stays a
    // character of its own.
    juce::String toString (const char16_t* units, size_t count);
}
