#include "scanning/DirScanner.h"
#include "scanning/ScanWindowManager.h"

DirScanner::DirScanner (const juce::String& folder)
    : LongTimeScanObject (folder)
{
}

void DirScanner::run()
{
    startReading();   // while the window opens
    auto* window = windows.openScanWindow();
    auto state = makePromptState();
    walkAndFinish (window, state);
    if (window != nullptr)
        windows.closeScanWindow (window);
    finished = true;
}
