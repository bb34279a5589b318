/*
 * Runs a folder scan from first read to closed window, with one prompt state for the whole walk.
 */
#include "scanning/DirScanner.h"
#include "scanning/ScanFrontEnd.h"

DirScanner::DirScanner (const juce::String& folder, EngineRegistry& enginesToUse, ScanFrontEnd& frontEndToUse)
    : LongTimeScanObject (folder, enginesToUse, frontEndToUse)
{
}

void DirScanner::run()
{
    startReading();   // while the window opens
    auto progress = frontEnd.openProgress();
    auto state = makePromptState();
    walkAndFinish (progress.get(), state);
    if (progress != nullptr)
        progress->close();
    // Set last, once the progress window is closed.
    finished = true;
}
