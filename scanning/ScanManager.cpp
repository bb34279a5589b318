/*
 * Keeps the list of folder and drive scanners, from their start until they are joined and deleted.
 * A request first clears out finished scanners, then compares its target with those left, and
 * starts a new thread if none matches. Stopping runs in two steps: scanners are asked to end, then
 * joined against one shared deadline. The lock guards the list, while the slower calls on scanners
 * during a stop run outside it. A single file takes another path: it is checked on the calling
 * thread and never enters the list.
 */
#include "scanning/ScanManager.h"
#include "platform/Drives.h"
#include "platform/ProcessWindows.h"
#include "scanning/DirScanner.h"
#include "scanning/DiskScanner.h"
#include "scanning/EngineRegistry.h"
#include "scanning/FileVerdict.h"
#include "scanning/MessageThreadBridge.h"
#include "settings/ConfigStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

ScanManager* ScanManager::instance = nullptr;

// Created on first use without a lock, so the first call must not run on two threads at once.
ScanManager* ScanManager::getInstance()
{
    if (instance == nullptr)
        instance = new ScanManager();
    return instance;
}

void ScanManager::deleteInstance()
{
    delete instance;
    instance = nullptr;
}

// Waits without a time limit, so a scanner that cannot end blocks here; after a timed stop that
// returned false the manager must not be deleted.
ScanManager::~ScanManager()
{
    stopAllScans();
}

void ScanManager::removeFinishedScanners()
{
    const juce::ScopedLock sl (lock);
    // Backwards, because remove() deletes the scanner and moves the later ones down; the indexes
    // still to visit stay valid.
    for (int i = scanners.size(); --i >= 0;)
    {
        if (scanners.getUnchecked (i)->isFinished())
        {
            scanners.getUnchecked (i)->waitForThreadToExit (-1);   // past its last step already
            scanners.remove (i);
        }
    }
}

bool ScanManager::isScanning (const juce::String& path)
{
    const juce::ScopedLock sl (lock);
    // The whole text is compared, ignoring case: "e:\" matches "E:\", but "E:\docs" counts as
    // another target than "E:\".
    for (auto* scanner : scanners)
        if (scanner->getTargetPath().compareIgnoreCase (path) == 0)
            return true;
    return false;
}

int ScanManager::getNumScanners() const
{
    const juce::ScopedLock sl (lock);
    return scanners.size();
}

int ScanManager::getNumRunningScanners() const
{
    const juce::ScopedLock sl (lock);
    int running = 0;
    for (auto* scanner : scanners)
        running += scanner->isFinished() ? 0 : 1;
    return running;
}

// Takes ownership of the scanner. It is listed before its thread runs, so a stop request can find
// it from its first step on.
void ScanManager::start (LongTimeScanObject* scanner)
{
    {
        const juce::ScopedLock sl (lock);
        scanners.add (scanner);
    }
    scanner->startThread();
}

void ScanManager::scanDirectory (const juce::String& folder)
{
    removeFinishedScanners();
    if (isScanning (folder))
    {
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Oops!",
                                           folder + "\ndirectory is currently scanning!", "OK");
        return;
    }
    start (new DirScanner (folder));
}

void ScanManager::scanDrive (const juce::String& driveRoot, bool fromDeviceArrival)
{
    removeFinishedScanners();
    if (isScanning (driveRoot))
    {
        if (! fromDeviceArrival)
            juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Oops!",
                                               driveRoot + " drive is currently scanning!", "OK");
        return;
    }
    start (new DiskScanner (driveRoot, fromDeviceArrival));
}

juce::StringArray ScanManager::drivesOfGroup (DriveGroup group, Drives& drives)
{
    juce::StringArray roots;
    const auto mask = drives.getLogicalDrives();
    for (int index = 0; index < 26; ++index)
    {
        // Bit n of the mask belongs to index n. With mask 0x0D (bits 0, 2 and 3), the group "all"
        // gives the roots of indexes 2 and 3, since index 0 is left out. In the switch, continue
        // skips the drive and break goes on to add it.
        if ((mask & (1u << index)) == 0)
            continue;
        const auto root = Drives::rootForIndex (index);
        switch (group)
        {
            case DriveGroup::all:        if (index == 0) continue; break;
            case DriveGroup::hardDrives: if (drives.getDriveType (root) != Drives::fixed) continue; break;
            case DriveGroup::removable:  if (index == 0 || drives.getDriveType (root) != Drives::removable) continue; break;
        }
        roots.add (root);
    }
    return roots;
}

void ScanManager::scanAllDrives()
{
    for (const auto& root : drivesOfGroup (DriveGroup::all, Drives::get()))
        scanDrive (root, false);
}

void ScanManager::scanHardDrives()
{
    for (const auto& root : drivesOfGroup (DriveGroup::hardDrives, Drives::get()))
        scanDrive (root, false);
}

void ScanManager::scanRemovableDrives (bool quiet)
{
    const auto roots = drivesOfGroup (DriveGroup::removable, Drives::get());
    for (const auto& root : roots)
        scanDrive (root, false);
    if (roots.isEmpty() && ! quiet)
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Oops",
                                           "Cannot detect any removable drives!", "OK");
}

void ScanManager::requestStopAll()
{
    // Closing the bridge first also closes the scans' writes (ScanWrites), and releases
    // scanners waiting for a prompt or a window on the message thread.
    MessageThreadBridge::close();
    // A copy of the pointers, so that requestStop() runs without the lock. They stay valid because
    // scanners are removed on the message thread, which is busy here.
    juce::Array<LongTimeScanObject*> running;
    {
        const juce::ScopedLock sl (lock);
        running.addArray (scanners.data(), scanners.size());
    }
    for (auto* scanner : running)
        scanner->requestStop();
    // A scanner in an engine's call waits for the engine's box, which the engine runs
    // on a thread of its own: closed, it counts as unanswered.
    ProcessWindows::closeThoseOfOtherThreads();
}

bool ScanManager::stopAllScans (int timeoutMilliseconds)
{
    requestStopAll();
    juce::Array<LongTimeScanObject*> running;
    {
        const juce::ScopedLock sl (lock);
        running.addArray (scanners.data(), scanners.size());
    }

    const auto started = juce::Time::getMillisecondCounter();
    juce::Array<LongTimeScanObject*> ended;
    for (auto* scanner : running)
    {
        int wait = -1;
        // What is left of the common time: of 1500 ms, a first scanner that took 1000 leaves 500
        // for the next. Once the time is used up the wait is 0, which still collects scanners that
        // have already ended.
        if (timeoutMilliseconds >= 0)
            wait = juce::jmax (0, timeoutMilliseconds - (int) (juce::Time::getMillisecondCounter() - started));
        if (scanner->waitForThreadToExit (wait))
            ended.add (scanner);
    }

    const juce::ScopedLock sl (lock);
    // Removing deletes the scanner, so this is done just for those whose thread was seen to end.
    for (auto* scanner : ended)
        scanners.removeObject (scanner);
    return scanners.isEmpty();
}

void scanSingleFile (const juce::String& path)
{
    auto& settings = *ConfigStore::getInstance();
    PromptState state;
    state.settings = &settings;
    // The box appears when checkFile returns false; on true nothing more is shown here.
    if (! checkFile (*EngineRegistry::getInstance(), path, state))
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Success!",
                                           path + "\nfile scan completed!", "OK");
}
