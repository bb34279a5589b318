/*
 * Decodes UTF-16 by hand into zero-terminated UTF-32, from which the string is built.
 */
#include "platform/Utf16Text.h"

#include <vector>

juce::String Utf16Text::toString (const char16_t* units, size_t count)
{
    std::vector<juce::juce_wchar> characters;
    characters.reserve (count + 1);
    for (size_t i = 0; i < count && units[i] != 0; ++i)
    {
        auto c = (juce::juce_wchar) units[i];
        // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; ++i skips the low half.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + ((juce::juce_wchar) units[++i] - 0xDC00);
        characters.push_back (c);
    }
    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}
