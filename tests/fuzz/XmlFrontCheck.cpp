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
    // Where ours stops (too deep, an entity JUCE expands into markup or loops on, text
    // it would step out of), JUCE's parser would overflow its stack, never return or
    // read beyond the text: nothing to compare.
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

    if (written != theirs)
        return "written differently:\n--- ours\n" + written + "\n--- JUCE\n" + theirs;
    return {};
}
