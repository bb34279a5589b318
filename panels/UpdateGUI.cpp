#include "panels/UpdateGUI.h"

UpdateGUI::UpdateGUI()
{
    setSize (472, 380);
}

UpdateGUI::~UpdateGUI() = default;

void UpdateGUI::paint (juce::Graphics&)
{
    // Transparent: the content area's background shows through.
}

void UpdateGUI::resized()
{
}
