#include "OutsideInputChecks.h"
#include "settings/CompactXmlTree.h"

#include <juce_core/juce_core.h>

namespace
{
    // JUCE's parser over the file's bytes, as XmlFile::read hands them to it: it then
    // parses them in place, as ours does.
    class BytesSource : public juce::InputSource
    {
    public:
        BytesSource (const void* d, size_t n) : data (d), size (n) {}
        juce::InputStream* createInputStream() override { return new juce::MemoryInputStream (data, size, false); }
        juce::InputStream* createInputStreamFor (const juce::String&) override { return nullptr; }
        juce::int64 hashCode() const override { return (juce::int64) size; }

    private:
        const void* data;
        size_t size;
    };

    std::u32string decoded (const char* text)
    {
        std::u32string characters;
        for (auto p = juce::CharPointer_UTF8 (text); ! p.isEmpty();)
            characters += (char32_t) p.getAndAdvance();
        return characters;
    }

    // Whether the text is the one way of writing its characters, so no other bytes read alike.
    bool isShortestForm (const char* text)
    {
        std::string encoded;
        for (auto c : decoded (text))
        {
            if (c < 0x80)
                encoded += (char) c;
            else if (c < 0x800)
                encoded += { (char) (0xC0 | (c >> 6)), (char) (0x80 | (c & 0x3F)) };
            else if (c < 0x10000)
                encoded += { (char) (0xE0 | (c >> 12)), (char) (0x80 | ((c >> 6) & 0x3F)), (char) (0x80 | (c & 0x3F)) };
            else
                encoded += { (char) (0xF0 | (c >> 18)), (char) (0x80 | ((c >> 12) & 0x3F)),
                             (char) (0x80 | ((c >> 6) & 0x3F)), (char) (0x80 | (c & 0x3F)) };
        }
        return encoded == text;
    }
}

std::string OutsideInputChecks::xmlFront (const uint8_t* data, size_t size)
{
    // UTF-16 files are converted to UTF-8 before either reader sees them.
    if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF)))
        return {};

    // Both read the bytes as they are (a UTF-8 byte-order mark skipped), up to the
    // first zero byte; JUCE sees no document in 2 bytes or fewer.
    if (size <= 2)
        return {};
    std::string bytes (reinterpret_cast<const char*> (data), size);
    const char* text = bytes.c_str();
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
        text += 3;

    CompactXmlTree tree;
    const auto outcome = tree.parse (juce::CharPointer_UTF8 (text));
    // Where ours stops (too deep, an entity JUCE expands into markup or loops on, a
    // sequence it steps past the end of the text over), JUCE's parser would overflow
    // its stack, never return or read beyond the text: nothing to compare.
    if (outcome == XmlGrammar::Outcome::tooDeep || outcome == XmlGrammar::Outcome::unsupported
        || outcome == XmlGrammar::Outcome::malformed)
        return {};

    // What our measuring pass without a sink decides must be the same.
    if (XmlGrammar::read (juce::CharPointer_UTF8 (text), nullptr) != outcome)
        return "the reader decides differently with and without a sink";

    juce::XmlDocument document (juce::String {});
    document.setInputSource (new BytesSource (data, size));
    const auto element = document.getDocumentElement();
    const bool ours = outcome == XmlGrammar::Outcome::parsed;
    if (ours != (element != nullptr))
        return ours ? "ours accepts a document JUCE refuses" : "ours refuses a document JUCE accepts";
    if (! ours)
        return {};

    juce::XmlElement::TextFormat format;
    format.dtd = {};
    format.customEncoding = "UTF-8";
    juce::MemoryOutputStream juceText;
    element->writeTo (juceText, format);
    const std::string theirs (static_cast<const char*> (juceText.getData()), juceText.getDataSize());
    const auto written = tree.writeDocument();

    if (written == theirs)
        return {};
    // A name written in bytes that read like other bytes (not UTF-8, or an overlong form):
    // ours writes the file's own bytes, while JUCE's pool of names hands back whichever
    // spelling that reads alike it met first in the process (its comparison decodes: byte
    // 0xAE reads as '.'). The characters must agree.
    if (! isShortestForm (text) && decoded (written.c_str()) == decoded (theirs.c_str()))
        return {};
    return "written differently:\n--- ours\n" + written + "\n--- JUCE\n" + theirs;
}
