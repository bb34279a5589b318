// Starts folder and drive scans, each on a thread of its own, refuses a second scan
// of a target being scanned, and picks the drives of the three drive groups.
#pragma once

#include <juce_core/juce_core.h>

class Drives;
class LongTimeScanObject;

class ScanManager
{
public:
    static ScanManager* getInstance();
    // At shutdown, after stopAllScans.
    static void deleteInstance();

    ScanManager() = default;
    ~ScanManager();

    // Message thread only.
    void scanDirectory (const juce::String& folder);
    void scanDrive (const juce::String& driveRoot, bool fromDeviceArrival);
    void scanAllDrives();
    void scanHardDrives();
    void scanRemovableDrives (bool quiet);

    // Message thread, at shutdown: cancels every scan, releases scanners waiting for the
    // message thread, and joins them, so none outlives the objects it uses.
    void stopAllScans();

    // Any scanner in the list, running or finished and not yet removed, counts.
    bool isScanning (const juce::String& path);
    int getNumScanners() const;
    int getNumRunningScanners() const;

    enum class DriveGroup { all, hardDrives, removable };
    // The roots of the group's drives in letter order.
    static juce::StringArray drivesOfGroup (DriveGroup group, Drives& drives);

private:
    void removeFinishedScanners();
    void start (LongTimeScanObject* scanner);

    juce::CriticalSection lock;
    juce::OwnedArray<LongTimeScanObject> scanners;   // in order of start

    static ScanManager* instance;
    JUCE_DECLARE_NON_COPYABLE (ScanManager)
};

// Judges one file at once on the calling thread; "Success!" when it is clean.
void scanSingleFile (const juce::String& path);
