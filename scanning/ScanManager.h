// Starts folder and drive scans, each on a thread of its own, refuses a second scan
// of a target being scanned, and picks the drives of the three drive groups.
#pragma once

#include <juce_core/juce_core.h>

class Drives;
class EngineRegistry;
class LongTimeScanObject;
class ScanFrontEnd;

class ScanManager
{
public:
    // Made by the application once the registry and the front end exist; the scan
    // panel and the main window reach it through getInstance.
    static ScanManager* createInstance (EngineRegistry& engines, ScanFrontEnd& frontEnd);
    static ScanManager* getInstance();   // null before createInstance
    // At shutdown, after stopAllScans.
    static void deleteInstance();

    // Its scans judge with these and report to the front end, its own boxes included.
    ScanManager (EngineRegistry& engines, ScanFrontEnd& frontEnd);
    ~ScanManager();

    // Message thread only.
    void scanDirectory (const juce::String& folder);
    void scanDrive (const juce::String& driveRoot, bool fromDeviceArrival);
    void scanAllDrives();
    void scanHardDrives();
    void scanRemovableDrives (bool quiet);

    // Judges one file at once on the calling thread; "Success!" when it is clean.
    void scanSingleFile (const juce::String& path);

    // Message thread, at shutdown: cancels every scan, closes the front end (which
    // releases scanners waiting for an answer), and joins them, so none outlives the
    // objects it uses.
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

    EngineRegistry& engines;
    ScanFrontEnd& frontEnd;
    juce::CriticalSection lock;
    juce::OwnedArray<LongTimeScanObject> scanners;   // in order of start

    static ScanManager* instance;
    JUCE_DECLARE_NON_COPYABLE (ScanManager)
};
