/*
 * Checks how RiskText::asOneLine turns a stored risk name into text for a single line, using a
 * table of inputs and expected results. Runs of line breaks and control characters become one
 * space, the ends are trimmed, and overlong text is cut and marked with dots.
 */
#include "scanning/RiskText.h"

#include <gtest/gtest.h>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

TEST (RiskText, ShowsARiskAsOneBoundedLine)
{
    // The break would let the name pose as a separate "file" line; the 60 trailing ones must
    // vanish, not become spaces.
    const auto forged = "Worm.Autorun\nfile   : E:\\autorun-copy.exe" + juce::String::repeatedString ("\n", 60);
    const struct { juce::String risk, shown; } cases[] = {
        { "Trojan.Autorun.Worm",          "Trojan.Autorun.Worm" },                         // as stored
        { "",                             "" },
        { forged,                         "Worm.Autorun file : E:\\autorun-copy.exe" },    // no line of its own
        { "a\r\nb\tc\x0b" "d\x0c" "e",    "a b c d e" },
        { "  \n padded \n ",              "padded" },
        { utf8 ("x\xC2\x85y\xE2\x80\xA8z\xE2\x80\xA9w\x7F" "v"), "x y z w v" },           // NEL, separators, DEL
        { utf8 ("Wurm \xC3\xBC\xF0\x9F\x98\x80"),  utf8 ("Wurm \xC3\xBC\xF0\x9F\x98\x80") }, // other text stays
        { juce::String::repeatedString ("x", RiskText::maxShownCharacters),
          juce::String::repeatedString ("x", RiskText::maxShownCharacters) },            // just fits
        { juce::String::repeatedString ("x", 5000),
          juce::String::repeatedString ("x", RiskText::maxShownCharacters) + "..." },
        { juce::String::repeatedString (utf8 ("\xF0\x9F\x98\x80"), 150),                  // cut between characters
          juce::String::repeatedString (utf8 ("\xF0\x9F\x98\x80"), RiskText::maxShownCharacters) + "..." },
    };
    // A failure prints at most 80 characters of the input, as one case has 5000.
    for (const auto& c : cases)
        EXPECT_EQ (RiskText::asOneLine (c.risk), c.shown) << c.risk.substring (0, 80);
}
