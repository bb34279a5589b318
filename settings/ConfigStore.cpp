#include "settings/ConfigStore.h"
#include "settings/RegistryAccess.h"
#include "settings/XmlFile.h"

#include <cstring>
#include <set>

ConfigStore* ConfigStore::instance = nullptr;

const ConfigStore::Setting ConfigStore::settings[8] = {
    { "autorun_identification", &ConfigStore::autorun_identification },
    { "automatic_scan",         &ConfigStore::automatic_scan },
    { "drive_open",             &ConfigStore::drive_open },
    { "scan_on_start",          &ConfigStore::scan_on_start },
    { "silent_mode",            &ConfigStore::silent_mode },
    { "icon_changed",           &ConfigStore::icon_changed },
    { "beep",                   &ConfigStore::beep },
    { "ext_engines",            &ConfigStore::ext_engines },
};

std::atomic<bool>& ConfigStore::setting (const char* key)
{
    for (const auto& entry : settings)
        if (std::strcmp (entry.key, key) == 0)
            return this->*entry.member;
    jassertfalse;   // not a setting of the table
    return this->*settings[0].member;
}

namespace
{
    // Eight settings take a few hundred bytes; a file far beyond that is not one the
    // program wrote, and parsing and writing back millions of elements would hold up
    // the start and the end of the session. JUCE reaches an element's attributes by
    // walking a list, so checking one element for repeated names costs the square of
    // its length: the bound keeps that to milliseconds too.
    constexpr juce::int64 largestConfigFile = 64 * 1024;

    // A name given twice in one element reads as its first value; written back twice,
    // the file would no longer be well-formed. Keeps the first of each, in place.
    void dropRepeatedAttributes (juce::XmlElement& element)
    {
        std::set<juce::String> seen;
        juce::StringArray names, values;
        bool repeated = false;
        const int count = element.getNumAttributes();
        for (int i = 0; i < count; ++i)
        {
            const auto name = element.getAttributeName (i);
            if (! seen.insert (name).second)
            {
                repeated = true;
                continue;
            }
            names.add (name);
            values.add (element.getAttributeValue (i));
        }
        if (repeated)
        {
            element.removeAllAttributes();
            for (int i = 0; i < names.size(); ++i)
                element.setAttribute (names[i], values[i]);
        }
        for (auto* child : element.getChildIterator())
            dropRepeatedAttributes (*child);
    }
}

ConfigStore* ConfigStore::getInstance()
{
    if (instance == nullptr)
        instance = new ConfigStore (RegistryAccess::readString (registryPath, "null"));
    return instance;
}

ConfigStore* ConfigStore::createInstance (const juce::String& folder)
{
    deleteInstance();
    instance = new ConfigStore (folder);
    return instance;
}

void ConfigStore::deleteInstance()
{
    delete instance;
    instance = nullptr;
}

ConfigStore::ConfigStore (const juce::String& folder)
    : installationFolder (folder)
{
    XmlFile::recoverInterruptedSave (getConfigFile());   // a save interrupted in place is finished first
    const auto file = getConfigFile();
    if (file.getSize() <= largestConfigFile)
        root = XmlFile::read (file);
    if (root != nullptr)
    {
        dropRepeatedAttributes (*root);
        configElement = root->getChildByName ("config");
    }
    else
        unreadableOnDisk = file.existsAsFile();

    // A missing or unusable file still has to save into something readable.
    if (root == nullptr)
        root = std::make_unique<juce::XmlElement> ("kestrix");
    if (configElement == nullptr)
        configElement = root->createNewChildElement ("config");

    for (const auto& entry : settings)
        this->*entry.member = configElement->getStringAttribute (entry.key).equalsIgnoreCase ("y");
}

ConfigStore::~ConfigStore() = default;

bool ConfigStore::save()
{
    for (const auto& entry : settings)
        configElement->setAttribute (entry.key, (this->*entry.member).load() ? "y" : "n");

    // A file that could not be read is kept before the first write over it; without
    // that copy it stays as it is.
    if (unreadableOnDisk)
    {
        if (! XmlFile::keepUnreadableCopy (getConfigFile()))
            return false;
        unreadableOnDisk = false;
    }
    return XmlFile::write (*root, getConfigFile());   // a failed write keeps the old file
}

bool ConfigStore::hasInstallationFolder() const
{
    // A drive letter and its root, or a share: C:\Kestrix, \\server\Kestrix. A drive
    // written without its backslash ("E:") is its root too: every name is appended
    // with one. "E:Kestrix" is relative to the drive's current folder.
    const auto& f = installationFolder;
    const bool driveLetter = juce::CharacterFunctions::isLetter (f[0]) && f[0] < 128 && f[1] == ':';
    return (driveLetter && (f.length() == 2 || f[2] == '\\' || f[2] == '/'))
        || f.startsWith ("\\\\");
}

juce::File ConfigStore::getFolderFile (const juce::String& name) const
{
    if (! hasInstallationFolder())
        return {};
    return juce::File (installationFolder + "\\" + name);
}

juce::File ConfigStore::getConfigFile() const
{
    return getFolderFile ("config.xml");
}
