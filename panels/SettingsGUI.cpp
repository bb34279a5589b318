/*
 * Shows the stored settings as toggles and writes each click straight back. One index ties
 * together a toggle, its entry in toggleSpecs and its field in settingOf(). The constructor reads
 * the fields into the toggles; a click writes the field, switches the folder icon if it was that
 * toggle, and then saves.
 */
#include "panels/SettingsGUI.h"
#include "panels/PanelSize.h"
#include "platform/WindowsVersion.h"
#include "repair/FolderIcon.h"
#include "settings/ConfigStore.h"
#include "settings/SaveFailureText.h"

#include <utility>

namespace
{
    struct ToggleSpec
    {
        const char* text;
        juce::Rectangle<int> bounds;
    };

    // Same order as the fields in settingOf(), and entry 5 must stay the folder icon one for
    // folderIconToggle. The last entry's y of 192 fills the gap between 160 and 224.
    const ToggleSpec toggleSpecs[SettingsGUI::toggleCount] = {
        { "Automatically scan on new device arrival",                  { 64, 64, 296, 24 } },
        { "Read autorun files (update definitions using autorun file)", { 64, 96, 368, 24 } },
        { "Open the drive after scan",                                  { 64, 128, 192, 24 } },
        { "Scan removable drives on start",                             { 64, 160, 232, 24 } },
        { "Enable silent mode ( not recomended )",                      { 64, 224, 264, 24 } },
        { "Change folder icons (2000/XP only)",                         { 64, 256, 240, 24 } },
        { "Beep on virus detection",                                    { 64, 288, 176, 24 } },
        { "Enable third party scan engines",                            { 64, 192, 248, 24 } },
    };
}

SettingsGUI::SettingsGUI()
    : settings (*ConfigStore::getInstance())
{
    for (int i = 0; i < toggleCount; ++i)
    {
        toggles[i] = std::make_unique<juce::ToggleButton> ("new toggle button");
        toggles[i]->setButtonText (toggleSpecs[i].text);
        addAndMakeVisible (toggles[i].get());
        toggles[i]->addListener (this);
    }
    // Runs resized(), which dereferences every toggle, so it follows the loop that makes them.
    setSize (PanelSize::width, PanelSize::height);

    // Without dontSendNotification, setting a state would count as a click: buttonClicked() would
    // save the file and could switch the folder icon just by opening the panel.
    for (int i = 0; i < toggleCount; ++i)
        toggles[i]->setToggleState (settingOf (i).load(), juce::dontSendNotification);

    // The icon override is read only by the shells of Windows 2000 and XP; later ones
    // show the stored state greyed out.
    if (WindowsVersion::get().getMajorVersion() > 5)
        toggles[folderIconToggle]->setEnabled (false);
}

SettingsGUI::~SettingsGUI()
{
    for (auto& toggle : toggles)
        toggle.reset();
}

// Returns the store's own atomic, so the same lookup serves reading in the constructor and writing
// in buttonClicked(). The index is not checked: it must be from 0 to toggleCount - 1.
std::atomic<bool>& SettingsGUI::settingOf (int toggle) const
{
    // A list shorter than toggleCount would still compile and leave null pointers at its end.
    std::atomic<bool>* const fields[toggleCount] = {
        &settings.automatic_scan, &settings.autorun_identification, &settings.drive_open, &settings.scan_on_start,
        &settings.silent_mode,    &settings.icon_changed,           &settings.beep,       &settings.ext_engines,
    };
    return *fields[toggle];
}

void SettingsGUI::paint (juce::Graphics&)
{
    // Transparent: the content area's background shows through.
}

void SettingsGUI::resized()
{
    for (int i = 0; i < toggleCount; ++i)
        toggles[i]->setBounds (toggleSpecs[i].bounds);
}

void SettingsGUI::buttonClicked (juce::Button* button)
{
    for (int i = 0; i < toggleCount; ++i)
    {
        if (button != toggles[i].get())
            continue;
        // JUCE flips a toggle before it calls the listeners, so this is the new state.
        const bool on = button->getToggleState();
        settingOf (i) = on;
        if (i == folderIconToggle)
        {
            if (on)
                FolderIcon::enableFolderIcon();
            else
                FolderIcon::disableFolderIcon();
        }
        saveSettings();
        return;
    }
}

void SettingsGUI::saveSettings()
{
    // Saved at each change, so that a file that cannot be written shows while the user
    // is here, once: more clicks add no boxes until a save works again.
    if (settings.save())
    {
        // A save that works arms the message again for the next failure.
        saveFailureShown = false;
        return;
    }
    // exchange() sets the flag and returns its old value: the first failure gets false and goes on
    // to the box, the second gets true and stays quiet.
    if (std::exchange (saveFailureShown, true))
        return;
    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, "Error",
                                       SaveFailureText::settings (settings.getConfigFile()), "OK");
}
