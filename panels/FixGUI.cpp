#include "panels/FixGUI.h"

FixGUI::FixGUI()
{
    setSize (472, 380);
}

FixGUI::~FixGUI() = default;

void FixGUI::paint (juce::Graphics&)
{
    // Transparent: the content area's background shows through.
}

void FixGUI::resized()
{
}
