/*
 * Reads an XML text with one Reader, reports names, attributes, text and nesting to an optional
 * sink on the way, and ends with one Outcome. run checks the bytes, steps over header and DTD,
 * reads the root's start tag and then loops over the content with a depth count, so nested
 * elements use no call stack. The steps share one moving pointer, input, and three flags:
 * outOfData once the text has run out, errorOccurred for an error, and abort for a stop that
 * outranks both. The sink is called before the outcome is known, so what it has built counts only
 * when the outcome is parsed.
 */
#include "settings/XmlGrammar.h"

// Each step mirrors juce_XmlDocument.cpp (JUCE 7.0.5) with the same character
// operations, so that what is accepted, and the tree that results, are JUCE's.
namespace
{
    using XmlGrammar::Chars;
    using XmlGrammar::Outcome;

    // Codes below 160 are looked up as one bit each: c >> 5 picks the word and c & 31 the bit, so
    // 'A' (65) is bit 1 of word 2. Higher codes go to the character test. Word 0 is zero, so the
    // closing zero of a text is never a name character, and that is what stops findEndOfToken
    // there.
    bool isIdentifierChar (juce::juce_wchar c) noexcept
    {
        static const juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

        return ((int) c < (int) juce::numElementsInArray (legalChars) * 32)
                   ? ((legalChars[c >> 5] & (juce::uint32) (1 << (c & 31))) != 0)
                   : (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.');
    }

    // Returns p itself when no name character stands there; callers compare the two to learn that
    // a name is missing.
    Chars findEndOfToken (Chars p) noexcept
    {
        while (isIdentifierChar (*p))
            ++p;
        return p;
    }

    // JUCE's stepping over UTF-8 holds only for UTF-8 in its shortest form. It steps
    // forward over a character by the length its first byte announces, without looking
    // at the bytes it skips, and back over every continuation byte (10xxxxxx) before it:
    // a lead byte without all its continuation bytes (the last one perhaps just before
    // the closing zero) carries its parser, and ours, past the end of the text, and a
    // continuation byte of no sequence takes a step back to before the character before
    // it. And it writes a name by the length of its characters' shortest form, so an
    // overlong one (0xC1 0x85 for 'E') comes out cut. Accepted: ASCII, and each lead byte
    // followed by as many continuation bytes as a step skips (up to three, by JUCE's
    // rule) that make a character no shorter form holds.
    bool isShortestFormUtf8 (const char* text) noexcept
    {
        for (auto* p = reinterpret_cast<const unsigned char*> (text); *p != 0; ++p)
        {
            if (*p < 0x80)
                continue;
            if ((*p & 0xC0) == 0x80)
                return false;
            const int continuationBytes = (*p & 0x20) == 0 ? 1 : (*p & 0x10) == 0 ? 2 : 3;
            // The shift keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for
            // one, two or three continuation bytes.
            uint32_t character = *p & (0x3Fu >> continuationBytes);
            for (int i = 0; i < continuationBytes; ++i)
            {
                // The closing zero is not a continuation byte either, so a sequence cut off by the
                // end of the text is refused here before the scan can pass it.
                if ((*++p & 0xC0) != 0x80)
                    return false;
                character = (character << 6) | (*p & 0x3Fu);
            }
            const uint32_t shortestFrom[] = { 0, 0x80, 0x800, 0x10000 };
            // For 0xC1 0x85 the lead gives 1 and the next byte 5, so character is 1 * 64 + 5 = 69,
            // below the 0x80 where two-byte forms start, and the text is refused. 0xC3 0xA9 gives
            // 3 * 64 + 41 = 233 and passes.
            if (character < shortestFrom[continuationBytes])
                return false;
        }
        return true;
    }

    // The sink gets an element's name first, then its attributes, then childrenBegin, the content
    // and childrenEnd; an element closed by "/>" gets neither of the last pair. After an abort,
    // elements still open may get no childrenEnd.
    class Reader
    {
    public:
        Reader (Chars text, XmlGrammar::Sink* s) : input (text), sink (s) {}

        Outcome run()
        {
            // This must come first: every later step moves input forward and back by whole
            // characters, which stays inside the text only once the bytes have passed this check.
            if (! isShortestFormUtf8 (input.getAddress()))
                return Outcome::malformed;
            if (input.isEmpty() || ! parseHeader() || ! parseDTD())
                return Outcome::refused;

            const auto top = readNextElement();
            if (top == Step::opened)
                readChildrenOfAll();

            if (abort != Outcome::parsed)
                return abort;
            // Reading ends with the root element, so whatever follows it is not looked at.
            // outOfData alone does not refuse a document; the step that runs out has to record an
            // error as well.
            if (errorOccurred || top == Step::none)
                return Outcome::refused;
            return Outcome::parsed;
        }

    private:
        enum class Step { none, element, opened };   // readNextElement: null, a node, a node whose children come next
        enum class Loop { next, end, opened };       // one pass of readChildElements

        Chars input;
        XmlGrammar::Sink* sink;
        // outOfData is never cleared once set, so each later step that tests it stops too.
        bool outOfData = false, errorOccurred = false, hasDTD = false;
        Outcome abort = Outcome::parsed;

        // This assigns, it does not accumulate: a later call with true clears an error recorded
        // earlier, so the last call decides.
        void setLastError (bool carryOn) { errorOccurred = ! carryOn; }

        // JUCE searches again from each place a search failed, which makes a text of
        // many unterminated comments or entities quadratic; a search that failed from
        // some place fails from every later one, so it is made once.
        struct Search
        {
            // The remembered place is valid for one target only, which is why each kind of search
            // has its own Search object.
            const char* failedFrom = nullptr;

            template <typename Target>
            int from (Chars p, Target target)
            {
                if (failedFrom != nullptr && p.getAddress() >= failedFrom)
                    return -1;
                // The index counts characters, not bytes, and callers add it to input, which also
                // moves by characters.
                const auto i = p.indexOf (target);
                if (i < 0)
                    failedFrom = p.getAddress();
                return i;
            }
        };
        Search commentEnd, instructionEnd, tagEnd, entityEnd;

        juce::juce_wchar readNextChar() noexcept
        {
            auto c = input.getAndAdvance();
            if (c == 0)
            {
                outOfData = true;
                // The read stepped past the closing zero; going back keeps input on it, so that
                // further reads return zero again instead of leaving the text.
                --input;
            }
            return c;
        }

        bool parseHeader()
        {
            skipNextWhiteSpace();

            if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
            {
                auto headerEnd = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));
                if (headerEnd.isEmpty())
                    return false;
                input = headerEnd + 2;
                skipNextWhiteSpace();
            }
            return true;
        }

        bool parseDTD()
        {
            if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
            {
                input += 9;
                auto dtdStart = input;

                // n counts open angle brackets, starting with the one of the DOCTYPE itself. With
                // one ENTITY declaration inside, it goes 1, 2, 1, 0, so the '>' of the declaration
                // does not end the DTD.
                for (int n = 1; n > 0;)
                {
                    auto c = readNextChar();
                    if (outOfData)
                        return false;
                    if (c == '<')
                        ++n;
                    else if (c == '>')
                        --n;
                }
                // input - 1 leaves out the final '>'. Anything but whitespace counts, even a bare
                // root name, and makes readEntity stop at entities other than the built-in and
                // numeric ones.
                hasDTD = juce::String (dtdStart, input - 1).trim().isNotEmpty();
            }
            return true;
        }

        // Skips comments and processing instructions along with whitespace, in any mixture, and
        // leaves input on the first character that is none of these. When the text ends, or one of
        // them is unterminated, it only sets outOfData; whether that is an error is left to the
        // caller.
        void skipNextWhiteSpace()
        {
            for (;;)
            {
                input.incrementToEndOfWhitespace();

                if (input.isEmpty())
                {
                    outOfData = true;
                    break;
                }

                if (*input == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        input += 4;
                        auto closeComment = commentEnd.from (input, juce::CharPointer_ASCII ("-->"));
                        if (closeComment < 0)
                        {
                            outOfData = true;
                            break;
                        }
                        input += closeComment + 3;
                        continue;
                    }

                    if (input[1] == '?')
                    {
                        input += 2;
                        auto closeBracket = instructionEnd.from (input, juce::CharPointer_ASCII ("?>"));
                        if (closeBracket < 0)
                        {
                            outOfData = true;
                            break;
                        }
                        input += closeBracket + 2;
                        continue;
                    }
                }
                break;
            }
        }

        // The value is the raw text unless an entity occurs; then it is built as JUCE builds it.
        void readQuotedString (Chars nameStart, Chars nameEnd)
        {
            auto quote = readNextChar();
            const auto valueStart = input;
            bool decoding = false;
            juce::String result;

            // Without an entity the sink gets two pointers into the text and a null result. With
            // one it gets the address of result, a local that is gone when this method returns.
            const auto finish = [&] (Chars rawEnd)
            {
                if (sink != nullptr)
                    sink->attribute (nameStart, nameEnd, valueStart, rawEnd, decoding ? &result : nullptr);
            };

            while (! outOfData)
            {
                auto c = readNextChar();

                if (c == quote)
                {
                    finish (input - 1);
                    return;
                }

                --input;

                if (c == '&')
                {
                    if (! decoding)
                    {
                        decoding = true;
                        // The characters before the first entity were only passed over until now,
                        // so they are copied here. For "x&amp;y" result starts as "x", readEntity
                        // adds "&", and the run up to the quote adds "y".
                        result = juce::String (valueStart, input);
                    }
                    readEntity (result);
                    if (abort != Outcome::parsed)
                        return;
                }
                else
                {
                    auto start = input;

                    for (;;)
                    {
                        auto character = *input;

                        if (character == quote)
                        {
                            if (decoding)
                                result.appendCharPointer (start, input);
                            finish (input);
                            ++input;
                            return;
                        }

                        if (character == '&')
                        {
                            if (decoding)
                                result.appendCharPointer (start, input);
                            break;
                        }

                        if (character == 0)
                        {
                            setLastError (false);
                            outOfData = true;
                            break;
                        }

                        ++input;
                    }
                }
            }
            finish (decoding ? input : valueStart);   // unterminated: JUCE keeps what it had appended
        }

        // Reads one start tag with its attributes but none of its content. none means that no
        // element was started, with or without an error; opened means that input stands just
        // behind the '>' and the content has to be read next.
        Step readNextElement()
        {
            skipNextWhiteSpace();

            if (outOfData)
                return Step::none;

            if (*input != '<')
                return Step::none;

            ++input;
            auto endOfToken = findEndOfToken (input);

            if (endOfToken == input)
            {
                // no tag name - but allow for a gap after the '<' before giving an error
                skipNextWhiteSpace();
                endOfToken = findEndOfToken (input);

                if (endOfToken == input)
                {
                    setLastError (false);
                    return Step::none;
                }
            }

            if (sink != nullptr)
                sink->element (input, endOfToken);
            input = endOfToken;

            for (;;)
            {
                skipNextWhiteSpace();
                auto c = *input;

                if (c == '/' && input[1] == '>')
                {
                    input += 2;
                    return Step::element;
                }

                if (c == '>')
                {
                    ++input;
                    if (sink != nullptr)
                        sink->childrenBegin();
                    return Step::opened;
                }

                if (isIdentifierChar (c))
                {
                    auto attNameEnd = findEndOfToken (input);

                    if (attNameEnd != input)
                    {
                        auto attNameStart = input;
                        input = attNameEnd;
                        skipNextWhiteSpace();

                        if (readNextChar() == '=')
                        {
                            skipNextWhiteSpace();
                            auto nextChar = *input;

                            if (nextChar == '"' || nextChar == '\'')
                            {
                                readQuotedString (attNameStart, attNameEnd);
                                if (abort != Outcome::parsed)
                                    return Step::element;
                                continue;
                            }
                        }
                        else
                        {
                            setLastError (false);
                            return Step::element;
                        }
                    }
                }
                else
                {
                    // A tag cut off by the end of the text records no error here. For a child, the
                    // next pass over its parent does so because outOfData is set; a root cut off
                    // like "<a" is accepted as an element.
                    if (! outOfData)
                        setLastError (false);
                }

                // An attribute value without quotes also ends up here: the element ends without an
                // error or children, and input stays on the value's first character.
                return Step::element;
            }
        }

        // readChildElements for every open element, with a count in place of the stack.
        void readChildrenOfAll()
        {
            // The root is already open, so the count starts at 1. Only elements with a separate
            // end tag raise it; one closed by "/>" comes back as Loop::next.
            int depth = 1;

            while (depth > 0 && abort == Outcome::parsed)
            {
                switch (readChildElementsOnce())
                {
                    case Loop::next:
                        break;
                    case Loop::end:
                        if (sink != nullptr)
                            sink->childrenEnd();
                        --depth;
                        break;
                    case Loop::opened:
                        // The count is tested before any content of the new element is read, so
                        // exactly maxDepth open elements are still accepted.
                        if (++depth > XmlGrammar::maxDepth)
                            abort = Outcome::tooDeep;
                        break;
                }
            }
        }

        // Handles one item of the innermost open element: an end tag, a CDATA section, a child's
        // start tag or a stretch of text. The place before the whitespace is kept because that
        // whitespace belongs to the text if text follows.
        Loop readChildElementsOnce()
        {
            auto preWhitespaceInput = input;
            skipNextWhiteSpace();

            if (outOfData)
            {
                setLastError (false);
                return Loop::end;
            }

            if (*input == '<')
            {
                auto c1 = input[1];

                if (c1 == '/')
                {
                    // our close tag..
                    auto closeTag = tagEnd.from (input, (juce::juce_wchar) '>');
                    // The name in the end tag is not compared with the open element's. Without a
                    // '>', input stays on "</", so each parent in turn ends at this same place.
                    if (closeTag >= 0)
                        input += closeTag + 1;
                    return Loop::end;
                }

                if (c1 == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    input += 9;
                    auto inputStart = input;

                    for (;;)
                    {
                        auto c0 = *input;

                        if (c0 == 0)
                        {
                            setLastError (false);
                            outOfData = true;
                            break;
                        }

                        if (c0 == ']' && input[1] == ']' && input[2] == '>')
                        {
                            // CDATA goes to the sink as it stands, with entities and line ends
                            // untouched, and even when it is empty or blank, unlike the ordinary
                            // text below.
                            if (sink != nullptr)
                                sink->text (juce::String (inputStart, input));
                            input += 3;
                            break;
                        }

                        ++input;
                    }
                    return Loop::next;
                }

                switch (readNextElement())
                {
                    case Step::none:    return Loop::end;
                    case Step::element: return Loop::next;
                    case Step::opened:  return Loop::opened;
                }
                return Loop::end;
            }

            // must be a character block
            input = preWhitespaceInput; // roll back to include the leading whitespace
            juce::MemoryOutputStream textElementContent;
            bool contentShouldBeUsed = false;   // empty text elements are ignored

            for (;;)
            {
                auto c = *input;

                if (c == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        input += 4;
                        auto closeComment = commentEnd.from (input, juce::CharPointer_ASCII ("-->"));

                        if (closeComment < 0)
                        {
                            setLastError (false);
                            outOfData = true;
                            return Loop::end;
                        }

                        // The text goes on in the same buffer, so "ab", a comment and "cd" reach
                        // the sink as the single text "abcd".
                        input += closeComment + 3;
                        continue;
                    }

                    break;
                }

                if (c == 0)
                {
                    setLastError (false);
                    outOfData = true;
                    return Loop::end;
                }

                if (c == '&')
                {
                    juce::String entity;
                    readEntity (entity);
                    if (abort != Outcome::parsed)
                        return Loop::end;

                    // A lone "<" from "&lt;" or "&#60;" is ordinary text. A longer one can come
                    // from an unknown entity, as "&<b>;" yields "<b>".
                    if (entity.startsWithChar ('<') && entity[1] != 0)
                    {
                        // JUCE parses such an entity's text as elements, recursively.
                        abort = Outcome::unsupported;
                        return Loop::end;
                    }

                    textElementContent << entity;
                    contentShouldBeUsed = contentShouldBeUsed || entity.containsNonWhitespaceChars();
                }
                else
                {
                    for (;; ++input)
                    {
                        auto nextChar = *input;

                        if (nextChar == '\r')
                        {
                            nextChar = '\n';

                            // Skipping the '\r' of a pair lets the '\n' after it be added alone,
                            // so "\r\n" and a single '\r' both become one '\n'. Attribute values
                            // keep their line ends.
                            if (input[1] == '\n')
                                continue;
                        }

                        if (nextChar == '<' || nextChar == '&')
                            break;

                        if (nextChar == 0)
                        {
                            setLastError (false);
                            outOfData = true;
                            return Loop::end;
                        }

                        textElementContent.appendUTF8Char (nextChar);
                        // One character that is not whitespace keeps the whole block, including
                        // the whitespace around it.
                        contentShouldBeUsed = contentShouldBeUsed || ! juce::CharacterFunctions::isWhitespace (nextChar);
                    }
                }
            }

            // Nothing read: JUCE would come back to this same place for ever (text
            // after a processing instruction).
            if (input == preWhitespaceInput)
            {
                // With "<?p?>x" the skip at the top reaches x, the rollback returns to "<?", and
                // the loop above stops at once on the '<', so input has not moved.
                abort = Outcome::unsupported;
                return Loop::end;
            }

            if (contentShouldBeUsed && sink != nullptr)
                sink->text (textElementContent.toUTF8());
            return Loop::next;
        }

        // Appends the decoded text to result and leaves input behind the entity. The built-in
        // names are matched ignoring case and before the DTD test, so they work in documents with
        // a DTD too.
        void readEntity (juce::String& result)
        {
            // skip over the ampersand
            ++input;

            if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("amp;"), 4) == 0)
            {
                input += 4;
                result += '&';
            }
            else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("quot;"), 5) == 0)
            {
                input += 5;
                result += '"';
            }
            else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("apos;"), 5) == 0)
            {
                input += 5;
                result += '\'';
            }
            else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("lt;"), 3) == 0)
            {
                input += 3;
                result += '<';
            }
            else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("gt;"), 3) == 0)
            {
                input += 3;
                result += '>';
            }
            else if (*input == '#')
            {
                int64_t charCode = 0;
                ++input;

                if (*input == 'x' || *input == 'X')
                {
                    ++input;
                    int numChars = 0;

                    while (input[0] != ';')
                    {
                        auto hexValue = juce::CharacterFunctions::getHexDigitValue (input[0]);

                        // At most eight digits are taken, four bits each: "41" gives 4, then 0x41,
                        // which is 'A'. A character that is no hex digit, or a ninth digit, ends
                        // the number without refusing the document and is itself stepped over
                        // below.
                        if (hexValue < 0 || ++numChars > 8)
                        {
                            setLastError (true);
                            break;
                        }

                        charCode = (charCode << 4) | hexValue;
                        ++input;
                    }

                    // JUCE steps over whatever ended the digits, the closing zero too.
                    if (input.isEmpty())
                    {
                        // The step below would otherwise move input past the closing zero, and all
                        // later reads would lie outside the text.
                        abort = Outcome::malformed;
                        return;
                    }
                    ++input;
                }
                else if (input[0] >= '0' && input[0] <= '9')
                {
                    int numChars = 0;

                    for (;;)
                    {
                        const auto firstChar = input[0];

                        if (firstChar == 0)
                        {
                            setLastError (true);
                            return;
                        }

                        if (firstChar == ';')
                            break;

                        // Twelve characters at most keep charCode within 64 bits; the thirteenth
                        // ends the number and is stepped over in place of the ';'.
                        if (++numChars > 12)
                        {
                            setLastError (true);
                            break;
                        }

                        charCode = charCode * 10 + ((int) firstChar - '0');
                        ++input;
                    }

                    ++input;
                }
                else
                {
                    setLastError (true);
                    // Only the ampersand has been consumed, so the '#' and what follows are read
                    // as ordinary characters and "&#z" stays "&#z".
                    result += '&';
                    return;
                }

                result << (juce::juce_wchar) charCode;
            }
            else
            {
                auto entityNameStart = input;
                auto closingSemiColon = entityEnd.from (input, (juce::juce_wchar) ';');

                if (closingSemiColon < 0)
                {
                    // The ampersand is kept as text and input stays just behind it. In element
                    // text, the next pass over the element finds outOfData set and records the
                    // error.
                    outOfData = true;
                    result += '&';
                }
                else
                {
                    input += closingSemiColon + 1;

                    // Entities of a DTD: JUCE may read other files and recurse without bound.
                    if (hasDTD)
                    {
                        abort = Outcome::unsupported;
                        return;
                    }

                    // An unknown entity stands for its own name.
                    setLastError (true);
                    // "&nbsp;" therefore becomes "nbsp", without the ampersand and semicolon.
                    result += juce::String (entityNameStart, (size_t) closingSemiColon);
                }
            }
        }
    };
}

// A null sink gives the same outcome without building anything, which suits callers that only want
// to know whether a text may be parsed.
XmlGrammar::Outcome XmlGrammar::read (Chars text, Sink* sink)
{
    return Reader (text, sink).run();
}
