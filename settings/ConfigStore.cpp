#include "settings/ConfigStore.h"
#include "settings/CompanionSave.h"
#include "settings/RegistryAccess.h"
#include "settings/XmlFile.h"

ConfigStore* ConfigStore::instance = nullptr;

namespace
{
    // Read and written in this order.
    const char* const settingKeys[] = { "autorun_identification", "automatic_scan", "drive_open",
                                        "scan_on_start", "silent_mode", "icon_changed", "beep",
                                        "ext_engines" };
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
    CompanionSave::recover (getConfigFile());   // a save interrupted in place is finished first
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

    for (int i = 0; i < juce::numElementsInArray (settingKeys); ++i)
        *settingFor (i) = configElement->getStringAttribute (settingKeys[i]).equalsIgnoreCase ("y");
}

ConfigStore::~ConfigStore() = default;

std::atomic<bool>* ConfigStore::settingFor (int index)
{
    std::atomic<bool>* const fields[] = { &autorun_identification, &automatic_scan, &drive_open,
                                          &scan_on_start, &silent_mode, &icon_changed, &beep,
                                          &ext_engines };
    return fields[index];
}

bool ConfigStore::save()
{
    for (int i = 0; i < juce::numElementsInArray (settingKeys); ++i)
        configElement->setAttribute (settingKeys[i], settingFor (i)->load() ? "y" : "n");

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
