#include "panels/FixGUI.h"
#include "panels/PanelSize.h"

FixGUI::FixGUI()
{
    setSize (PanelSize::width, PanelSize::height);
}

FixGUI::~FixGUI() = default;

void FixGUI::paint (juce::Graphics&)
{
    // Transparent: the content area's background shows through.
}

void FixGUI::resized()
{
}
