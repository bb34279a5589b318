#include "settings/CompactXmlTree.h"
#include "settings/XmlGrammar.h"

#include <gtest/gtest.h>

// A UTF-8 sequence cut short makes JUCE's parser (and a reader stepping as it does)
// skip the bytes its first byte announces, the closing zero among them; a stray
// continuation byte makes it step back too far; an overlong form is written back cut;
// and it steps over the zero that ends a hexadecimal character reference cut off.
// Such a text is refused before JUCE sees it. Run under ASan/UBSan too.
TEST (XmlGrammar, RefusesTextsJuceWouldStepOutOf)
{
    using XmlGrammar::Outcome;
    struct Case { const char* what; std::string text; Outcome expected; };
    const Case cases[] = {
        { "a four-byte lead at the very end",     "<r>\xF0", Outcome::malformed },
        { "leads in a closing tag",               "<r a=\"1\"></r" + std::string (60, '\xFB') + ">", Outcome::malformed },
        { "a three-byte lead before the quote",   "<r a=\"\xE9\"/>", Outcome::malformed },
        { "a two-byte lead before ASCII text",    "<r>\xC3x</r>", Outcome::malformed },
        { "a lead in a comment",                  "<!-- \xF8 --><r/>", Outcome::malformed },
        { "the end in a hexadecimal reference",   "<r>&#x4", Outcome::malformed },
        { "the end in a value's reference",       "<r a='&#x", Outcome::malformed },
        { "a decimal reference cut off",          "<r>&#6", Outcome::refused },
        { "an overlong form of a name's letter",  "<r\xC1\x85/>", Outcome::malformed },
        { "an overlong form of a slash",          "<r a='\xE0\x80\xAF'/>", Outcome::malformed },
        { "whole sequences",                      "<r a='\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80'>\xC3\xA9</r>", Outcome::parsed },
        { "a stray continuation byte in a value", "<r a='\xA6#65&amp;'/>", Outcome::malformed },
        { "a stray continuation byte in text",    "<r>\x84</r>", Outcome::malformed },
        { "a lead byte JUCE gives three more",    "<r a='\xFF\x80\x80\x80'/>", Outcome::parsed },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (XmlGrammar::read (juce::CharPointer_UTF8 (c.text.c_str()), nullptr), c.expected) << c.what;
        CompactXmlTree tree;
        EXPECT_EQ (tree.parse (juce::CharPointer_UTF8 (c.text.c_str())), c.expected) << c.what;
        EXPECT_EQ (tree.hasRoot(), c.expected == Outcome::parsed) << c.what;
    }
}

// A character reference beyond U+10FFFF is kept in four bytes that read back as a plain
// letter ('Z' here); XmlElement writes that letter as it is, and so must the tree.
TEST (CompactXmlTree, WritesWhatAReferenceBeyondUnicodeReadsAs)
{
    CompactXmlTree tree;
    ASSERT_EQ (tree.parse (juce::CharPointer_UTF8 ("<r a=\"&#4194394;\"/>")), XmlGrammar::Outcome::parsed);
    EXPECT_EQ (tree.writeDocument(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<r a=\"Z\"/>\r\n");
}
