#include "panels/SettingsGUI.h"

SettingsGUI::SettingsGUI()
{
    setSize (472, 380);
}

SettingsGUI::~SettingsGUI() = default;

void SettingsGUI::paint (juce::Graphics&)
{
    // Transparent: the content area's background shows through.
}

void SettingsGUI::resized()
{
}
