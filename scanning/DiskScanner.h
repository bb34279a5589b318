// Scans one drive on a thread of its own: its autorun.inf first, then every file.
#pragma once

#include "scanning/LongTimeScanObject.h"

class DiskScanner : public LongTimeScanObject
{
public:
    // openWhenDone: the scan follows a drive arrival; with drive_open on, the drive's
    // folder is opened in the shell after the scan window has closed.
    DiskScanner (const juce::String& driveRoot, bool openWhenDone, EngineRegistry& engines, ScanFrontEnd& frontEnd);
    void run() override;

private:
    const bool openDriveWhenDone;
};
