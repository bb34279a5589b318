#include "panels/SettingsGUI.h"
#include "panels/PanelSize.h"

SettingsGUI::SettingsGUI()
{
    setSize (PanelSize::width, PanelSize::height);
}

SettingsGUI::~SettingsGUI() = default;

void SettingsGUI::paint (juce::Graphics&)
{
    // Transparent: the content area's background shows through.
}

void SettingsGUI::resized()
{
}
