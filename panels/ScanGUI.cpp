#include "panels/ScanGUI.h"
#include "panels/PanelLabel.h"
#include "panels/PanelSize.h"
#include "scanning/ScanManager.h"

ScanGUI::ScanGUI()
{
    auto makeLabel = [this] (const juce::String& text)
    {
        auto label = std::make_unique<PanelLabel> (text);
        addAndMakeVisible (label.get());
        return label;
    };
    auto makeButton = [this] (const juce::String& text)
    {
        auto button = std::make_unique<juce::TextButton> ("new button");
        button->setButtonText (text);
        button->addListener (this);
        addAndMakeVisible (button.get());
        return button;
    };

    systemLabel = makeLabel ("This will scan all drives on your computer. Press Scan System");
    systemLabel2 = makeLabel ("button and follow the screen instructions.");
    systemButton = makeButton ("Scan System");
    hardDriveLabel = makeLabel ("To scan all hard drives on your computer, press Scan button\n");
    hardDriveLabel2 = makeLabel ("and follow the screen instructions");
    hardDriveButton = makeButton ("Scan");
    removableLabel = makeLabel ("To scan all removable drives on your computer, press Scan");
    removableLabel2 = makeLabel ("button and follow screen instructions");
    removableButton = makeButton ("Scan");

    setSize (PanelSize::width, PanelSize::height);
    scans = ScanManager::getInstance();
}

ScanGUI::~ScanGUI()
{
    systemLabel.reset();
    systemLabel2.reset();
    systemButton.reset();
    hardDriveLabel.reset();
    hardDriveLabel2.reset();
    hardDriveButton.reset();
    removableLabel.reset();
    removableLabel2.reset();
    removableButton.reset();
}

void ScanGUI::paint (juce::Graphics&)
{
    // Transparent: the content area's background shows through.
}

void ScanGUI::resized()
{
    systemLabel->setBounds (32, 56, 392, 16);
    systemLabel2->setBounds (34, 72, 264, 24);
    systemButton->setBounds (312, 96, 104, 32);
    hardDriveLabel->setBounds (32, 144, 384, 24);
    hardDriveLabel2->setBounds (34, 162, 262, 24);
    hardDriveButton->setBounds (312, 184, 104, 32);
    removableLabel->setBounds (32, 232, 376, 24);
    removableLabel2->setBounds (34, 249, 240, 24);
    removableButton->setBounds (312, 272, 104, 32);
}

void ScanGUI::buttonClicked (juce::Button* button)
{
    if (button == systemButton.get())
        scans->scanAllDrives();
    else if (button == hardDriveButton.get())
        scans->scanHardDrives();
    else if (button == removableButton.get())
        scans->scanRemovableDrives (false);
}
