#include "scanning/DiskScanner.h"
#include "platform/Drives.h"
#include "platform/Shell.h"
#include "scanning/AutorunCheck.h"
#include "scanning/ScanWindow.h"
#include "scanning/ScanWindowManager.h"
#include "settings/ConfigStore.h"

DiskScanner::DiskScanner (const juce::String& driveRoot, bool openWhenDone)
    : LongTimeScanObject (driveRoot), openDriveWhenDone (openWhenDone)
{
}

void DiskScanner::run()
{
    auto* window = windows.openScanWindow();
    auto state = makePromptState();
    if (window != nullptr)
    {
        window->setInfoText ("Scaning for autorun files...");
        window->setProgress (100.0);
    }

    // An optical disc's autorun.inf cannot be deleted anyway; its files are still walked.
    if (! stopRequested && Drives::get().getDriveType (targetPath) != Drives::cdrom)
        inspectAutorun (engines, targetPath);

    walkAndFinish (window, state);
    if (window != nullptr)
        windows.closeScanWindow (window);

    if (openDriveWhenDone && settings.drive_open && ! stopRequested)
        Shell::get().open (targetPath);
    finished = true;
}
