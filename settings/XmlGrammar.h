// Reads an XML document step for step as JUCE's XmlDocument does, but without
// recursion, telling a sink what it finds. JUCE's parser recurses once per nesting
// level and a file of a few thousand levels overflows the stack, so every document
// is measured with this first; the definitions database builds its own tree from it.
#pragma once

#include <juce_core/juce_core.h>

namespace XmlGrammar
{
    // Deeper than any file the program writes or reads by far.
    constexpr int maxDepth = 256;

    enum class Outcome
    {
        parsed,        // JUCE would return this document element
        refused,       // JUCE would return no document element
        tooDeep,       // elements nested deeper than maxDepth
        unsupported,   // an entity that needs a DTD or expands to markup, or text
                       // after a processing instruction (JUCE loops for ever on it)
        malformed      // text JUCE's parser would step out of or write back cut: not
                       // UTF-8 in its shortest form, or the end of the text in a
                       // hexadecimal character reference
    };

    using Chars = juce::CharPointer_UTF8;

    // Events in document order. Names are byte ranges of the text; a value is the
    // range of the text when it holds no entity, otherwise the decoded string.
    class Sink
    {
    public:
        virtual ~Sink() = default;
        virtual void element (Chars nameStart, Chars nameEnd) = 0;
        virtual void attribute (Chars nameStart, Chars nameEnd, Chars rawStart, Chars rawEnd, const juce::String* decoded) = 0;
        virtual void childrenBegin() = 0;   // the last element's children follow
        virtual void childrenEnd() = 0;
        virtual void text (const juce::String& text) = 0;
    };

    // The text must end with a zero byte. With no sink only the structure is checked.
    Outcome read (Chars text, Sink* sink);
}
