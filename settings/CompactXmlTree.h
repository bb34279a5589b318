// An XML document as JUCE's parser reads it, held as byte ranges of the file's own
// text instead of one XmlElement per element (whose tag names JUCE pools in a sorted
// array, a cost that grows with the square of the number of distinct names), and
// written back byte for byte as XmlElement::writeTo writes it with an empty DTD and
// the encoding "UTF-8".
#pragma once

#include "settings/XmlGrammar.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class CompactXmlTree : private XmlGrammar::Sink
{
public:
    // UTF-8 bytes, in the parsed text or in a string the tree keeps.
    struct Text
    {
        const char* start = nullptr;
        const char* end = nullptr;

        size_t size() const noexcept { return (size_t) (end - start); }
        bool equals (const char* ascii) const noexcept;
        juce::String toString() const { return juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (end)); }
    };

    static constexpr int none = -1;

    // Reads the zero-terminated text, which must outlive the tree; on any outcome but
    // parsed the tree is left empty.
    XmlGrammar::Outcome parse (XmlGrammar::Chars text);

    bool hasRoot() const noexcept { return ! nodes.empty(); }
    void makeRoot (const juce::String& name);
    int root() const noexcept { return nodes.empty() ? none : 0; }

    int firstChild (int node) const noexcept { return nodes[(size_t) node].firstChild; }
    int nextSibling (int node) const noexcept { return nodes[(size_t) node].next; }
    bool isTextNode (int node) const noexcept { return nodes[(size_t) node].name.start == nullptr; }
    const Text& nameOf (int node) const noexcept { return nodes[(size_t) node].name; }
    // The first attribute with exactly this name, as XmlElement::getStringAttribute finds it.
    const Text* findAttribute (int node, const char* name) const noexcept;

    // A new last child of parent with these attributes in this order.
    int appendElement (int parent, const juce::String& name,
                       std::initializer_list<std::pair<const char*, juce::String>> attributes);

    // Takes the child out of parent's children; its node stays allocated, unreachable.
    void removeChild (int parent, int child);

    // The whole document: the XML declaration, then the root with all its children.
    std::string writeDocument() const;

private:
    struct Node
    {
        Text name;   // none for a text node
        Text text;
        uint32_t firstAttribute = 0, numAttributes = 0;
        int firstChild = none, lastChild = none, next = none;
    };
    struct Attribute { Text name, value; };

    std::vector<Node> nodes;
    std::vector<Attribute> attributes;
    std::deque<juce::String> ownedTexts;   // deque: elements never move
    std::vector<int> openElements;         // while parsing

    Text own (const juce::String& s);
    int addNode (const Node& node);

    void element (XmlGrammar::Chars nameStart, XmlGrammar::Chars nameEnd) override;
    void attribute (XmlGrammar::Chars nameStart, XmlGrammar::Chars nameEnd, XmlGrammar::Chars rawStart,
                    XmlGrammar::Chars rawEnd, const juce::String* decoded) override;
    void childrenBegin() override;
    void childrenEnd() override;
    void text (const juce::String& text) override;

    void writeElement (std::string& out, int node, int indentationLevel) const;
};
