/*
 * Builds the scan panel's labels and buttons at fixed places and passes each button click to the
 * shared ScanManager. The constructor creates the children and then sizes the panel, which lays
 * them out; after that the panel just reacts to clicks.
 */
#include "panels/ScanGUI.h"
#include "panels/PanelChildren.h"
#include "panels/PanelSize.h"
#include "scanning/ScanManager.h"

ScanGUI::ScanGUI()
{
    const PanelChildren make (*this, *this);

    systemLabel = make.label ("This will scan all drives on your computer. Press Scan System");
    systemLabel2 = make.label ("button and follow the screen instructions.");
    systemButton = make.button ("Scan System");
    // The line break at the end is trimmed by PanelLabel::paint, so the text still draws as one
    // line.
    hardDriveLabel = make.label ("To scan all hard drives on your computer, press Scan button\n");
    hardDriveLabel2 = make.label ("and follow the screen instructions");
    hardDriveButton = make.button ("Scan");
    removableLabel = make.label ("To scan all removable drives on your computer, press Scan");
    removableLabel2 = make.label ("button and follow screen instructions");
    removableButton = make.button ("Scan");

    // Calls resized() at once, and that dereferences all nine children, so they must exist by now.
    setSize (PanelSize::width, PanelSize::height);
    // Borrowed from the singleton: the destructor leaves it alone.
    scans = ScanManager::getInstance();
}

ScanGUI::~ScanGUI()
{
    // Reset by hand to delete in creation order; left to themselves, members would go in the
    // reverse order.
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
    // First lines (56, 144, 232) and buttons (96, 184, 272) repeat every 88 pixels.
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
