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

    explicit DefinitionDatabase (const juce::File& definitionsFile);
    ~DefinitionDatabase();

    // Names and md5 compare ignoring case. Thread-safe.
    bool containsDefinition (const juce::String& name, const juce::String& md5);
    // The risk of the first matching definition ("" when it has none), or "null".
    juce::String getRisk (const juce::String& name, const juce::String& md5);
    // Appends and writes the file at once; false when the pair exists already.
    bool addDefinition (const juce::String& name, const juce::String& md5,
                        const juce::String& risk, bool custom);

    int getNumDefinitions();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    static DefinitionDatabase* instance;
    JUCE_DECLARE_NON_COPYABLE (DefinitionDatabase)
};
