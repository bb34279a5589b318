#include "panels/AboutGUI.h"
#include "panels/PanelSize.h"

AboutGUI::AboutGUI()
{
    setSize (PanelSize::width, PanelSize::height);
}

AboutGUI::~AboutGUI() = default;

void AboutGUI::paint (juce::Graphics&)
{
    // Transparent: the content area's background shows through.
}

void AboutGUI::resized()
{
}
