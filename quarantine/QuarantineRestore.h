// Putting a quarantined file back: the user's act, from the history window only.
// Writes the original bytes to a path that must not exist yet (never over a file),
// then sets the stored timestamps and attributes; the item leaves the quarantine only
// when all of that worked. The file is made through platform/NewFiles (CREATE_NEW,
// SetFileTime, SetFileAttributesW), which tests can fake. Records no event: the caller
// (the history window) records `restored` itself.
#pragma once

#include "quarantine/QuarantineStore.h"

class QuarantineRestore
{
public:
    enum class Outcome
    {
        restored,
        pathTaken,      // something is at the path: ask the user for a folder
        driveMissing,   // the path's drive or folder is not there: ask for a folder
        damaged,        // the item cannot be read back whole; nothing written
        failed          // the file could not be written there (nothing left behind)
    };

    // To the item's original path.
    static Outcome restore (QuarantineStore& store, const QuarantineItem& item);
    // Into another folder, under the original file name; the same outcomes for the
    // new path (a missing folder is driveMissing).
    static Outcome restoreInto (QuarantineStore& store, const QuarantineItem& item, const juce::File& folder);
};
