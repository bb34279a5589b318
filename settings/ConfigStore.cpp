#include "settings/ConfigStore.h"
#include "settings/RegistryAccess.h"
#include "settings/XmlFile.h"

#include <cstring>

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
    root = XmlFile::read (getConfigFile());
    if (root != nullptr)
        configElement = root->getChildByName ("config");
    else
        unreadableOnDisk = getConfigFile().existsAsFile();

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
    // A drive letter and its root, or a share: C:\Kestrix, \\server\Kestrix
    const auto& f = installationFolder;
    return (juce::CharacterFunctions::isLetter (f[0]) && f[0] < 128 && f[1] == ':' && (f[2] == '\\' || f[2] == '/'))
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
