#include "VerdictTestSupport.h"
#include "platform/FolderListing.h"
#include "scanning/FileWalk.h"

using namespace VerdictTestSupport;

namespace
{
    // Names with characters outside the Basic Multilingual Plane (two UTF-16 units
    // each) and combining marks, of every length modulo four units, so that in the
    // system's listing some end right where the next record begins.
    juce::StringArray unusualNames()
    {
        const char* const utf8[] = {
            "\xF0\x9F\x98\x80" "emo.exe",                        // U+1F600 first
            "emo" "\xF0\x9F\x98\x80" ".exe",                     // ... in the middle
            "\xF0\x9F\x98\x80" "ab.exe",
            "\xF0\x9F\x98\x80" "abcdefgh.exe",
            "\xF0\x9F\x98\x80" "x.exe",
            "\xF0\xA0\x80\x80" "emo.exe",                        // U+20000, a CJK ideograph
            "\xF0\x9D\x94\x98\xF0\x9D\x94\xAB.txt",              // mathematical letters
            "a\xF0\x9F\x98\x80" "b\xF0\x9F\x98\x80" "c\xF0\x9F\x98\x80" "d",
            "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7.exe",   // a joined family
            "e\xCC\x81\xCC\x81mo.exe",                           // combining acute accents
            "\xF0\x9F\x98\x80\xCC\x81.exe",                      // an astral base with a combining mark
        };
        juce::StringArray names;
        for (auto* name : utf8)
            names.add (juce::String::fromUTF8 (name));
        return names;
    }
}

// Every name comes back exactly as it was made, whatever stands after it in the
// system's buffer: a sibling's record, or what an earlier listing left there.
TEST (FolderListing, GivesNamesOutsideTheBasicPlaneExactly)
{
    TempFolder folder ("kx-listing");
    const auto names = unusualNames();
    for (const auto& name : names)
        folder.write (name, juce::String ("x"));
    folder.write ("b/readme.txt", juce::String ("clean"));
    folder.write ("readme.txt", juce::String ("clean"));
    for (int i = 0; i < 8; ++i)
        folder.write ("sibling-" + juce::String::repeatedString ("n", i), juce::String ("x"));

    const auto listing = listFolder (folder.get().getFullPathName());
    juce::StringArray listed;
    for (const auto& entry : listing.entries)
        if (! entry.isFolder && ! entry.name.startsWith ("sibling-") && entry.name != "readme.txt")
            listed.add (entry.name);
    listed.sort (false);
    auto expected = names;
    expected.sort (false);
    EXPECT_EQ (listed, expected);
}

// The same names one folder down, beside a folder and a file: the walk reaches each
// as the file it is.
TEST (FolderListing, TheWalkReachesFilesWithSuchNamesInSubfolders)
{
    TempFolder tree ("kx-listing-walk");
    const auto names = unusualNames();
    for (const auto& name : names)
        tree.write ("a/" + name, juce::String ("x"));
    tree.write ("b/readme.txt", juce::String ("clean"));

    FileWalk walk (tree.get());
    juce::StringArray reached;
    while (walk.next())
        if (walk.getFile().existsAsFile() && walk.getFile().getParentDirectory().getFileName() == "a")
            reached.add (walk.getFile().getFileName());
    reached.sort (false);
    auto expected = names;
    expected.sort (false);
    EXPECT_EQ (reached, expected);
}
