// The known virus files from definitions.xml, keyed by SHA-1 text and MD5 text.
#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <vector>

class DefinitionDatabase
{
public:
    // Created on the first call from the ConfigStore's installation folder.
    static DefinitionDatabase* getInstance();
    static void deleteInstance();

    // A file that exists but does not parse holds no definitions; it is copied aside
    // before the first write over it (XmlFile::keepUnreadableCopy).
    explicit DefinitionDatabase (const juce::File& definitionsFile);
    ~DefinitionDatabase();

    // Names and md5 compare ignoring case. Thread-safe.
    bool containsDefinition (const juce::String& name, const juce::String& md5);
    // The risk of the first matching definition ("" when it has none), or "null".
    juce::String getRisk (const juce::String& name, const juce::String& md5);
    // True when the first matching definition is one the user added (custom="true").
    bool isCustom (const juce::String& name, const juce::String& md5);
    // True when some definition's element name equals name ignoring case.
    bool containsName (const juce::String& name);
    // Appends and writes the file at once; false when the pair exists already, or
    // when the name could not be stored as an element name (empty, or characters
    // other than letters, digits and _ - : .), which would leave an unreadable file.
    // A failed write still keeps the definition in memory and returns true.
    bool addDefinition (const juce::String& name, const juce::String& md5,
                        const juce::String& risk, bool custom);

    struct NewDefinition
    {
        juce::String name, md5, risk;
    };

    // The same for many definitions under one hold of the lock and one write: each
    // entry is added as addDefinition would add it after the ones before it (a pair
    // earlier in the list counts as known), so the file ends as n single additions
    // would leave it. Lookups see the database before or after the whole batch.
    // Returns how many were added.
    int addDefinitions (const std::vector<NewDefinition>& entries, bool custom);

    // True when a definition of the pair is one the user added (custom="true").
    bool isCustomDefinition (const juce::String& name, const juce::String& md5);
    // Takes the pair's custom definitions out (those from updates stay) and writes the
    // file at once, as an addition does; false when the pair has no custom definition.
    // A failed write keeps the removal in memory (hasUnsavedDefinitions, saveUnsaved).
    bool removeCustomDefinition (const juce::String& name, const juce::String& md5);

    int getNumDefinitions();
    // True after an addition whose write failed, until a later write succeeds.
    bool hasUnsavedDefinitions();
    // Writes the file when an earlier write failed; true when the file holds every
    // definition in memory. A caller that tells the user something was stored asks
    // this first.
    bool saveUnsaved();
    // True when a matching definition is in the file, not only in memory.
    bool isSaved (const juce::String& name, const juce::String& md5);
    juce::File getFile() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    static DefinitionDatabase* instance;
    JUCE_DECLARE_NON_COPYABLE (DefinitionDatabase)
};
