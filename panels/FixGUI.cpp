#include "panels/FixGUI.h"
#include "panels/PanelLabel.h"
#include "panels/PanelSize.h"
#include "repair/HiddenAttributeRepair.h"
#include "repair/PolicyRepair.h"

FixGUI::FixGUI()
{
    auto makeLabel = [this] (const juce::String& text)
    {
        auto label = std::make_unique<PanelLabel> (text);
        addAndMakeVisible (label.get());
        return label;
    };
    auto makeButton = [this] (const juce::String& text)
    {
        auto button = std::make_unique<juce::TextButton> ("new button", juce::String());
        button->setButtonText (text);
        button->addListener (this);
        addAndMakeVisible (button.get());
        return button;
    };

    registryLabel = makeLabel ("To fix corrupted registry settings, press Fix Registry button. Make sure");
    registryButton = makeButton ("Fix Registry");
    attributesLabel = makeLabel ("To repair hidden files on your removable drives, press Fix button.");
    attributesButton = makeButton ("Fix");
    registryLabel2 = makeLabel ("to give administrator privileges to the Kestrix.");

    setSize (PanelSize::width, PanelSize::height);
}

FixGUI::~FixGUI() = default;

void FixGUI::paint (juce::Graphics&)
{
    // Transparent: the content area's background shows through.
}

void FixGUI::resized()
{
    registryLabel->setBounds (32, 52, 424, 24);
    registryLabel2->setBounds (34, 72, 376, 24);
    registryButton->setBounds (328, 104, 104, 32);
    attributesLabel->setBounds (32, 152, 416, 24);
    attributesButton->setBounds (328, 184, 104, 32);
}

void FixGUI::buttonClicked (juce::Button* button)
{
    if (button == registryButton.get())
        PolicyRepair::repairPolicySettings();
    else if (button == attributesButton.get())
        HiddenAttributeRepair::repairHiddenAttributes();
}
