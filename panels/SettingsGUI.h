// The settings panel of the main window's content area (the eight settings); for now an
// empty, transparent page of the panel size.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SettingsGUI : public juce::Component
{
public:
    SettingsGUI();
    ~SettingsGUI() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsGUI)
};
