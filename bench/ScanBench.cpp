// A folder scan as the user starts it (ScanManager, its window, 100,000 definitions)
// over a tree sized like a USB stick's, against only opening and reading the same
// files through FileReader in the same run; and drive scans of two drives at once
// against one.
#include "bench/BenchRegistry.h"
#include "platform/FileReader.h"
#include "platform/RepaintPump.h"
#include "quarantine/DetectionHistory.h"
#include "quarantine/QuarantineStore.h"
#include "scanning/DirScanner.h"
#include "scanning/EngineRegistry.h"
#include "scanning/FileDigest.h"
#include "scanning/FileVerdict.h"
#include "scanning/FileWalk.h"
#include "scanui/MessageThreadBridge.h"
#include "scanui/WindowedScanFrontEnd.h"
#include "scanning/ReadAhead.h"
#include "scanning/ScanManager.h"
#include "scanning/ScanScope.h"
#include "scanui/ScanWindowManager.h"
#include "settings/ConfigStore.h"
#include "settings/DefinitionDatabase.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdio>
#include <windows.h>
#include <thread>
#include <vector>

namespace
{
    constexpr int fileCount = 10000;

    struct Tree
    {
        juce::File root;
        std::vector<juce::File> files;
        juce::int64 digestedBytes = 0;   // what the scan reads: files below the digest limit
        int digestedFiles = 0;
    };

    // Mostly 1-100 KB, one in fifty up to 2.9 MB, one in a thousand above 3 MB.
    juce::int64 sizeOfFile (juce::Random& random, int index)
    {
        if (index % 1000 == 999)
            return 3000000 + random.nextInt (1000000);
        if (index % 50 == 49)
            return 100000 + random.nextInt (2800000);
        return 1024 + random.nextInt (99 * 1024);
    }

    Tree makeTree (const juce::File& root, int count = fileCount)
    {
        Tree tree;
        tree.root = root;
        juce::Random random (42);
        juce::HeapBlock<char> data (4000000);
        for (int i = 0; i < 4000000; ++i)
            data[i] = (char) random.nextInt (256);

        for (int i = 0; i < count; ++i)
        {
            const auto size = sizeOfFile (random, i);
            auto folder = root.getChildFile ("dir" + juce::String (i / 200)).getChildFile ("sub" + juce::String (i % 5));
            folder.createDirectory();
            auto file = folder.getChildFile ("file" + juce::String (i) + ".bin");
            data[0] = (char) i;   // every file different
            data[1] = (char) (i >> 8);
            file.replaceWithData (data.get(), (size_t) size);
            tree.files.push_back (file);
            if (size < firstUndigestedFileSize)
            {
                tree.digestedBytes += size;
                ++tree.digestedFiles;
            }
        }
        return tree;
    }

    double secondsSince (juce::int64 start)
    {
        return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
    }

    // The baseline: every file opened through the scan's own seam, and read when it is
    // below the digest limit; nothing else.
    double readOnly (const Tree& tree)
    {
        juce::HeapBlock<char> buffer (3000000);
        const auto start = juce::Time::getHighResolutionTicks();
        juce::int64 total = 0;
        for (const auto& file : tree.files)
            if (auto in = FileReader::get().open (file.getFullPathName()))
                if (in->getTotalLength() < firstUndigestedFileSize)
                    total += in->read (buffer.get(), 3000000);
        const auto seconds = secondsSince (start);
        if (total != tree.digestedBytes)
            std::printf ("  (read %lld of %lld bytes)\n", (long long) total, (long long) tree.digestedBytes);
        return seconds;
    }

    // Both drives opened and read at once, a thread each: how far Wine lets two scans
    // overlap at all.
    double readBothAtOnce (const Tree& first, const Tree& second)
    {
        const auto start = juce::Time::getHighResolutionTicks();
        std::thread other ([&second] { readOnly (second); });
        readOnly (first);
        other.join();
        return secondsSince (start);
    }

    // The scanners' read-ahead on its own: walk, open and read, handed over in order.
    double readAheadOnly (const Tree& tree)
    {
        const auto start = juce::Time::getHighResolutionTicks();
        const ScanScope scope (tree.root.getFullPathName());   // as a scan has it
        ReadAhead ahead (tree.root, firstUndigestedFileSize, nullptr, &scope);
        juce::int64 total = 0;
        while (auto* file = ahead.next())
            total += (juce::int64) file->read.contentsSize;
        const auto seconds = secondsSince (start);
        if (total != tree.digestedBytes)
            std::printf ("  (read ahead %lld of %lld bytes)\n", (long long) total, (long long) tree.digestedBytes);
        return seconds;
    }

    double digestOnly (const Tree& tree)
    {
        const auto start = juce::Time::getHighResolutionTicks();
        int unreadable = 0;
        for (const auto& file : tree.files)
            if (file.getSize() < firstUndigestedFileSize
                && getFileDigests (file.getFullPathName()).sha1 == "NULL")
                ++unreadable;
        const auto seconds = secondsSince (start);
        if (unreadable != 0)
            std::printf ("  (%d files unreadable)\n", unreadable);
        return seconds;
    }

    // A front end without windows: no scan of the benchmark's trees asks anything.
    struct WindowlessFrontEnd : public ScanFrontEnd
    {
        VirusAnswer askVirusFound (const juce::String&, const juce::String&, const juce::String&,
                                   const juce::String&) override { return VirusAnswer::none; }
        bool askYesNo (const juce::String&, const juce::String&) override { return false; }
        void showBox (const Box&, const std::function<bool()>&) override {}
        std::unique_ptr<ScanProgress> openProgress() override { return nullptr; }
        void close() override {}
        bool isClosed() const override { return false; }
    };

    // checkFile over the known list, on this thread: the verdict without the walk.
    double checkEach (const Tree& tree)
    {
        PromptState state;
        state.settings = ConfigStore::getInstance();
        WindowlessFrontEnd windowless;
        const auto start = juce::Time::getHighResolutionTicks();
        for (const auto& file : tree.files)
            checkFile (*EngineRegistry::getInstance(), windowless, file.getFullPathName(), state);
        return secondsSince (start);
    }

    // The scanners' own walk, progress estimate included.
    double fileWalkOnly (const Tree& tree)
    {
        const auto start = juce::Time::getHighResolutionTicks();
        FileWalk walk (tree.root);
        double sum = 0;
        while (walk.next())
            sum += walk.getEstimatedProgress() + (double) walk.getFile().getFullPathName().length();
        const auto seconds = secondsSince (start);
        return sum > 0 ? seconds : seconds;
    }

    // Dispatches as the program's own loop does until no scan runs; polling here would
    // keep the wineserver busy and slow the scans it measures.
    void waitForScans()
    {
        auto* scans = ScanManager::getInstance();
        while (scans->getNumRunningScanners() > 0)
        {
            MsgWaitForMultipleObjectsEx (0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
        }
    }

    // Scans as the user starts them, each with its window, less the fixed one-second
    // closing pause: a folder, or drive scans of the given roots at once.
    double scanThroughManager (const juce::StringArray& targets, bool asDrives)
    {
        auto* scans = ScanManager::getInstance();
        const auto start = juce::Time::getHighResolutionTicks();
        for (const auto& target : targets)
        {
            if (asDrives)
                scans->scanDrive (target, false);
            else
                scans->scanDirectory (target);
        }
        waitForScans();
        return secondsSince (start) - 1.0;
    }

    // The whole DirScanner run without a window, less its closing pause.
    double scanWithoutWindow (const Tree& tree)
    {
        WindowlessFrontEnd windowless;
        auto* scanner = new DirScanner (tree.root.getFullPathName(), *EngineRegistry::getInstance(), windowless);
        const auto start = juce::Time::getHighResolutionTicks();
        scanner->startThread();
        while (! scanner->isFinished())
        {
            MsgWaitForMultipleObjectsEx (0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
        }
        const auto seconds = secondsSince (start) - 1.0;
        scanner->waitForThreadToExit (-1);
        delete scanner;
        return seconds;
    }

    // Definitions shaped as the update writes them; every hundredth file of the tree
    // has its SHA-1 among them with another MD5, so its MD5 is taken and still matches
    // nothing (no prompt stops the scan). Written as text: building 100,000 elements
    // would cost the benchmark a minute of setting up.
    void writeDefinitions (const juce::File& file, const Tree& tree, int count)
    {
        juce::Random random (7);
        const auto randomHex = [&random] (int digits)
        {
            juce::String hex;
            while (hex.length() < digits)
                hex << juce::String::toHexString (random.nextInt64()).paddedLeft ('0', 16);
            return hex.substring (0, digits).toUpperCase();
        };
        juce::MemoryOutputStream out;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<definitions>\n";
        const auto definition = [&out] (const juce::String& name, const juce::String& md5)
        {
            out << "  <" << name << " md5=\"" << md5 << "\" risk=\"Bench.Virus\" custom=\"false\"/>\n";
        };
        int made = 0;
        for (size_t i = 0; i < tree.files.size() && made < count; i += 100)
            if (tree.files[i].getSize() < firstUndigestedFileSize)
            {
                definition (getFileSha1 (tree.files[i].getFullPathName()), randomHex (32));
                ++made;
            }
        for (; made < count; ++made)
            definition (randomHex (40), randomHex (32));
        out << "</definitions>\n";
        file.replaceWithData (out.getData(), out.getDataSize());
    }

    void report (const char* what, double seconds, const Tree& tree, double baseline)
    {
        std::printf ("  %-24s %7.3f s  %8.0f files/s  %7.1f MB/s  %5.2fx open+read\n", what, seconds,
                     tree.digestedFiles / seconds, (double) tree.digestedBytes / 1e6 / seconds,
                     seconds / baseline);
    }
}

KX_BENCHMARK (FolderScan)
{
    auto workspace = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kx-scan-bench", "");
    auto install = workspace.getChildFile ("install");
    install.createDirectory();

    std::printf ("  making %d files, and two drives of %d...\n", fileCount, fileCount / 2);
    std::fflush (stdout);
    const auto tree = makeTree (workspace.getChildFile ("stick"));
    const Tree drives[] = { makeTree (workspace.getChildFile ("driveA"), fileCount / 2),
                            makeTree (workspace.getChildFile ("driveB"), fileCount / 2) };
    std::printf ("  %d files, %d digested, %.1f MB digested\n", fileCount, tree.digestedFiles,
                 (double) tree.digestedBytes / 1e6);
    constexpr int definitionCount = 100000;
    writeDefinitions (install.getChildFile ("definitions.xml"), tree, definitionCount);

    ConfigStore::createInstance (install.getFullPathName());
    if (DefinitionDatabase::getInstance()->getNumDefinitions() != definitionCount)
        std::printf ("  !! %d definitions loaded\n", DefinitionDatabase::getInstance()->getNumDefinitions());
    WindowedScanFrontEnd frontEnd (*ScanWindowManager::getInstance());
    QuarantineStore quarantine (workspace.getChildFile ("Quarantine"));
    DetectionHistory history (workspace.getChildFile ("history.txt"));
    ScanManager::createInstance (*EngineRegistry::createInstance (quarantine, history), frontEnd);

    RepaintPump repaints;   // as the program has
    readOnly (tree);   // warm the cache so every pass reads from memory
    for (const auto& drive : drives)
        readOnly (drive);

    // Best of five rounds, taken in turn, so that other work on the machine counts less.
    const auto folder = juce::StringArray (tree.root.getFullPathName());
    const auto rootOf = [] (const Tree& t) { return t.root.getFullPathName() + "\\"; };
    double bestRead = 1e9, bestScan = 1e9, bestQuietScan = 1e9, bestCheck = 1e9, bestAhead = 1e9, bestDigest = 1e9;
    double bestOneDrive = 1e9, bestTwoDrives = 1e9, bestDriveRead = 1e9, bestBothRead = 1e9, bestEmpty = 1e9;
    const auto empty = workspace.getChildFile ("empty");
    empty.createDirectory();
    for (int round = 0; round < 5; ++round)
    {
        bestRead = juce::jmin (bestRead, readOnly (tree));
        bestScan = juce::jmin (bestScan, scanThroughManager (folder, false));
        bestAhead = juce::jmin (bestAhead, readAheadOnly (tree));
        bestQuietScan = juce::jmin (bestQuietScan, scanWithoutWindow (tree));

        bestEmpty = juce::jmin (bestEmpty, scanThroughManager ({ empty.getFullPathName() }, false));
        bestDriveRead = juce::jmin (bestDriveRead, readOnly (drives[0]));
        bestBothRead = juce::jmin (bestBothRead, readBothAtOnce (drives[0], drives[1]));
        bestOneDrive = juce::jmin (bestOneDrive, scanThroughManager ({ rootOf (drives[0]) }, true));
        bestTwoDrives = juce::jmin (bestTwoDrives, scanThroughManager ({ rootOf (drives[0]), rootOf (drives[1]) }, true));
    }
    report ("open + read only", bestRead, tree, bestRead);
    report ("ScanManager folder scan", bestScan, tree, bestRead);
    report ("read-ahead alone", bestAhead, tree, bestRead);
    report ("DirScanner, no window", bestQuietScan, tree, bestRead);
    bestCheck = checkEach (tree);
    bestDigest = digestOnly (tree);
    report ("checkFile loop (once)", bestCheck, tree, bestRead);
    report ("getFileDigests (once)", bestDigest, tree, bestRead);
    report ("FileWalk with progress", fileWalkOnly (tree), tree, bestRead);
    std::printf ("  a scan's fixed cost (window, empty folder): %.3f s\n", bestEmpty);
    std::printf ("  folder scan / (open + read) = %.3f (target <= 1.15)\n", bestScan / bestRead);
    std::printf ("  drive scans of %d files each: one %.3f s (open + read %.3f s, %.2fx); two at once %.3f s,"
                 " two / one = %.2f (open + read of both at once %.3f s, %.2f of one)\n",
                 fileCount / 2, bestOneDrive, bestDriveRead, bestOneDrive / bestDriveRead, bestTwoDrives,
                 bestTwoDrives / bestOneDrive, bestBothRead, bestBothRead / bestDriveRead);

    MessageThreadBridge::close();
    ScanManager::deleteInstance();
    ScanWindowManager::deleteInstance();
    EngineRegistry::deleteInstance();
    DefinitionDatabase::deleteInstance();
    ConfigStore::deleteInstance();
    MessageThreadBridge::reopen();
    workspace.deleteRecursively();
}
