/*
 * Builds a tree from the calls XmlGrammar::read makes while parsing, lets it be edited, and writes
 * it out as text. Nodes and attributes lie in two flat vectors and are linked by index: a node's
 * attributes are one unbroken run, its children a chain through next. openElements holds the
 * elements whose children are being read, and addNode() hangs a new node under the last of them.
 * Names and undecoded attribute values point into the parsed text, other strings into ownedTexts.
 * Writing starts at node 0 and descends recursively.
 */
#include "settings/CompactXmlTree.h"

#include <cstring>

namespace
{
    using Chars = XmlGrammar::Chars;

    // The characters XmlElement writes as they are (juce_XmlElement.cpp).
    struct LegalCharacters
    {
        // Indexed by character code, so anything from 128 up must be ruled out before the lookup.
        bool legal[128];

        constexpr LegalCharacters() : legal()
        {
            for (int c = 0; c < 128; ++c)
                legal[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                        || c == ' ' || c == '.'  || c == ',' || c == ';' || c == ':' || c == '-' || c == '('
                        || c == ')' || c == '_' || c == '+'  || c == '=' || c == '?' || c == '!' || c == '$'
                        || c == '#' || c == '@' || c == '['  || c == ']' || c == '/' || c == '|' || c == '*'
                        || c == '%' || c == '~' || c == '{'  || c == '}' || c == '\'' || c == '\\';
        }
    };
    constexpr LegalCharacters legalCharacters;

    // Characters without a named entity become decimal references: "^" is not in the table and is
    // written as "&#94;". changeNewLines is true for attribute values, where an XML reader would
    // turn a bare line break into a space, and false for text, which keeps its line breaks.
    void escapeIllegalXmlChars (std::string& out, const CompactXmlTree::Text& text, bool changeNewLines)
    {
        auto p = Chars (text.start);
        const auto* end = text.end;

        while (p.getAddress() < end)
        {
            // Runs of plain characters go in one piece.
            const auto* run = p.getAddress();
            auto* q = run;
            while (q < end && (unsigned char) *q < 128 && legalCharacters.legal[(unsigned char) *q])
                ++q;
            if (q != run)
            {
                out.append (run, (size_t) (q - run));
                p = Chars (q);
                continue;
            }

            const auto character = (juce::uint32) p.getAndAdvance();
            // A zero character ends the text, even before its end pointer.
            if (character == 0)
                break;
            // A plain character in more than one byte: a character reference beyond
            // U+10FFFF is kept by juce::String in four bytes that read back as another
            // character, which XmlElement writes as it is.
            if (character < 128 && legalCharacters.legal[character])
            {
                out += (char) character;
                continue;
            }

            switch (character)
            {
                case '&':   out += "&amp;"; break;
                case '"':   out += "&quot;"; break;
                case '>':   out += "&gt;"; break;
                case '<':   out += "&lt;"; break;

                case '\n':
                case '\r':
                    if (! changeNewLines)
                    {
                        out += (char) character;
                        break;
                    }
                    [[fallthrough]];
                default:
                    out += "&#";
                    out += std::to_string ((int) character);
                    out += ';';
                    break;
            }
        }
    }

    // Characters as String::length() counts them.
    size_t lengthInCharacters (const CompactXmlTree::Text& text)
    {
        // Counts a lead byte and skips its continuation bytes, so the two bytes C3 A9 count as one
        // character.
        size_t count = 0;
        for (auto* d = text.start; d < text.end; ++count)
        {
            const auto n = (unsigned char) *d++;
            if ((n & 0x80) != 0)
                while (d < text.end && (*d & 0xc0) == 0x80)
                    ++d;
        }
        return count;
    }

    const char* const newLine = "\r\n";
    constexpr int lineWrapLength = 60;
}

bool CompactXmlTree::Text::equals (const char* ascii) const noexcept
{
    const auto length = std::strlen (ascii);
    return size() == length && std::memcmp (start, ascii, length) == 0;
}

CompactXmlTree::Text CompactXmlTree::own (const juce::String& s)
{
    // The range points into the kept copy, so it holds until ownedTexts is cleared.
    ownedTexts.push_back (s);
    const auto* bytes = ownedTexts.back().toRawUTF8();
    return { bytes, bytes + std::strlen (bytes) };
}

int CompactXmlTree::addNode (const Node& node)
{
    const auto index = (int) nodes.size();
    nodes.push_back (node);
    if (! openElements.empty())
    {
        // Looked up only after the push_back above, which may move the nodes. With no open element
        // the node gets no parent, as for the root.
        auto& parent = nodes[(size_t) openElements.back()];
        if (parent.lastChild == none)
            parent.firstChild = index;
        else
            nodes[(size_t) parent.lastChild].next = index;
        parent.lastChild = index;
    }
    return index;
}

XmlGrammar::Outcome CompactXmlTree::parse (Chars text)
{
    // The tree must be empty beforehand: nothing is cleared before reading, and the root is taken
    // to be node 0.
    const auto outcome = XmlGrammar::read (text, this);
    openElements.clear();
    if (outcome != XmlGrammar::Outcome::parsed)
    {
        // A failed read can leave part of a tree behind; clearing it makes hasRoot() false.
        nodes.clear();
        attributes.clear();
        ownedTexts.clear();
    }
    return outcome;
}

void CompactXmlTree::element (Chars nameStart, Chars nameEnd)
{
    Node node;
    node.name = { nameStart.getAddress(), nameEnd.getAddress() };
    // The run starts at the present end of the vector, so an element's attributes must all arrive
    // before the next element's.
    node.firstAttribute = (uint32_t) attributes.size();
    addNode (node);
}

void CompactXmlTree::attribute (Chars nameStart, Chars nameEnd, Chars rawStart, Chars rawEnd, const juce::String* decoded)
{
    const Text value = decoded != nullptr ? own (*decoded) : Text { rawStart.getAddress(), rawEnd.getAddress() };
    attributes.push_back ({ { nameStart.getAddress(), nameEnd.getAddress() }, value });
    // An attribute belongs to the newest node, so it has to come before any child is added.
    ++nodes.back().numAttributes;
}

void CompactXmlTree::childrenBegin()
{
    // The newest node is the element being opened, so this call must precede its first child.
    openElements.push_back ((int) nodes.size() - 1);
}

void CompactXmlTree::childrenEnd()
{
    openElements.pop_back();
}

void CompactXmlTree::text (const juce::String& content)
{
    Node node;
    // The name stays null, which is what marks a text node.
    node.text = own (content);
    addNode (node);
}

void CompactXmlTree::makeRoot (const juce::String& name)
{
    nodes.clear();
    attributes.clear();
    Node node;
    node.name = own (name);
    nodes.push_back (node);
}

const CompactXmlTree::Text* CompactXmlTree::findAttribute (int node, const char* name) const noexcept
{
    const auto& n = nodes[(size_t) node];
    for (auto i = n.firstAttribute; i < n.firstAttribute + n.numAttributes; ++i)
        if (attributes[i].name.equals (name))
            return &attributes[i].value;
    // A pointer returned above goes stale when attributes grows, as it does in appendElement().
    return nullptr;
}

int CompactXmlTree::appendElement (int parent, const juce::String& name,
                                   std::initializer_list<std::pair<const char*, juce::String>> newAttributes)
{
    Node node;
    node.name = own (name);
    node.firstAttribute = (uint32_t) attributes.size();
    for (auto& [attributeName, value] : newAttributes)
    {
        // The value is copied but the name is not: its characters must outlive the tree, as a
        // string literal's do.
        attributes.push_back ({ { attributeName, attributeName + std::strlen (attributeName) }, own (value) });
        ++node.numAttributes;
    }
    // Borrows the parser's stack, with parent as the only open element, so that addNode() links
    // the new node as its last child.
    openElements.assign (1, parent);
    const auto index = addNode (node);
    openElements.clear();
    return index;
}

void CompactXmlTree::removeChild (int parent, int child)
{
    auto& p = nodes[(size_t) parent];
    int previous = none;
    // The chain runs one way, so the walk remembers the previous sibling for relinking. A child
    // that is not found changes nothing.
    for (auto at = p.firstChild; at != none; previous = at, at = nodes[(size_t) at].next)
    {
        if (at != child)
            continue;
        const auto next = nodes[(size_t) at].next;
        if (previous == none)
            p.firstChild = next;
        else
            nodes[(size_t) previous].next = next;
        // Otherwise the next appended child would be linked behind the removed node and be lost
        // from the document.
        if (p.lastChild == child)
            p.lastChild = previous;
        nodes[(size_t) at].next = none;
        return;
    }
}

// XmlElement::writeElementAsText, step for step.
void CompactXmlTree::writeElement (std::string& out, int index, int indentationLevel) const
{
    const auto& node = nodes[(size_t) index];

    if (indentationLevel >= 0)
        out.append ((size_t) indentationLevel, ' ');

    if (node.name.start == nullptr)
    {
        escapeIllegalXmlChars (out, node.text, false);
        return;
    }

    out += '<';
    out.append (node.name.start, node.name.size());

    // Lines wrapped attributes up with the first: for "item" at level 2 this is 2 + 4 + 1 = 7
    // spaces, and the space before each attribute puts its name after 8.
    const auto attIndent = (size_t) indentationLevel + lengthInCharacters (node.name) + 1;
    size_t lineLen = 0;

    for (auto i = node.firstAttribute; i < node.firstAttribute + node.numAttributes; ++i)
    {
        // Checked before an attribute is written, so a line may run past the limit: after
        // attributes of 40 and 25 bytes, 65 in all, the third starts a new line.
        if (lineLen > (size_t) lineWrapLength && indentationLevel >= 0)
        {
            out += newLine;
            out.append (attIndent, ' ');
            lineLen = 0;
        }

        const auto startPos = out.size();
        out += ' ';
        out.append (attributes[i].name.start, attributes[i].name.size());
        out += "=\"";
        escapeIllegalXmlChars (out, attributes[i].value, true);
        out += '"';
        lineLen += out.size() - startPos;
    }

    if (node.firstChild != none)
    {
        out += '>';
        bool lastWasTextNode = false;

        for (auto child = node.firstChild; child != none; child = nodes[(size_t) child].next)
        {
            if (nodes[(size_t) child].name.start == nullptr)
            {
                escapeIllegalXmlChars (out, nodes[(size_t) child].text, false);
                lastWasTextNode = true;
            }
            else
            {
                // A line break or indentation next to text would become part of the content, so an
                // element after text follows directly and is written at level 0.
                if (indentationLevel >= 0 && ! lastWasTextNode)
                    out += newLine;

                writeElement (out, child, lastWasTextNode ? 0 : (indentationLevel + (indentationLevel >= 0 ? 2 : 0)));
                lastWasTextNode = false;
            }
        }

        if (indentationLevel >= 0 && ! lastWasTextNode)
        {
            out += newLine;
            out.append ((size_t) indentationLevel, ' ');
        }

        out += "</";
        out.append (node.name.start, node.name.size());
        out += '>';
    }
    else
    {
        out += "/>";
    }
}

std::string CompactXmlTree::writeDocument() const
{
    std::string out;
    // Only a guess to save reallocations; escaping can make the text longer, and the string then
    // grows.
    size_t estimate = 64;
    for (auto& a : attributes)
        estimate += a.value.size() + 16;
    out.reserve (estimate + nodes.size() * 56);

    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    out += newLine;
    out += newLine;
    // Without a root only the declaration and the line breaks are written.
    if (hasRoot())
        writeElement (out, 0, 0);
    out += newLine;
    return out;
}
