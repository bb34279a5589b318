// Opens and closes the scan windows for the scanner threads and places them on
// screen: a column of slots from the middle outwards, then a cascade.
#pragma once

#include "scanui/ScanSlotTable.h"
#include <juce_core/juce_core.h>

class ScanWindow;

class ScanWindowManager
{
public:
    // Created on the first call, measuring the slots from the screen height then.
    static ScanWindowManager* getInstance();
    // Message thread, at shutdown: after the message-thread bridge is closed and the
    // scanner threads are done. Deletes the windows that could not be closed.
    static void deleteInstance();

    explicit ScanWindowManager (int screenHeight);
    ~ScanWindowManager();

    // Scanner threads only, never the message thread: they wait for it while they
    // hold the manager lock. A new visible window, or null once the bridge is closed.
    ScanWindow* openScanWindow();
    // Frees the window's slot and deletes the window. Once the bridge is closed the
    // window is left for deleteInstance().
    void closeScanWindow (ScanWindow* window);

    int getSlotCount() const noexcept { return slots.getSlotCount(); }
    int getNumWindows() const;

private:
    void placeAndShow (ScanWindow& window);   // message thread, for the lock holder

    // Held by a scanner thread for a whole open or close, including the wait for the
    // message thread, which does the work and touches the slots meanwhile.
    juce::CriticalSection lock;
    ScanSlotTable slots;

    juce::CriticalSection windowsLock;
    juce::Array<ScanWindow*> windows;   // opened and not yet closed, in order of opening

    static ScanWindowManager* instance;
    JUCE_DECLARE_NON_COPYABLE (ScanWindowManager)
};
