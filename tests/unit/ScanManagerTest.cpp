#include "VerdictTestSupport.h"
#include "KestrixVersion.h"
#include "platform/Drives.h"
#include "platform/FileReader.h"
#include "platform/Shell.h"
#include "scanning/FileDigest.h"
#include "scanning/FileWalk.h"
#include "scanning/ReadAhead.h"
#include "scanning/ScanManager.h"
#include "scanui/ScanWindowManager.h"

using namespace VerdictTestSupport;

namespace
{
    // Drives by letter: type per present drive.
    struct FakeDrives : public Drives
    {
        std::map<char, int> types;
        uint32_t getLogicalDrives() override
        {
            uint32_t mask = 0;
            for (auto& [letter, type] : types)
                mask |= 1u << (letter - 'A');
            return mask;
        }
        int getDriveType (const juce::String& root) override
        {
            const auto letter = (char) juce::CharacterFunctions::toUpperCase (root[0]);
            const auto it = types.find (letter);
            return it == types.end() ? (int) noRootDir : it->second;
        }
    };

    struct RecordingShell : public Shell
    {
        juce::StringArray opened;
        void open (const juce::String& target) override { opened.add (target); }
    };

    // The real reader, counting opens; the open of holdAt waits until the test lets it go.
    struct CountingFileReader : public FileReader
    {
        std::unique_ptr<OpenedFile> open (const juce::String& path) override
        {
            ++opens;
            if (path == holdAt)
            {
                reachedHold.signal();
                EXPECT_TRUE (release.wait (60000)) << "the test never let the open go";
            }
            return real.open (path);
        }
        WindowsFileReader real;
        std::atomic<int> opens { 0 };
        juce::String holdAt;
        juce::WaitableEvent reachedHold { true }, release { true };
    };
}

TEST (ScanDriveGroups, PickDrivesByTypeInLetterOrder)
{
    FakeDrives drives;
    drives.types = { { 'A', Drives::removable }, { 'C', Drives::fixed }, { 'D', Drives::cdrom },
                     { 'E', Drives::removable }, { 'F', Drives::remote }, { 'G', Drives::fixed } };
    using G = ScanManager::DriveGroup;
    const struct { G group; juce::StringArray expected; } cases[] = {
        { G::all,        { "C:\\", "D:\\", "E:\\", "F:\\", "G:\\" } },   // never A, any type
        { G::hardDrives, { "C:\\", "G:\\" } },
        { G::removable,  { "E:\\" } },                                  // A skipped though removable
    };
    for (const auto& c : cases)
        EXPECT_EQ (ScanManager::drivesOfGroup (c.group, drives), c.expected);

    drives.types = { { 'A', Drives::fixed } };
    EXPECT_EQ (ScanManager::drivesOfGroup (G::hardDrives, drives), juce::StringArray ("A:\\"));
    EXPECT_TRUE (ScanManager::drivesOfGroup (G::all, drives).isEmpty());
}

// The scanners on their threads with the program's singletons over a throw-away
// installation, the real windows and prompts.
class ScanManagerTest : public ::testing::Test
{
protected:
    ScanManagerTest()
    {
        settings = ConfigStore::createInstance (install.get().getFullPathName());
        settings->silent_mode = true;
        definitions = DefinitionDatabase::getInstance();
        EngineRegistry::createInstance (quarantine, history);
        frontEnd = std::make_unique<WindowedScanFrontEnd> (*ScanWindowManager::getInstance());
        scans = ScanManager::createInstance (*EngineRegistry::getInstance(), *frontEnd);
    }

    ~ScanManagerTest() override
    {
        ScanManager::deleteInstance();   // stops and joins what still runs
        frontEnd.reset();
        ScanWindowManager::deleteInstance();
        EngineRegistry::deleteInstance();
        DefinitionDatabase::deleteInstance();
        ConfigStore::deleteInstance();
        MessageThreadBridge::reopen();
    }

    juce::File infected (const juce::String& name, int seed)
    {
        auto file = target.write (name, contentOfSize (2000, "infected", seed));
        const auto digests = getFileDigests (file.getFullPathName());
        definitions->addDefinition (digests.sha1, digests.md5, "worm", false);
        return file;
    }

    bool allDone() { return pumpUntil ([this] { return ScanWindowManager::getInstance()->getNumWindows() == 0
                                                       && scans->getNumRunningScanners() == 0; }); }

    LightLook look;
    CountingSound sound;
    Sound::ScopedFake soundFake { sound };
    FakeDrives drives;
    Drives::ScopedFake drivesFake { drives };
    RecordingShell shell;
    Shell::ScopedFake shellFake { shell };
    TempFolder install { "kx-install" };
    QuarantineStore quarantine { install.get().getChildFile ("Quarantine") };
    DetectionHistory history { install.get().getChildFile ("history.txt") };
    TempFolder target { "kx-target" };
    ConfigStore* settings = nullptr;
    DefinitionDatabase* definitions = nullptr;
    std::unique_ptr<WindowedScanFrontEnd> frontEnd;
    ScanManager* scans = nullptr;
};

TEST_F (ScanManagerTest, FolderScanWalksEveryFileBelowTheFolder)
{
    const auto top = infected ("top.exe", 1);
    const auto deep = infected (juce::String::fromUTF8 ("a/b/c/\xD0\xB2\xD0\xB8\xD1\x80\xD1\x83\xD1\x81.exe"), 2);
    const auto hidden = infected ("a/hidden.exe", 3);
    SetFileAttributesW (hidden.getFullPathName().toWideCharPointer(),
                        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
    const auto clean = target.write ("a/b/readme.txt", juce::String ("clean"));

    scans->scanDirectory (target.get().getFullPathName());
    ASSERT_TRUE (allDone());
    EXPECT_FALSE (top.exists());
    EXPECT_FALSE (deep.exists());
    EXPECT_FALSE (hidden.exists());
    EXPECT_TRUE (clean.existsAsFile());
}

// Reading ahead, a scan still keeps to its folder: a folder link out of it is not
// walked, and a file link out of it is read but neither judged nor deleted, though
// both lead to known viruses; a link inside is judged as any file.
TEST_F (ScanManagerTest, AFolderScanDeletesNothingOutsideTheFolder)
{
    TempFolder elsewhere ("kx-elsewhere");
    const auto outside = elsewhere.write ("important.doc", contentOfSize (2000, "infected", 7));
    const auto outsideDeep = elsewhere.write ("deep/other.doc", contentOfSize (2000, "infected", 8));
    for (const auto& file : { outside, outsideDeep })
    {
        const auto digests = getFileDigests (file.getFullPathName());
        definitions->addDefinition (digests.sha1, digests.md5, "worm", false);
    }
    const auto inside = infected ("sub/inside.exe", 9);
    const auto insideTarget = infected ("sub/target.exe", 10);
    ASSERT_TRUE (target.link ("docs", elsewhere.get()));
    ASSERT_TRUE (target.link ("doc.lnk", outside));
    ASSERT_TRUE (target.link ("inner.lnk", insideTarget));

    scans->scanDirectory (target.get().getFullPathName());
    ASSERT_TRUE (allDone());
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (outsideDeep.existsAsFile());
    EXPECT_FALSE (inside.exists());
    EXPECT_FALSE (insideTarget.exists());   // what the inside link reaches
}

TEST_F (ScanManagerTest, SecondRequestForATargetBeingScannedIsRefused)
{
    // Every scan of the folder stops at the prompt for this file until the test lets
    // it go, so the first scan is certainly still running when the others are asked for.
    settings->silent_mode = false;
    infected ("held.exe", 1);
    bool released = false;
    BoxAnswerer answerer ([&released] (const SeenBox& box, int)
    {
        if (box.title == "Virus Found!")
            return released ? juce::String ("Ignore") : juce::String();
        return juce::String ("OK");
    });
    const auto refusals = [&answerer]
    {
        std::vector<SeenBox> oops;
        for (const auto& box : answerer.seen)
            if (box.title != "Virus Found!")
                oops.push_back (box);
        return oops;
    };
    const auto folder = target.get().getFullPathName();
    const auto root = target.asRoot();

    scans->scanDirectory (folder);
    ASSERT_TRUE (pumpUntil ([&answerer] { return ! answerer.seen.empty(); }));
    scans->scanDirectory (folder.toUpperCase());       // the comparison ignores case
    scans->scanDrive (root, false);                    // a drive scan: its own scanner
    scans->scanDrive (root.toLowerCase(), false);
    scans->scanDrive (root, true);                     // an arrival: dropped silently
    EXPECT_EQ (scans->getNumScanners(), 2);

    const auto seen = refusals();
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (seen[0].title, "Oops!");
    EXPECT_EQ (seen[0].message, folder.toUpperCase() + "\ndirectory is currently scanning!");
    EXPECT_EQ (seen[0].icon, juce::AlertWindow::InfoIcon);
    EXPECT_EQ (seen[1].message, root.toLowerCase() + " drive is currently scanning!");

    released = true;
    ASSERT_TRUE (allDone());
    scans->scanDirectory (folder);                     // a finished scan blocks nothing
    EXPECT_EQ (scans->getNumScanners(), 1);
    ASSERT_TRUE (allDone());
    EXPECT_EQ (refusals().size(), 2u);
}

TEST_F (ScanManagerTest, NoRemovableDriveIsReportedUnlessQuiet)
{
    drives.types = { { 'A', Drives::removable }, { 'C', Drives::fixed } };
    BoxAnswerer answerer ([] (const SeenBox&, int) { return juce::String ("OK"); });
    scans->scanRemovableDrives (true);
    pump (100);
    EXPECT_TRUE (answerer.seen.empty());

    scans->scanRemovableDrives (false);
    ASSERT_EQ (answerer.seen.size(), 1u);
    EXPECT_EQ (answerer.seen[0].title, "Oops");
    EXPECT_EQ (answerer.seen[0].message, "Cannot detect any removable drives!");
    EXPECT_EQ (scans->getNumScanners(), 0);
}

TEST_F (ScanManagerTest, OpticalDriveIsWalkedButItsAutorunIsNotInspected)
{
    const auto program = target.write ("setup.exe", contentOfSize (3000, "program", 5));
    const auto autorun = target.write ("autorun.inf", juce::String ("[autorun]\r\nopen=setup.exe\r\n"));
    const auto virus = infected ("virus.exe", 6);

    // The folder stands in for a drive root; its "drive" reports the type.
    const auto letter = (char) target.asRoot()[0];
    for (const int type : { (int) Drives::cdrom, (int) Drives::removable })
    {
        SCOPED_TRACE (type);
        drives.types = { { letter, type } };
        if (! virus.exists())
            infected ("virus.exe", 6);
        scans->scanDrive (target.asRoot(), false);
        ASSERT_TRUE (allDone());
        EXPECT_FALSE (virus.exists());
        EXPECT_EQ (autorun.exists(), type == Drives::cdrom);
        EXPECT_EQ (definitions->getNumDefinitions(), type == Drives::cdrom ? 1 : 2);
    }
    EXPECT_TRUE (shell.opened.isEmpty());   // never asked to open after a panel scan
    (void) program;
}

TEST_F (ScanManagerTest, ArrivalScanOpensTheDriveOnlyWithDriveOpen)
{
    drives.types = { { (char) target.asRoot()[0], Drives::removable } };
    for (const bool driveOpen : { false, true })
    {
        settings->drive_open = driveOpen;
        scans->scanDrive (target.asRoot(), true);
        ASSERT_TRUE (allDone());
    }
    EXPECT_EQ (shell.opened, juce::StringArray (target.asRoot()));
}

TEST_F (ScanManagerTest, ClosingTheWindowCancelsButStillFinishesForASecond)
{
    constexpr int count = 300;
    for (int i = 0; i < count; ++i)
        target.write ("many/file" + juce::String (i) + ".txt", contentOfSize (20000, "clean", i));
    settings->silent_mode = false;
    // The scan is held at a file early in its walk until the window has been closed, so
    // it cannot have finished by itself first, however slow the machine.
    CountingFileReader reader;
    FileWalk walk (target.get());
    for (int i = 0; i <= 40 && walk.next(); ++i)
        reader.holdAt = walk.getFile().getFullPathName();
    FileReader::ScopedFake fake (reader);
    struct ReleasedAtTheEnd   // whatever happens, the scan ends before the reader goes
    {
        ~ReleasedAtTheEnd() { held.release.signal(); ScanManager::getInstance()->stopAllScans(); }
        CountingFileReader& held;
    } releasedAtTheEnd { reader };
    scans->scanDirectory (target.get().getFullPathName());
    ASSERT_TRUE (pumpUntil ([] { return ScanWindowManager::getInstance()->getNumWindows() == 1; }));
    ASSERT_TRUE (pumpUntil ([&reader] { return reader.reachedHold.wait (0); }));

    // The user presses the close button: the window stays until the scan has wound down.
    auto* window = dynamic_cast<juce::DocumentWindow*> (juce::TopLevelWindow::getActiveTopLevelWindow());
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        if (auto* w = dynamic_cast<juce::DocumentWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)); w != nullptr && w->getName() == KX_WINDOW_TITLE)
            window = w;
    ASSERT_NE (window, nullptr);
    window->closeButtonPressed();
    const auto cancelled = juce::Time::getMillisecondCounter();
    reader.release.signal();
    EXPECT_TRUE (pumpUntil ([] { return ScanWindowManager::getInstance()->getNumWindows() == 0; }));
    const auto closed = juce::Time::getMillisecondCounter();
    EXPECT_GE (closed - cancelled, 900u);     // "Finishing..." for a second
    // Held at the 41st file, with two readers each at most a bounded number of files
    // ahead: a scan that went on after the close would have opened them all.
    EXPECT_LT (reader.opens.load(), count) << "the scan read on after its window was closed";
}

// While a verdict waits (another scan's prompt holds the verdict lock), the scan reads
// ahead no further than its bound; shutting down then ends the scanner and its reading
// threads without the verdict ever being given.
TEST_F (ScanManagerTest, AScanWaitingForTheVerdictLockReadsAheadBoundedlyAndStopsAtShutdown)
{
    constexpr int count = 600;
    for (int i = 0; i < count; ++i)
        target.write ("many/file" + juce::String (i) + ".txt", contentOfSize (1000, "clean", i));
    CountingFileReader reader;
    FileReader::ScopedFake fake (reader);

    // Stands for a prompt open in another scan: holds the lock until shutdown begins.
    juce::WaitableEvent held;
    std::thread holder ([&held]
    {
        const EngineRegistry::VerdictLock lock;
        held.signal();
        while (! MessageThreadBridge::isClosed())
            juce::Thread::sleep (5);
    });
    ASSERT_TRUE (held.wait (10000));

    scans->scanDirectory (target.get().getFullPathName());
    ASSERT_TRUE (pumpUntil ([&reader] { return reader.opens >= (int) ReadAhead::defaultMaxFiles; }));

    {
        DeadlockWatchdog watchdog ("stopAllScans", 30);
        scans->stopAllScans();
    }
    holder.join();
    EXPECT_EQ (scans->getNumScanners(), 0);
    // Everything that read is joined: the files the bound let in were opened, no more.
    EXPECT_EQ (reader.opens.load(), (int) ReadAhead::defaultMaxFiles);
}

// A scan stuck in a system call (here: the open of the program its autorun.inf names)
// does not hold up the end: stopping gives up on it after the time allowed and leaves
// it. When the call comes back at last, the scan writes nothing: neither the program
// it would define nor the deletion of autorun.inf that silent mode would do.
TEST_F (ScanManagerTest, AScanStuckInASystemCallIsLeftBehindAndWritesNothingAfterTheEnd)
{
    struct StuckOpen : public FileReader
    {
        std::unique_ptr<OpenedFile> open (const juce::String& path) override
        {
            if (path.endsWithIgnoreCase ("setup.exe"))
            {
                entered.signal();
                released.wait();
            }
            return real.open (path);
        }
        WindowsFileReader real;
        juce::WaitableEvent entered { true }, released { true };
    } reader;
    FileReader::ScopedFake fake (reader);
    struct ReleasedAtTheEnd   // whatever happens, the scan ends before the reader goes
    {
        ~ReleasedAtTheEnd() { stuck.released.signal(); ScanManager::getInstance()->stopAllScans(); }
        StuckOpen& stuck;
    } releasedAtTheEnd { reader };

    const auto program = target.write ("setup.exe", contentOfSize (2000, "MZ", 3));
    const auto autorun = target.write ("autorun.inf", juce::String ("[autorun]\r\nopen=setup.exe\r\n"));
    const auto virus = infected ("virus.exe", 4);
    drives.types = { { (char) target.asRoot()[0], Drives::removable } };
    const auto definitionsBefore = definitions->getNumDefinitions();

    scans->scanDrive (target.asRoot(), false);
    ASSERT_TRUE (pumpUntil ([&reader] { return reader.entered.wait (0); }));

    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (scans->stopAllScans (300));
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 3000u);
    EXPECT_EQ (scans->getNumScanners(), 1);   // left behind, with everything it uses

    reader.released.signal();
    {
        DeadlockWatchdog watchdog ("stopAllScans after the release", 30);
        EXPECT_TRUE (scans->stopAllScans());
    }
    EXPECT_EQ (definitions->getNumDefinitions(), definitionsBefore);
    EXPECT_TRUE (autorun.existsAsFile());
    EXPECT_TRUE (virus.existsAsFile());
    EXPECT_TRUE (program.existsAsFile());
}
