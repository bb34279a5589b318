/*
 * Puts the text into bytes or converted, which must live as long as the tree, and lets parseHeld
 * build xml from it.
 */
#include "settings/XmlDocumentTree.h"
#include "settings/XmlFile.h"

bool XmlDocumentTree::parse (juce::MemoryBlock body)
{
    bytes = std::move (body);
    converted.clear();
    return parseHeld (XmlFile::textOf (bytes, converted));
}

bool XmlDocumentTree::load (const juce::File& file)
{
    converted.clear();
    return parseHeld (XmlFile::loadText (file, bytes, converted));
}

bool XmlDocumentTree::parseHeld (const char* text)
{
    xml = CompactXmlTree();
    if (text == nullptr || xml.parse (juce::CharPointer_UTF8 (text)) != XmlGrammar::Outcome::parsed)
    {
        // A parse that stops midway may leave nodes behind; replacing the tree keeps callers from
        // seeing a partial document.
        xml = CompactXmlTree();
        return false;
    }
    return xml.hasRoot();
}

juce::String XmlDocumentTree::attribute (int node, const char* name) const
{
    const auto* value = xml.findAttribute (node, name);
    return value != nullptr ? value->toString() : juce::String();
}
