#include "panels/UpdateGUI.h"
#include "panels/PanelSize.h"

UpdateGUI::UpdateGUI()
{
    setSize (PanelSize::width, PanelSize::height);
}

UpdateGUI::~UpdateGUI() = default;

void UpdateGUI::paint (juce::Graphics&)
{
    // Transparent: the content area's background shows through.
}

void UpdateGUI::resized()
{
}
