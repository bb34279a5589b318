#include "settings/DefinitionIndex.h"

#include <gtest/gtest.h>

namespace
{
    // Numbers the definitions in document order.
    struct Definitions
    {
        int add (const juce::String& name, const juce::String& md5)
        {
            index.add (name, md5);
            return (int) index.size() - 1;
        }

        DefinitionIndex index;
    };

    juce::String hexName (int i) { return juce::String::toHexString (i).paddedLeft ('0', 40); }
    juce::String hexMd5 (int i)  { return juce::String::toHexString (i * 7 + 3).paddedLeft ('0', 32); }
}

// Names made by tools other than SHA-1 need not spread well; the table must still
// find every definition after growing many times.
TEST (DefinitionIndex, FindsEveryDefinitionAfterGrowing)
{
    Definitions d;
    constexpr int count = 20000;
    std::vector<int> added;
    for (int i = 0; i < count; ++i)
        added.push_back (d.add (hexName (i), hexMd5 (i)));
    ASSERT_EQ (d.index.size(), (size_t) count);

    for (int i = 0; i < count; ++i)
    {
        ASSERT_EQ (d.index.findFirst (hexName (i).toUpperCase(), hexMd5 (i)), added[(size_t) i]) << i;
        ASSERT_EQ (d.index.findFirst (hexName (i), hexMd5 (i + 1)), DefinitionIndex::none) << i;
    }
    EXPECT_EQ (d.index.findFirst (hexName (count), hexMd5 (count)), DefinitionIndex::none);
}

// Loading a file that holds duplicates: the earliest always wins, however often
// the table was rebuilt between them.
TEST (DefinitionIndex, EarliestDuplicateWinsAcrossGrowth)
{
    Definitions d;
    const juce::String name ("ABCDEF0123456789ABCDEF0123456789ABCDEF01"), md5 ("0123456789ABCDEF0123456789ABCDEF");
    auto first = d.add (name.toLowerCase(), md5);
    auto firstText = d.add ("Null", "text");
    for (int i = 0; i < 5000; ++i)
    {
        d.add (hexName (i), hexMd5 (i));
        if (i % 1000 == 0)
        {
            d.add (name, md5.toLowerCase());
            d.add ("NULL", "TEXT");
        }
    }

    EXPECT_EQ (d.index.findFirst (name, md5), first);
    EXPECT_EQ (d.index.findFirst (name.toLowerCase(), md5.toLowerCase()), first);
    EXPECT_EQ (d.index.findFirst ("null", "Text"), firstText);
}

TEST (DefinitionIndex, PairsOtherThanDigestTextsAreFoundToo)
{
    Definitions d;
    const juce::String name ("0A4D55A8D778E5022FAB701977C5D840BBC486D0");
    auto textMd5 = d.add (name, "d41d8cd98f00b204e9800998ecf8427");   // 31 digits
    auto hexPair = d.add (name, "d41d8cd98f00b204e9800998ecf8427e");
    auto shortName = d.add (name.dropLastCharacters (1), "d41d8cd98f00b204e9800998ecf8427e");
    auto cyrillic = d.add (juce::String::fromUTF8 ("\xD0\xBA\xD0\xB0\xD0\xBF"), "D41D8CD98F00B204E9800998ECF8427E");

    EXPECT_EQ (d.index.findFirst (name.toLowerCase(), "D41D8CD98F00B204E9800998ECF8427"), textMd5);
    EXPECT_EQ (d.index.findFirst (name, "D41D8CD98F00B204E9800998ECF8427E"), hexPair);
    EXPECT_EQ (d.index.findFirst (name.dropLastCharacters (1).toLowerCase(), "D41D8CD98F00B204E9800998ECF8427E"), shortName);
    EXPECT_EQ (d.index.findFirst (name + "0", "D41D8CD98F00B204E9800998ECF8427E"), DefinitionIndex::none);
    EXPECT_EQ (d.index.findFirst (name, "D41D8CD98F00B204E9800998ECF8427E0"), DefinitionIndex::none);
    EXPECT_EQ (d.index.findFirst (name, ""), DefinitionIndex::none);
    EXPECT_EQ (d.index.findFirst (juce::String::fromUTF8 ("\xD0\xBA\xD0\xB0\xD0\xBF"), "d41d8cd98f00b204e9800998ecf8427e"), cyrillic);
    EXPECT_EQ (d.index.findFirst ("", ""), DefinitionIndex::none);
}

// By name alone, whatever the md5 beside it, across growth of the name table.
TEST (DefinitionIndex, FindsNamesWhateverTheirMd5)
{
    Definitions d;
    const juce::String hexWithTextMd5 ("0A4D55A8D778E5022FAB701977C5D840BBC486D0");
    d.add (hexWithTextMd5, "");                                          // md5 missing or empty
    d.add ("Null", "text");
    for (int i = 0; i < 3000; ++i)
        d.add (hexName (i), hexMd5 (i));
    d.add (hexName (5), hexMd5 (6));                                     // the same name twice

    const std::pair<juce::String, bool> cases[] = {
        { hexWithTextMd5.toLowerCase(), true },
        { hexName (0), true },
        { hexName (2999).toUpperCase(), true },
        { hexName (5), true },
        { hexName (3000), false },
        { hexName (7).dropLastCharacters (1), false },
        { "NULL", true },
        { "nul", false },
        { "", false },
    };
    for (const auto& [name, found] : cases)
        EXPECT_EQ (d.index.containsName (name), found) << name;
}

// A lookup by name alone answers for every definition of that name, whatever its md5
// and however the pair is stored, and for no other name.
TEST (DefinitionIndex, ContainsNameIgnoresTheMd5AndTheCase)
{
    Definitions d;
    const juce::String digestName ("0A4D55A8D778E5022FAB701977C5D840BBC486D0");
    const juce::String textMd5Name ("FFEEDDCCBBAA99887766554433221100FFEEDDCC");
    d.add (digestName.toLowerCase(), "d41d8cd98f00b204e9800998ecf8427e");
    d.add (digestName, "00000000000000000000000000000000");   // the same name twice
    d.add (textMd5Name, "not an md5");
    d.add ("Null", "text");
    for (int i = 0; i < 3000; ++i)   // growth must keep every name
        d.add (hexName (i), hexMd5 (i));

    const struct { juce::String name; bool known; } cases[] = {
        { digestName,                            true },
        { digestName.toLowerCase(),              true },
        { textMd5Name.toLowerCase(),             true },    // its md5 does not pack
        { "NULL",                                true },
        { hexName (0),                           true },
        { hexName (2999).toUpperCase(),          true },
        { hexName (3000),                        false },
        { digestName.dropLastCharacters (1),     false },
        { digestName + "0",                      false },
        { "0A4D55A8D778E5022FAB701977C5D840BBC486DG", false },
        { "",                                    false },
        { "d41d8cd98f00b204e9800998ecf8427e",    false },   // an md5 is no name
    };
    for (const auto& c : cases)
        EXPECT_EQ (d.index.containsName (c.name), c.known) << c.name;
}
