// An XML document read from a file or a fetched body into a CompactXmlTree, with the
// text the tree points into. Parsed as the program parses every XML it reads: the
// definitions file, the update's documents, the custom-definition backups.
#pragma once

#include "settings/CompactXmlTree.h"
#include <juce_core/juce_core.h>

class XmlDocumentTree
{
public:
    XmlDocumentTree() = default;

    // False, and an empty tree, for a body that is not a well-formed document.
    bool parse (juce::MemoryBlock body);
    bool load (const juce::File& file);

    const CompactXmlTree& tree() const noexcept { return xml; }
    // For a document that grows in memory (elements appended) before it is written.
    CompactXmlTree& tree() noexcept { return xml; }

    // The root's child elements in document order (text between them is skipped).
    template <typename Visit>
    void forEachChildElement (Visit&& visit) const
    {
        if (! xml.hasRoot())
            return;
        for (auto child = xml.firstChild (xml.root()); child != CompactXmlTree::none; child = xml.nextSibling (child))
            if (! xml.isTextNode (child))
                visit (child);
    }

    // The attribute's text, empty when it is missing.
    juce::String attribute (int node, const char* name) const;
    juce::String nameOf (int node) const { return xml.nameOf (node).toString(); }

private:
    bool parseHeld (const char* text);

    juce::MemoryBlock bytes;
    juce::String converted;
    CompactXmlTree xml;

    JUCE_DECLARE_NON_COPYABLE (XmlDocumentTree)
};
