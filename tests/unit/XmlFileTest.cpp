/*
 * Runs tables of small and extreme XML texts through XmlGrammar and XmlFile. The first test checks
 * the outcome of XmlGrammar::read and, where that is parsed or refused, holds it against what
 * juce::XmlDocument::parse makes of the same text, so the two cannot drift apart unnoticed. The
 * second checks whether XmlFile yields an element or null, once from a temporary file and once
 * from the text itself.
 */
#include "settings/XmlFile.h"
#include "settings/XmlGrammar.h"

#include <gtest/gtest.h>

namespace
{
    using XmlGrammar::Outcome;

    juce::String repeated (const juce::String& text, int times) { return juce::String::repeatedString (text, times); }

    // n elements nested in each other inside the document element.
    juce::String nested (int n) { return repeated ("<b>", n) + repeated ("</b>", n); }

    Outcome measure (const juce::String& text) { return XmlGrammar::read (text.getCharPointer(), nullptr); }

    // A row that gives only three values keeps juceToo true, so a new row is compared with JUCE
    // unless it opts out.
    struct DepthCase
    {
        const char* what;
        juce::String text;
        Outcome expected;
        bool juceToo = true;   // false where JUCE's own searches take quadratic time
    };
}

TEST (XmlGrammar, MeasuresNestingAsJuceWouldRecurse)
{
    // The outcome shows whether these tags were counted: a row expecting tooDeep says the scan saw
    // them as elements, one expecting parsed says it passed over them, for example as comment or
    // attribute text.
    const auto deep = repeated ("<b>", 300);   // more levels than allowed, never closed

    // The limit lies between the second and third rows: 255 elements below the root make 256 open
    // at once and pass, one more is too deep. The rows of 300 siblings show that the depth drops
    // again when an element closes. A deep document that is never closed is tooDeep, not refused,
    // so depth is reported ahead of missing end tags.
    const DepthCase cases[] = {
        { "flat definitions file",            "<?xml version=\"1.0\"?>\r\n<d>\r\n  <0A md5=\"1\"/>\r\n  <0B md5=\"2\"/>\r\n</d>\r\n", Outcome::parsed },
        { "255 levels below the root",         "<r>" + nested (255) + "</r>", Outcome::parsed },
        { "256 levels below the root",         "<r>" + nested (256) + "</r>", Outcome::tooDeep },
        { "10,000 levels",                     "<r>" + nested (10000) + "</r>", Outcome::tooDeep },
        { "deep, never closed",                "<r>" + deep, Outcome::tooDeep },
        { "300 self-closing siblings",         "<r>" + repeated ("<b/>", 300) + "</r>", Outcome::parsed },
        { "300 closed siblings",               "<r>" + repeated ("<b></b>", 300) + "</r>", Outcome::parsed },
        { "self-closing with attributes",      "<r>" + repeated ("<b x=\"1\" />", 300) + "</r>", Outcome::parsed },
        { "tags in a comment",                 "<r><!--" + deep + "--></r>", Outcome::parsed },
        { "tags in a comment before the root", "<!--" + deep + "--><r/>", Outcome::parsed },
        { "tags in CDATA",                     "<r><![CDATA[" + deep + "]]></r>", Outcome::parsed },
        { "tags in a processing instruction",  "<r><?pi " + deep + "?><c/></r>", Outcome::parsed },
        { "tags in the XML declaration",       "<?xml " + deep + "?><r/>", Outcome::parsed },
        { "tags in double-quoted values",      "<r>" + repeated ("<b v=\"<b><i>\"/>", 300) + "</r>", Outcome::parsed },
        { "tags in single-quoted values",      "<r>" + repeated ("<b v='<b> > <i>'/>", 300) + "</r>", Outcome::parsed },
        { "> in a value does not end the tag", "<r><b v=\">" + deep + "\"/></r>", Outcome::parsed },
        { "quotes in text are plain text",     "<r>x=\"" + deep + "\"</r>", Outcome::tooDeep },
        { "a quote JUCE does not read as one", "<r><a \"" + deep + "\"></a></r>", Outcome::tooDeep },
        { "a comment does not hide what follows", "<r><!-- x -->" + deep, Outcome::tooDeep },
        { "an entity name JUCE skips as text", "<r>&x" + deep + ";</r>", Outcome::parsed },
        { "an entity that expands to markup",  "<r>&<b/>;</r>", Outcome::unsupported },
        { "text after a processing instruction", "<r><?pi?>text</r>", Outcome::unsupported },
        { "an entity of a DTD",                "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", Outcome::unsupported },
        { "a DTD and known entities",          "<!DOCTYPE r [<!ENTITY e \"x\">]><r a=\"&amp;&#65;\">&lt;</r>", Outcome::parsed },
        { "an error JUCE forgets at an entity", "<r><a x/><b y=\"&#xZ;\"/></r>", Outcome::parsed },
        { "an error JUCE keeps",               "<r><a x/><b y=\"1\"/></r>", Outcome::refused },
        { "many entities without a semicolon", "<r>" + repeated ("&", 200000) + "</r>", Outcome::refused, false },
        { "many unterminated comments",        "<r>" + repeated ("<b><!--", 200) + repeated ("-", 200000), Outcome::refused, false },
        { "missing closing tag",               "<r><b/>", Outcome::refused },
        { "unterminated comment",              "<r><!-- x</r>", Outcome::refused },
        { "no element",                        "<?xml version=\"1.0\"?>", Outcome::refused },
        { "empty",                             "", Outcome::refused },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (measure (c.text), c.expected) << c.what;

        // What the measure accepts JUCE parses, what it refuses JUCE refuses too.
        if (c.juceToo && (c.expected == Outcome::parsed || c.expected == Outcome::refused))
        {
            // Both sides are booleans, so a refused row demands null from JUCE. Rows expecting
            // tooDeep stay out because JUCE descends by recursion and 10,000 levels could exhaust
            // the stack.
            EXPECT_EQ (juce::XmlDocument::parse (c.text) != nullptr, c.expected == Outcome::parsed) << c.what;
        }
    }
}

TEST (XmlFile, DocumentsTooDeepForJuceReadAsUnparseable)
{
    // The random 64-bit name keeps runs that share the temporary directory from writing to each
    // other's config.xml.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kx-xmlfile-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("config.xml");

    // A byte-order mark is skipped in a file; in a text JUCE takes it as a character.
    struct FileCase { const char* what; juce::String text; bool fileParses, textParses; };
    // Only the byte-order mark row differs between file and text. The last three rows give null
    // both ways, whether the cause is depth or a construct the first test expects as unsupported.
    const FileCase cases[] = {
        { "a settings file",            "<kestrix><config beep=\"y\"/></kestrix>", true, true },
        { "with a byte-order mark",     juce::String::fromUTF8 ("\xEF\xBB\xBF") + "<kestrix><config/></kestrix>", true, false },
        { "10,000 levels (40 KB)",      "<kestrix>" + nested (10000) + "</kestrix>", false, false },
        { "100,000 levels",             "<kestrix>" + repeated ("<b>", 100000) + "</kestrix>", false, false },
        { "text after an instruction",  "<kestrix><?x?>text</kestrix>", false, false },
    };

    for (const auto& c : cases)
    {
        // With both flags false the text is written as UTF-8 with no mark added, and the null line
        // ending leaves line breaks alone, so the file holds just the row's text.
        ASSERT_TRUE (file.replaceWithText (c.text, false, false, nullptr));
        EXPECT_EQ (XmlFile::read (file) != nullptr, c.fileParses) << c.what;
        EXPECT_EQ (XmlFile::parse (c.text) != nullptr, c.textParses) << c.what;
    }

    // UTF-16 files are converted first, as JUCE does.
    ASSERT_TRUE (file.replaceWithText ("<kestrix><config beep=\"y\"/></kestrix>", true, true, nullptr));
    const auto utf16 = XmlFile::read (file);
    // Stops the test on null, since the next line dereferences the result.
    ASSERT_NE (utf16, nullptr);
    // Reading the attribute back shows that the characters survived the conversion, not merely
    // that something parsed.
    EXPECT_EQ (utf16->getChildByName ("config")->getStringAttribute ("beep"), "y");

    folder.deleteRecursively();
}
