#include "settings/DefinitionDatabase.h"
#include "settings/CompactXmlTree.h"
#include "settings/XmlDocumentTree.h"
#include "settings/ConfigStore.h"
#include "settings/DefinitionIndex.h"
#include "settings/XmlFile.h"

DefinitionDatabase* DefinitionDatabase::instance = nullptr;

namespace
{
    // Characters JUCE's parser takes as part of an element name. A name with any
    // other character would be written into a file that no longer parses, and the
    // whole database would be lost at the next start.
    bool isStorableName (const juce::String& name)
    {
        if (name.isEmpty())
            return false;

        for (auto p = name.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            const bool ok = c < 128 ? (juce::CharacterFunctions::isLetterOrDigit (c)
                                         || c == '_' || c == '-' || c == ':' || c == '.')
                                    : (c >= 160 && juce::CharacterFunctions::isLetterOrDigit (c));
            if (! ok)
                return false;
        }
        return true;
    }
}

struct DefinitionDatabase::Impl
{
    explicit Impl (const juce::File& f) : file (f)
    {
        XmlFile::recoverInterruptedSave (file);   // a save interrupted in place is finished first
        if (! document.load (file))
        {
            // A missing or unreadable file still needs a document element to add to;
            // one that exists is copied aside before it is first written over.
            unreadableOnDisk = file.existsAsFile();
            tree.makeRoot ("definitions");
            return;
        }

        // Text between definitions is not one.
        document.forEachChildElement ([this] (int) { ++count; });
        index.reserve (count);
        definitions.reserve (count);
        document.forEachChildElement ([this] (int child) { addToIndex (child); });
        savedCount = index.size();
        seenOnDisk = stampOnDisk();
    }

    void addToIndex (int node)
    {
        const auto& name = tree.nameOf (node);
        const auto* md5 = tree.findAttribute (node, "md5");   // missing reads as empty
        index.add (name.start, name.size(), md5 != nullptr ? md5->start : "", md5 != nullptr ? md5->size() : 0);
        definitions.push_back (node);
    }

    // In memory only; false when the pair is known or the name cannot be stored.
    bool append (const juce::String& name, const juce::String& md5, const juce::String& risk, bool custom)
    {
        if (index.contains (name, md5) || ! isStorableName (name))
            return false;

        const auto node = tree.appendElement (tree.root(), name,
                                              { { "md5", md5 }, { "risk", risk }, { "custom", custom ? "true" : "false" } });
        addToIndex (node);
        return true;
    }

    bool write()
    {
        // What could not be read is kept before it is replaced; without that copy
        // the file stays as it is.
        if (unreadableOnDisk)
        {
            if (! XmlFile::keepUnreadableCopy (file))
                return false;
            unreadableOnDisk = false;
        }
        takeInWhatOthersSaved();
        const auto text = tree.writeDocument();
        if (! XmlFile::write (text.data(), text.size(), file))
            return false;
        savedCount = index.size();
        seenOnDisk = stampOnDisk();
        return true;
    }

    // Size and modification time: how this copy can tell that another one (another
    // user's session shares the file) has saved since it last read or wrote.
    std::pair<juce::int64, juce::int64> stampOnDisk() const
    {
        return { file.getSize(), file.getLastModificationTime().toMilliseconds() };
    }

    // The definitions another copy saved are added before this one writes the file
    // whole, so that its save does not take them out again.
    void takeInWhatOthersSaved()
    {
        if (! file.existsAsFile() || stampOnDisk() == seenOnDisk)
            return;
        XmlDocumentTree other;
        if (! other.load (file))
            return;
        other.forEachChildElement ([this, &other] (int child)
        {
            append (other.nameOf (child), other.attribute (child, "md5"), other.attribute (child, "risk"),
                    other.attribute (child, "custom").equalsIgnoreCase ("true"));
        });
        // Memory now holds all the file does: a removal made next is not undone by
        // reading the same file again before the write.
        seenOnDisk = stampOnDisk();
    }

    bool matches (int node, const juce::String& name, const juce::String& md5) const
    {
        const auto* nodeMd5 = tree.findAttribute (node, "md5");
        return tree.nameOf (node).toString().equalsIgnoreCase (name)
            && (nodeMd5 != nullptr ? nodeMd5->toString() : juce::String()).equalsIgnoreCase (md5);
    }

    bool isCustom (int node) const
    {
        const auto* custom = tree.findAttribute (node, "custom");
        return custom != nullptr && custom->toString().equalsIgnoreCase ("true");
    }

    // The pair's custom definitions, in document order.
    std::vector<size_t> customOf (const juce::String& name, const juce::String& md5) const
    {
        std::vector<size_t> found;
        if (! index.contains (name, md5))
            return found;
        for (size_t i = 0; i < definitions.size(); ++i)
            if (matches (definitions[i], name, md5) && isCustom (definitions[i]))
                found.push_back (i);
        return found;
    }

    // Takes definitions out of the tree (numbers in document order, ascending) and
    // builds the index again from what is left.
    void removeDefinitions (const std::vector<size_t>& numbers)
    {
        size_t removedFromFile = 0;
        for (auto number : numbers)
        {
            tree.removeChild (tree.root(), definitions[number]);
            if (number < savedCount)
                ++removedFromFile;
        }
        savedCount -= removedFromFile;
        index = DefinitionIndex();
        definitions.clear();
        count = 0;
        document.forEachChildElement ([this] (int) { ++count; });
        index.reserve (count);
        definitions.reserve (count);
        document.forEachChildElement ([this] (int child) { addToIndex (child); });
    }

    const juce::File file;
    XmlDocumentTree document;      // the file's text and the tree that points into it
    CompactXmlTree& tree = document.tree();
    DefinitionIndex index;         // beside the tree, which stays as the file has it
    std::vector<int> definitions;  // tree node of each definition, in document order
    size_t count = 0;
    size_t savedCount = 0;         // definitions [0, savedCount) are in the file
    std::pair<juce::int64, juce::int64> seenOnDisk { -1, -1 };
    bool unsaved = false, unreadableOnDisk = false;

    // Re-entrant: held across a whole addition, write included, so a lookup sees
    // the list either before or after it.
    juce::CriticalSection lock;
};

DefinitionDatabase* DefinitionDatabase::getInstance()
{
    if (instance == nullptr)
        instance = new DefinitionDatabase (ConfigStore::getInstance()->getFolderFile ("definitions.xml"));
    return instance;
}

void DefinitionDatabase::deleteInstance()
{
    delete instance;
    instance = nullptr;
}

DefinitionDatabase::DefinitionDatabase (const juce::File& definitionsFile)
    : impl (std::make_unique<Impl> (definitionsFile))
{
}

DefinitionDatabase::~DefinitionDatabase() = default;

bool DefinitionDatabase::containsDefinition (const juce::String& name, const juce::String& md5)
{
    const juce::ScopedLock sl (impl->lock);
    return impl->index.contains (name, md5);
}

juce::String DefinitionDatabase::getRisk (const juce::String& name, const juce::String& md5)
{
    const juce::ScopedLock sl (impl->lock);
    const auto first = impl->index.findFirst (name, md5);
    if (first == DefinitionIndex::none)
        return "null";
    const auto* risk = impl->tree.findAttribute (impl->definitions[(size_t) first], "risk");
    return risk != nullptr ? risk->toString() : juce::String();
}

bool DefinitionDatabase::isCustom (const juce::String& name, const juce::String& md5)
{
    const juce::ScopedLock sl (impl->lock);
    const auto first = impl->index.findFirst (name, md5);
    if (first == DefinitionIndex::none)
        return false;
    const auto* custom = impl->tree.findAttribute (impl->definitions[(size_t) first], "custom");
    return custom != nullptr && custom->toString().equalsIgnoreCase ("true");
}

bool DefinitionDatabase::addDefinition (const juce::String& name, const juce::String& md5,
                                        const juce::String& risk, bool custom)
{
    const juce::ScopedLock sl (impl->lock);

    if (! impl->append (name, md5, risk, custom))
        return false;

    // A failed write keeps the old file whole; the definition stays in memory and
    // goes to disk with the next addition that can write.
    impl->unsaved = ! impl->write();
    return true;
}

int DefinitionDatabase::addDefinitions (const std::vector<NewDefinition>& entries, bool custom)
{
    const juce::ScopedLock sl (impl->lock);

    int added = 0;
    for (const auto& entry : entries)
        if (impl->append (entry.name, entry.md5, entry.risk, custom))
            ++added;

    if (added > 0)
        impl->unsaved = ! impl->write();
    return added;
}

bool DefinitionDatabase::containsName (const juce::String& name)
{
    const juce::ScopedLock sl (impl->lock);
    return impl->index.containsName (name);
}

bool DefinitionDatabase::isCustomDefinition (const juce::String& name, const juce::String& md5)
{
    const juce::ScopedLock sl (impl->lock);
    return ! impl->customOf (name, md5).empty();
}

bool DefinitionDatabase::removeCustomDefinition (const juce::String& name, const juce::String& md5)
{
    const juce::ScopedLock sl (impl->lock);

    // What another copy saved meanwhile comes in first, so that the write below
    // neither drops it nor brings the removed definition back from the file.
    impl->takeInWhatOthersSaved();
    const auto found = impl->customOf (name, md5);
    if (found.empty())
        return false;

    impl->removeDefinitions (found);
    impl->unsaved = ! impl->write();
    return true;
}

int DefinitionDatabase::getNumDefinitions()
{
    const juce::ScopedLock sl (impl->lock);
    return (int) impl->index.size();
}

bool DefinitionDatabase::hasUnsavedDefinitions()
{
    const juce::ScopedLock sl (impl->lock);
    return impl->unsaved;
}

bool DefinitionDatabase::saveUnsaved()
{
    const juce::ScopedLock sl (impl->lock);
    if (impl->unsaved)
        impl->unsaved = ! impl->write();
    return ! impl->unsaved;
}

juce::File DefinitionDatabase::getFile() const
{
    return impl->file;
}

bool DefinitionDatabase::isSaved (const juce::String& name, const juce::String& md5)
{
    const juce::ScopedLock sl (impl->lock);
    const auto first = impl->index.findFirst (name, md5);
    return first != DefinitionIndex::none && (size_t) first < impl->savedCount;
}
