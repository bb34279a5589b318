/*
 * Turns UTF-16 units into a juce::String and back, and requires the same units, whole pairs or
 * not. The last test checks the step after that, where a drive root and a value are joined into a
 * path without being interpreted.
 */
#include "platform/Utf16Text.h"
#include "scanning/AutorunValue.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    std::vector<char16_t> unitsOf (const juce::String& s)
    {
        std::vector<char16_t> units;
        const auto utf16 = s.toUTF16();
        for (auto* p = utf16.getAddress(); *p != 0; ++p)
            units.push_back ((char16_t) *p);
        return units;
    }
}

// A value from a UTF-16 autorun.inf reaches the system as the very units the file
// holds, unpaired surrogates included: anything else would name another file.
TEST (Utf16Text, GivesBackTheVeryUnits)
{
    struct Case
    {
        const char* name;
        std::vector<char16_t> units;
        // Counted as juce::String::length does, with a whole pair as one: 0xDBFF, 0xD800, 0xDFFF
        // is a lone high surrogate and then a pair, so 2.
        int characters;
    };
    const Case cases[] = {
        { "plain", { u'a', u'.', u'e', u'x', u'e' }, 5 },
        { "a pair is one character", { 0xD83D, 0xDE00, u'x' }, 2 },
        { "a high surrogate before a unit above the low ones", { 0xD800, 0xE000, u'A' }, 3 },
        { "a lone low surrogate before another", { 0xDC00, 0xDC00 }, 2 },
        { "a pair cut at the end", { u'a', 0xD83D }, 2 },
        { "a high surrogate before a high one", { 0xDBFF, 0xD800, 0xDFFF }, 2 },
    };
    for (const auto& c : cases)
    {
        const auto text = Utf16Text::toString (c.units.data(), c.units.size());
        EXPECT_EQ (unitsOf (text), c.units) << c.name;
        EXPECT_EQ (text.length(), c.characters) << c.name;
    }
}

TEST (Utf16Text, StopsAtTheCountOrTheFirstZero)
{
    const std::vector<char16_t> units { u'a', u'b', 0, u'c', 0xD83D, 0xDE00 };
    EXPECT_EQ (Utf16Text::toString (units.data(), units.size()), "ab");
    // The count ends between the halves of a pair. The low half still lies next in memory, so
    // reading past the count to complete the pair would show here.
    EXPECT_EQ (unitsOf (Utf16Text::toString (units.data() + 3, 2)), (std::vector<char16_t> { u'c', 0xD83D }));
    EXPECT_EQ (Utf16Text::toString (units.data(), 0), "");
}

// Quotes, arguments and parent-folder steps must all come through unchanged; the expected text is
// plain concatenation.
TEST (AutorunValue, TheCandidateIsTheDriveRootAndTheRawValue)
{
    EXPECT_EQ (AutorunValue::candidatePath ("E:\\", "setup.exe"), "E:\\setup.exe");
    EXPECT_EQ (AutorunValue::candidatePath ("E:\\", "\"setup.exe\" /s"), "E:\\\"setup.exe\" /s");
    EXPECT_EQ (AutorunValue::candidatePath ("E:\\", "..\\..\\Windows\\explorer.exe"), "E:\\..\\..\\Windows\\explorer.exe");
}
