/*
 * Collects the text in one pass, holding a run of blanks back until a further character shows that
 * it stands inside the line.
 */
#include "scanning/RiskText.h"

namespace
{
    bool breaksOrControls (juce::juce_wchar c)
    {
        return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029;
    }
}

juce::String RiskText::asOneLine (const juce::String& risk)
{
    juce::String line;
    line.preallocateBytes ((size_t) juce::jmin (risk.getNumBytesAsUTF8(), (size_t) maxShownCharacters * 4 + 8));
    bool blankPending = false;
    int length = 0;
    for (auto p = risk.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (breaksOrControls (c) || juce::CharacterFunctions::isWhitespace (c))
        {
            // At length 0 a blank is dropped; a trailing one stays pending.
            blankPending = length > 0;
            continue;
        }
        if (blankPending)
        {
            // A blank needs room for a character behind it: at length 63 the cut comes here.
            if (length + 1 >= maxShownCharacters)
                return line + "...";
            line += ' ';
            ++length;
            blankPending = false;
        }
        if (length >= maxShownCharacters)
            return line + "...";
        line += c;
        ++length;
    }
    return line;
}
