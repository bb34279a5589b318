/*
 * Runs a drive scan in one pass; a stop request skips the autorun check and the opening of the
 * drive, but walkAndFinish is still called and finished still set.
 */
#include "scanning/DiskScanner.h"
#include "platform/Drives.h"
#include "platform/Shell.h"
#include "scanning/AutorunCheck.h"
#include "scanning/ScanFrontEnd.h"
#include "settings/ConfigStore.h"

DiskScanner::DiskScanner (const juce::String& driveRoot, bool openWhenDone, EngineRegistry& enginesToUse,
                          ScanFrontEnd& frontEndToUse)
    : LongTimeScanObject (driveRoot, enginesToUse, frontEndToUse), openDriveWhenDone (openWhenDone)
{
}

void DiskScanner::run()
{
    auto progress = frontEnd.openProgress();
    auto state = makePromptState();
    if (progress != nullptr)
    {
        progress->setInfoText ("Scaning for autorun files...");
        progress->setProgress (100.0);
    }

    // An optical disc's autorun.inf cannot be deleted anyway; its files are still walked.
    if (! stopRequested && Drives::get().getDriveType (targetPath) != Drives::cdrom)
        inspectAutorun (engines, frontEnd, targetPath);

    // Comes after inspectAutorun, so definitions added there are already in place for the walk.
    walkAndFinish (progress.get(), state);
    if (progress != nullptr)
        progress->close();

    // Tested again because a stop may have come during the walk.
    if (openDriveWhenDone && settings.drive_open && ! stopRequested)
        Shell::get().open (targetPath);
    finished = true;
}
