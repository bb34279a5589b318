#include "SyncApp.h"
#include "repair/FolderIcon.h"

void SyncApp::initialise (const juce::String& commandLine)
{
    // The whole argument text: "-flush extra" is not the switch.
    if (commandLine.equalsIgnoreCase ("-flush"))
        FolderIcon::disableFolderIcon();
    quit();
}
