#include "OutsideInputChecks.h"
#include "settings/BytesSource.h"
#include "settings/CompactXmlTree.h"

#include <juce_core/juce_core.h>

std::string OutsideInputChecks::xmlFront (const uint8_t* data, size_t size)
{
    // Both see no document in 2 bytes or fewer. A UTF-16 file (by its byte-order mark)
    // both read as the string JUCE converts it to, as XmlFile::textOf does; any other
    // both read as its bytes (a UTF-8 byte-order mark skipped), up to the first zero.
    if (size <= 2)
        return {};
    std::string bytes (reinterpret_cast<const char*> (data), size);
    juce::String converted;
    const char* text = bytes.c_str();
    if (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (text) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (text))
    {
        converted = juce::String::createStringFromData (text, (int) size + 1);   // with the zero added
        text = converted.toRawUTF8();
    }
    else if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
    }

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

    // JUCE's parser over the bytes as XmlFile::read hands them to it, parsed in place.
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
