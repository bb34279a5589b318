/*
 * Feeds command lines to CommandLine::parse and compares the action and the path it returns with a
 * table.
 */
#include "app/CommandLine.h"
#include <gtest/gtest.h>

namespace
{
    struct Case
    {
        const char* text;
        CommandLine::Action action;
        // Empty for the rows that start no scan.
        const char* path;
    };

    using A = CommandLine::Action;
    // Switches match in either case, and the path must be quoted, with single or double quotes.
    // Text after "-firsttime" or an unknown switch such as "-scan" turns the whole line into no
    // action.
    const Case cases[] = {
        { "-firsttime",                 A::showWindow,    "" },
        { "-FIRSTTIME",                 A::showWindow,    "" },
        { "-firsttime now",             A::none,          "" },
        { "-firsttime \"C:\\x\"",       A::none,          "" },
        { "",                           A::none,          "" },
        { " -file \"C:\\a.exe\"",       A::none,          "" },   // blank first
        { "-file C:\\a.exe",            A::none,          "" },   // not quoted
        { "-file \"C:\\a b.exe\"",      A::scanFile,      "C:\\a b.exe" },
        { "-file 'C:\\a.exe'",          A::scanFile,      "C:\\a.exe" },
        // leading blanks pass the quote test, but unquoting removes quotes only at the
        // very ends, so the path keeps them and names no file
        { "-File   \"C:\\a.exe\"",      A::scanFile,      "  \"C:\\a.exe\"" },
        { "-DIR \"D:\\folder\"",        A::scanDirectory, "D:\\folder" },
        { "-disk \"E:\\\"",             A::scanDrive,     "E:\\" },
        { "-scan \"E:\\\"",             A::none,          "" },
        { "-file \"C:\\\xD0\x9A.exe\"", A::scanFile,      "C:\\\xD0\x9A.exe" },
    };
}

TEST (CommandLineGrammar, ParsesEachForm)
{
    for (const auto& c : cases)
    {
        // Both sides are decoded as UTF-8, because the last row holds a letter made of two bytes,
        // D0 9A, which must come back as one character.
        const auto parsed = CommandLine::parse (juce::String::fromUTF8 (c.text));
        EXPECT_EQ (parsed.action, c.action) << c.text;
        EXPECT_EQ (parsed.path, juce::String::fromUTF8 (c.path)) << c.text;
    }
}
