/*
 * Shows two repairs, each with its instructions and a button, and starts the matching one when its
 * button is clicked. The repairs report through the front end, which is held by reference and must
 * outlive the panel.
 */
#include "panels/FixGUI.h"
#include "panels/PanelChildren.h"
#include "panels/PanelSize.h"
#include "repair/HiddenAttributeRepair.h"
#include "repair/PolicyRepair.h"

FixGUI::FixGUI (ScanFrontEnd& frontEndToUse)
    : frontEnd (frontEndToUse)
{
    const PanelChildren make (*this, *this);

    registryLabel = make.label ("To fix corrupted registry settings, press Fix Registry button. Make sure");
    registryButton = make.button ("Fix Registry");
    attributesLabel = make.label ("To repair hidden files on your removable drives, press Fix button.");
    attributesButton = make.button ("Fix");
    registryLabel2 = make.label ("to give administrator privileges to the Kestrix.");

    // Must follow the creation of all five children: it runs resized(), which uses each of them
    // unchecked.
    setSize (PanelSize::width, PanelSize::height);
}

// Defined here because the header only forward-declares PanelLabel, and the unique_ptr members
// need the full type to delete it.
FixGUI::~FixGUI() = default;

void FixGUI::paint (juce::Graphics&)
{
    // Transparent: the content area's background shows through.
}

void FixGUI::resized()
{
    // The second registry label goes straight under the first, as its text finishes that sentence.
    registryLabel->setBounds (32, 52, 424, 24);
    registryLabel2->setBounds (34, 72, 376, 24);
    registryButton->setBounds (328, 104, 104, 32);
    attributesLabel->setBounds (32, 152, 416, 24);
    attributesButton->setBounds (328, 184, 104, 32);
}

void FixGUI::buttonClicked (juce::Button* button)
{
    if (button == registryButton.get())
        PolicyRepair::repairPolicySettings (frontEnd);
    else if (button == attributesButton.get())
        HiddenAttributeRepair::repairHiddenAttributes (frontEnd);
}
