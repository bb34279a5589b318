/*
 * Drives the settings panel against a ConfigStore and checks the toggles on screen, the settings
 * in memory, the config.xml on disk and the registry value behind the folder icon. The fixture
 * makes a temporary folder, storeWith writes config.xml into it and creates the store, and the
 * panel is built after that. Clicks arrive as messages, so a test runs the dispatch loop before it
 * looks at a result. A fake broadcast counts sends, and a fake Windows version is put in where a
 * test needs a chosen one. The toggles table ties a child's position in the panel to its text,
 * setting and bounds.
 */
#include "panels/SettingsGUI.h"
#include "platform/UniqueHandle.h"
#include "platform/SettingBroadcast.h"
#include "platform/WindowsVersion.h"
#include "repair/FolderIcon.h"
#include "settings/ConfigStore.h"
#include "settings/RegistryAccess.h"

#include "AlertBoxRecorder.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    struct Toggle
    {
        const char* text;
        // A pointer to member, so that one loop can read any setting as store.*(setting) and
        // compare it with the toggle at the same index.
        std::atomic<bool> ConfigStore::*setting;
        juce::Rectangle<int> bounds;
    };

    // In the order the panel creates them.
    const Toggle toggles[] = {
        { "Automatically scan on new device arrival", &ConfigStore::automatic_scan, { 64, 64, 296, 24 } },
        { "Read autorun files (update definitions using autorun file)", &ConfigStore::autorun_identification, { 64, 96, 368, 24 } },
        { "Open the drive after scan", &ConfigStore::drive_open, { 64, 128, 192, 24 } },
        { "Scan removable drives on start", &ConfigStore::scan_on_start, { 64, 160, 232, 24 } },
        { "Enable silent mode ( not recomended )", &ConfigStore::silent_mode, { 64, 224, 264, 24 } },
        { "Change folder icons (2000/XP only)", &ConfigStore::icon_changed, { 64, 256, 240, 24 } },
        { "Beep on virus detection", &ConfigStore::beep, { 64, 288, 176, 24 } },
        { "Enable third party scan engines", &ConfigStore::ext_engines, { 64, 192, 248, 24 } },
    };
    // Zero-based, both in the table above and among the panel's children: the sixth entry, "Change
    // folder icons". It has to follow if the creation order changes.
    constexpr int folderIconToggle = 5;

    struct FixedVersion : public WindowsVersion
    {
        explicit FixedVersion (int v) : major (v) {}
        int getMajorVersion() override { return major; }
        int major;
    };

    // Counts the sends and drops their arguments, so the tests can tell how many broadcasts went
    // out but not what they said.
    struct CountingBroadcast : public SettingBroadcast
    {
        int count = 0;
        void send (unsigned int, const char*) override { ++count; }
    };

    class SettingsGUITest : public ::testing::Test
    {
    protected:
        // The random folder name keeps runs from meeting each other's files. A failed ASSERT here
        // makes googletest skip the test body, so no test runs without its folder.
        void SetUp() override
        {
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("kx-settings-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
            ASSERT_TRUE (folder.createDirectory());
            // A value left by an earlier run would spoil the checks that expect "<absent>".
            RegistryAccess::deleteValue (FolderIcon::overridePath);
        }
        void TearDown() override
        {
            // The store goes before the folder that holds its config.xml.
            // TogglesShowTheStoredSettingsWithoutActing has already deleted its last store by now,
            // so this call also happens with none left.
            ConfigStore::deleteInstance();
            RegistryAccess::deleteValue (FolderIcon::overridePath);
            folder.deleteRecursively();
        }

        // The attributes go into the config element as raw XML, so quotes must be escaped by the
        // caller and "" leaves an element without attributes. A test that calls this again deletes
        // the earlier store first.
        ConfigStore& storeWith (const juce::String& attributes)
        {
            folder.getChildFile ("config.xml").replaceWithText ("<?xml version=\"1.0\"?>\n<kestrix><config " + attributes + "/></kestrix>\n");
            return *ConfigStore::createInstance (folder.getFullPathName());
        }

        // Finds a toggle by creation order, not by its place on screen. The index must name a
        // toggle button, because the result of the cast is used unchecked.
        static juce::ToggleButton& toggle (SettingsGUI& panel, int index)
        {
            return *dynamic_cast<juce::ToggleButton*> (panel.getChildComponent (index));
        }

        juce::File folder;
        CountingBroadcast broadcast;
        // Declared after broadcast, so the object it refers to is built first and destroyed last.
        SettingBroadcast::ScopedFake fakeBroadcast { broadcast };
    };
}

TEST_F (SettingsGUITest, TogglesTextsBoundsAndOrderOnScreen)
{
    storeWith ("");
    SettingsGUI panel;
    EXPECT_EQ (panel.getWidth(), 472);
    EXPECT_EQ (panel.getHeight(), 380);
    // Fatal, because the loop below indexes exactly eight children.
    ASSERT_EQ (panel.getNumChildComponents(), 8);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (toggles[i].text);
        auto* child = dynamic_cast<juce::ToggleButton*> (panel.getChildComponent (i));
        ASSERT_NE (child, nullptr);
        EXPECT_EQ (child->getName(), "new toggle button");
        EXPECT_EQ (child->getButtonText(), toggles[i].text);
        EXPECT_EQ (child->getBounds(), toggles[i].bounds);
        EXPECT_TRUE (child->isVisible());
    }
    // Top to bottom: 1, 2, 3, 4, then the engines toggle created last, then 5, 6, 7.
    juce::Array<int> byHeight;
    // The rows lie 32 apart, from 64 to 288. At y = 192 the match is index 7, so 8 is added
    // between 4 and 5.
    for (int y = 64; y <= 288; y += 32)
        for (int i = 0; i < 8; ++i)
            if (toggles[i].bounds.getY() == y)
                byHeight.add (i + 1);
    EXPECT_EQ (byHeight, juce::Array<int> ({ 1, 2, 3, 4, 8, 5, 6, 7 }));
}

// States come from the store without a click: loading the folder icon as on
// switches nothing.
TEST_F (SettingsGUITest, TogglesShowTheStoredSettingsWithoutActing)
{
    // The two patterns complement each other: each setting is on in one and off in the other, so a
    // toggle stuck in either state fails once. "Y" also covers the capital letter.
    const juce::String patterns[] = {
        "automatic_scan=\"y\" drive_open=\"Y\" silent_mode=\"y\" beep=\"y\"",
        "autorun_identification=\"y\" scan_on_start=\"y\" icon_changed=\"y\" ext_engines=\"y\"",
    };
    FixedVersion xp (5);
    WindowsVersion::ScopedFake fakeVersion (xp);
    for (const auto& attributes : patterns)
    {
        SCOPED_TRACE (attributes);
        auto& store = storeWith (attributes);
        SettingsGUI panel;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (toggle (panel, i).getToggleState(), (store.*(toggles[i].setting)).load()) << toggles[i].text;
        // The store is a single instance, so it is deleted before the next round creates one from
        // the other pattern.
        ConfigStore::deleteInstance();
    }
    EXPECT_EQ (broadcast.count, 0);
    // The second pattern loads icon_changed as on, yet the value must still be missing: only a
    // click may write it.
    EXPECT_EQ (RegistryAccess::readString (FolderIcon::overridePath, "<absent>"), "<absent>");
}

TEST_F (SettingsGUITest, EachClickCopiesItsToggleIntoItsSettingOnly)
{
    FixedVersion xp (5);
    WindowsVersion::ScopedFake fakeVersion (xp);
    auto& store = storeWith ("");
    SettingsGUI panel;
    // Takes a snapshot of the eight settings in table order, so an entry's index is also its
    // toggle's index.
    auto states = [&store]
    {
        juce::Array<bool> result;
        for (const auto& t : toggles)
            result.add ((store.*(t.setting)).load());
        return result;
    };

    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (toggles[i].text);
        // Taken before the click, with only entry i changed. The settings add up over the loop:
        // after i = 2 the first three are on, and any other setting that moved breaks the
        // comparison.
        auto expected = states();
        expected.set (i, true);
        toggle (panel, i).triggerClick();
        // triggerClick only posts the click; without running the loop the setting would still have
        // its old value.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        EXPECT_EQ (states(), expected);
    }
    for (int i = 0; i < 8; ++i)
    {
        toggle (panel, i).triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        EXPECT_FALSE ((store.*(toggles[i].setting)).load()) << toggles[i].text;
    }
    // Only the folder icon toggle acted: on (refresh) and off (refresh) once each.
    EXPECT_EQ (broadcast.count, 4);
}

TEST_F (SettingsGUITest, FolderIconToggleSwitchesTheIconOnAndOff)
{
    FixedVersion xp (5);
    WindowsVersion::ScopedFake fakeVersion (xp);
    storeWith ("");
    SettingsGUI panel;
    auto& folderIcon = toggle (panel, folderIconToggle);
    EXPECT_TRUE (folderIcon.isEnabled());

    folderIcon.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    // The icon path is built from the folder the store was created with, followed by the icon
    // index 0.
    EXPECT_EQ (RegistryAccess::readString (FolderIcon::overridePath, "<absent>"), folder.getFullPathName() + "\\resource.dll,0");
    EXPECT_EQ (broadcast.count, 2);

    folderIcon.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    // Switching off removes the value altogether rather than leaving it empty.
    EXPECT_EQ (RegistryAccess::readString (FolderIcon::overridePath, "<absent>"), "<absent>");
    EXPECT_EQ (broadcast.count, 4);
}

// Wine reports Windows 7 (6.1) like every supported Windows: the toggle is greyed out
// and still shows the stored state; the 2000/XP versions leave it enabled.
TEST_F (SettingsGUITest, FolderIconToggleIsDisabledAfterXpShowingItsState)
{
    storeWith ("icon_changed=\"y\"");
    // No fake is installed yet, so this block runs with the version the system itself reports.
    EXPECT_GT (WindowsVersion::get().getMajorVersion(), 5);
    {
        SettingsGUI panel;
        EXPECT_FALSE (toggle (panel, folderIconToggle).isEnabled());
        EXPECT_TRUE (toggle (panel, folderIconToggle).getToggleState());
        for (int i = 0; i < 8; ++i)
        {
            if (i != folderIconToggle)
            {
                EXPECT_TRUE (toggle (panel, i).isEnabled());
            }
        }
    }
    // Windows 2000 and XP both have major version 5. The limit is therefore tried on both sides: 4
    // and 5 leave the toggle enabled, 6 and 10 disable it. The fake is in place before the panel
    // is built.
    for (int major : { 4, 5, 6, 10 })
    {
        FixedVersion version (major);
        WindowsVersion::ScopedFake fakeVersion (version);
        SettingsGUI panel;
        EXPECT_EQ (toggle (panel, folderIconToggle).isEnabled(), major <= 5) << major;
    }
}

// Each click saves; a save that fails tells once, not at every click, and again
// only after a save has worked in between.
TEST_F (SettingsGUITest, ClicksSaveAndAFailedSaveTellsOnce)
{
    auto& store = storeWith ("");
    SettingsGUI panel;
    const auto config = folder.getChildFile ("config.xml");
    const auto click = [&] (int index)
    {
        toggle (panel, index).triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    };

    // Shows that a click reaches the disk while nothing holds the file, so the failures below come
    // from the lock alone.
    click (0);
    EXPECT_TRUE (config.loadFileAsString().contains ("automatic_scan=\"y\""));

    TestSupport::AlertBoxRecorder boxes;
    {
        // Another program holds the file without sharing: it cannot be replaced.
        const UniqueHandle held (CreateFileW (config.getFullPathName().toWideCharPointer(), GENERIC_READ, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // Without the handle the next three clicks would save normally. It closes at the end of
        // this block, which makes the file writable again.
        ASSERT_TRUE (held);
        click (1);
        click (2);
        click (3);
    }
    // Three saves failed but only the first one told.
    ASSERT_EQ (boxes.boxes.size(), 1);
    EXPECT_EQ (boxes.boxes[0].title, "Error");
    EXPECT_TRUE (boxes.boxes[0].message.startsWith ("The settings could not be saved to")) << boxes.boxes[0].message;
    EXPECT_TRUE (boxes.boxes[0].message.contains (config.getFullPathName())) << boxes.boxes[0].message;
    EXPECT_TRUE (store.drive_open && store.scan_on_start);   // kept in memory

    click (4);   // saves all of them
    // Toggle 3 was clicked while the file was held. Finding it on disk now shows that a save
    // writes the whole store and not just the setting that was clicked.
    EXPECT_TRUE (config.loadFileAsString().contains ("scan_on_start=\"y\""));
    {
        const UniqueHandle held (CreateFileW (config.getFullPathName().toWideCharPointer(), GENERIC_READ, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // The save in between worked, so this failure is told again and the count goes from one to
        // two.
        click (4);
    }
    EXPECT_EQ (boxes.boxes.size(), 2);
}
