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

    // Message thread, when the program begins to end: from now on scans write nothing
    // (ScanWrites), every scan is asked to stop, scanners waiting for the message
    // thread are released and boxes that engine plug-ins show on threads of their own
    // are closed unanswered. Waits for nothing; may be called again.
    void requestStopAll();

    // Message thread, at shutdown: requestStopAll, then joins the scanners, for at most
    // timeoutMilliseconds (-1: as long as it takes). True when every scanner has ended
    // and is deleted. A scanner stuck in a system call is left in the list, with every
    // object it uses: the caller then must not delete them, and ends the process.
    bool stopAllScans (int timeoutMilliseconds = -1);

    // How long the end of the program waits for its scanners.
    static constexpr int stopTimeoutAtShutdownMilliseconds = 1500;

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
