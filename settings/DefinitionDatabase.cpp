#include "settings/DefinitionDatabase.h"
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
    explicit Impl (const juce::File& f)
        : file (f), root (XmlFile::read (f))
    {
        // A missing or unreadable file still needs a document element to add to.
        if (root == nullptr)
            root = std::make_unique<juce::XmlElement> ("definitions");

        index.reserve ((size_t) root->getNumChildElements());
        for (auto* child : root->getChildIterator())
            if (! child->isTextElement())   // text between definitions is not one
                index.add (child);
    }

    const juce::File file;
    std::unique_ptr<juce::XmlElement> root;
    DefinitionIndex index;   // beside the XML, which stays as the file has it
    bool unsaved = false;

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

bool DefinitionDatabase::containsName (const juce::String& name)
{
    const juce::ScopedLock sl (impl->lock);
    return impl->index.containsName (name);
}

juce::String DefinitionDatabase::getRisk (const juce::String& name, const juce::String& md5)
{
    const juce::ScopedLock sl (impl->lock);
    if (auto* definition = impl->index.findFirst (name, md5))
        return definition->getStringAttribute ("risk");
    return "null";
}

bool DefinitionDatabase::addDefinition (const juce::String& name, const juce::String& md5,
                                        const juce::String& risk, bool custom)
{
    const juce::ScopedLock sl (impl->lock);

    if (containsDefinition (name, md5) || ! isStorableName (name))
        return false;

    auto* definition = new juce::XmlElement (name);
    definition->setAttribute ("md5", md5);
    definition->setAttribute ("risk", risk);
    definition->setAttribute ("custom", custom ? "true" : "false");
    impl->root->addChildElement (definition);
    impl->index.add (definition);

    // A failed write keeps the old file whole; the definition stays in memory and
    // goes to disk with the next addition that can write.
    impl->unsaved = ! XmlFile::write (*impl->root, impl->file);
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
