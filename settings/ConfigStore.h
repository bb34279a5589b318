// The eight on/off settings from config.xml and the installation folder.
#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <memory>

// Engine plug-ins read the first two bytes of the store as beep and silent_mode,
// so these two come first (ConfigStore derives from this and has no virtuals).
struct EngineVisibleSettings
{
    std::atomic<bool> beep { false };
    std::atomic<bool> silent_mode { false };
};

class ConfigStore : public EngineVisibleSettings
{
public:
    // Creates the store on the first call: reads the installation folder from the
    // registry and the settings from its config.xml.
    static ConfigStore* getInstance();
    static void deleteInstance();
    // Makes the singleton over a given folder instead of the registered one, for
    // tests and benchmarks that run the scanners against a throw-away installation.
    static ConfigStore* createInstance (const juce::String& installationFolder);

    // Reads <installationFolder>\config.xml.
    explicit ConfigStore (const juce::String& installationFolder);
    ~ConfigStore();

    // Writes the eight settings back, keeping everything else the file holds. False
    // when the file could not be written; the old one is then left as it was.
    bool save();

    // A folder given by a relative path (such as "null", when the registry has no
    // value) would make every file name depend on the current folder: then there
    // is no installation folder and no file in it.
    bool hasInstallationFolder() const;
    juce::File getConfigFile() const;
    // installation folder + "\" + name; File() without an installation folder.
    juce::File getFolderFile (const juce::String& name) const;

    // Settings are written on the message thread and read anywhere.
    std::atomic<bool> autorun_identification { false };
    std::atomic<bool> automatic_scan { false };
    std::atomic<bool> drive_open { false };
    std::atomic<bool> scan_on_start { false };
    std::atomic<bool> icon_changed { false };
    std::atomic<bool> ext_engines { false };

    const juce::String installationFolder;

    static constexpr const char* registryPath = "HKEY_LOCAL_MACHINE\\Software\\Kestrix\\path";

private:
    std::atomic<bool>* settingFor (int index);

    std::unique_ptr<juce::XmlElement> root;
    juce::XmlElement* configElement = nullptr;   // child "config" of root
    bool unreadableOnDisk = false;               // config.xml exists and did not parse

    static ConfigStore* instance;
    JUCE_DECLARE_NON_COPYABLE (ConfigStore)
};

static_assert (sizeof (std::atomic<bool>) == 1, "settings are single bytes");
static_assert (offsetof (EngineVisibleSettings, beep) == 0, "beep is the first byte");
static_assert (offsetof (EngineVisibleSettings, silent_mode) == 1, "silent_mode is the second byte");
