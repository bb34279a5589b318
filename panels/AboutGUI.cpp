#include "panels/AboutGUI.h"

AboutGUI::AboutGUI()
{
    setSize (472, 380);
}

AboutGUI::~AboutGUI() = default;

void AboutGUI::paint (juce::Graphics&)
{
    // Transparent: the content area's background shows through.
}

void AboutGUI::resized()
{
}
