// The settings panel: the eight settings of the ConfigStore as toggles. A click
// changes the setting and saves the settings at once (and again when the program
// ends); the folder icon toggle also switches the icon.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <memory>

class ConfigStore;

class SettingsGUI : public juce::Component,
                    public juce::Button::Listener
{
public:
    SettingsGUI();
    ~SettingsGUI() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    static constexpr int toggleCount = 8;

private:
    std::atomic<bool>& settingOf (int toggle) const;
    void saveSettings();

    ConfigStore& settings;
    // In the order of creation; on screen the eighth stands between the fourth and fifth.
    std::unique_ptr<juce::ToggleButton> toggles[toggleCount];
    static constexpr int folderIconToggle = 5;
    bool saveFailureShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsGUI)
};
