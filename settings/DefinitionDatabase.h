// The known virus files from definitions.xml, keyed by SHA-1 text and MD5 text.
#pragma once

#include <juce_core/juce_core.h>
#include <memory>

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
    // True when some definition's element name equals name ignoring case.
    bool containsName (const juce::String& name);
    // Appends and writes the file at once; false when the pair exists already, or
    // when the name could not be stored as an element name (empty, or characters
    // other than letters, digits and _ - : .), which would leave an unreadable file.
    // A failed write still keeps the definition in memory and returns true.
    bool addDefinition (const juce::String& name, const juce::String& md5,
                        const juce::String& risk, bool custom);

    int getNumDefinitions();
    // True after an addition whose write failed, until a later write succeeds.
    bool hasUnsavedDefinitions();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    static DefinitionDatabase* instance;
    JUCE_DECLARE_NON_COPYABLE (DefinitionDatabase)
};
