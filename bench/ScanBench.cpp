// A folder scan through the real DirScanner over a tree sized like a USB stick's,
// against only reading and only digesting the same files in the same run.
#include "bench/BenchRegistry.h"
#include "platform/FileReader.h"
#include "platform/RepaintPump.h"
#include "scanning/DirScanner.h"
#include "scanning/EngineRegistry.h"
#include "scanning/FileDigest.h"
#include "scanning/FileVerdict.h"
#include "scanning/FileWalk.h"
#include "scanning/MessageThreadBridge.h"
#include "scanning/ScanWindowManager.h"
#include "settings/ConfigStore.h"
#include "settings/DefinitionDatabase.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdio>
#include <windows.h>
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

    Tree makeTree (const juce::File& root)
    {
        Tree tree;
        tree.root = root;
        juce::Random random (42);
        juce::HeapBlock<char> data (4000000);
        for (int i = 0; i < 4000000; ++i)
            data[i] = (char) random.nextInt (256);

        for (int i = 0; i < fileCount; ++i)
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

    double readOnly (const Tree& tree)
    {
        juce::HeapBlock<char> buffer (3000000);
        const auto start = juce::Time::getHighResolutionTicks();
        juce::int64 total = 0;
        for (const auto& file : tree.files)
        {
            if (file.getSize() >= firstUndigestedFileSize)
                continue;
            if (auto in = FileReader::get().open (file.getFullPathName()))
                total += in->read (buffer.get(), 3000000);
        }
        const auto seconds = secondsSince (start);
        if (total != tree.digestedBytes)
            std::printf ("  (read %lld of %lld bytes)\n", (long long) total, (long long) tree.digestedBytes);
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

    // The bookkeeping a scan adds per file, without the digests.
    double walkOnly (const Tree& tree, bool withChecks)
    {
        const auto start = juce::Time::getHighResolutionTicks();
        int count = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (tree.root, true, "*.*", juce::File::findFiles,
                                                                juce::File::FollowSymlinks::noCycles))
        {
            if (withChecks)
            {
                const auto file = juce::File (entry.getFile().getFullPathName());
                if (file.existsAsFile() && file.getSize() > 0)
                    count += DefinitionDatabase::getInstance()->containsDefinition ("0123456789ABCDEF0123456789ABCDEF01234567", "0123456789ABCDEF0123456789ABCDEF") ? 2 : 1;
            }
            else
                ++count;
        }
        return secondsSince (start);
    }

    // checkFile over the known list, on this thread: the verdict without the walk.
    double checkEach (const Tree& tree)
    {
        PromptState state;
        state.settings = ConfigStore::getInstance();
        const auto start = juce::Time::getHighResolutionTicks();
        for (const auto& file : tree.files)
            checkFile (*EngineRegistry::getInstance(), file.getFullPathName(), state);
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

    // The whole DirScanner run, window and all, less its fixed one-second closing pause.
    double scan (const Tree& tree, bool withWindow = true)
    {
        if (! withWindow)
            MessageThreadBridge::close();   // openScanWindow then gives no window
        auto* scanner = new DirScanner (tree.root.getFullPathName());
        const auto start = juce::Time::getHighResolutionTicks();
        scanner->startThread();
        // Blocks until a message comes, as the program's own loop does; polling here
        // would keep the wineserver busy and slow the scan it measures.
        while (! scanner->isFinished())
        {
            MsgWaitForMultipleObjectsEx (0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
        }
        const auto seconds = secondsSince (start) - 1.0;
        scanner->waitForThreadToExit (-1);
        delete scanner;
        MessageThreadBridge::reopen();
        return seconds;
    }

    void report (const char* what, double seconds, const Tree& tree, double baseline)
    {
        std::printf ("  %-22s %7.3f s  %8.0f files/s  %7.1f MB/s  %5.2fx read+digest\n", what, seconds,
                     tree.digestedFiles / seconds, (double) tree.digestedBytes / 1e6 / seconds,
                     seconds / baseline);
    }
}

KX_BENCHMARK (FolderScan)
{
    auto workspace = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kx-scan-bench", "");
    auto install = workspace.getChildFile ("install");
    install.createDirectory();
    install.getChildFile ("definitions.xml").replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<definitions/>\n");

    std::printf ("  making %d files...\n", fileCount);
    std::fflush (stdout);
    const auto tree = makeTree (workspace.getChildFile ("stick"));
    std::printf ("  %d files, %d digested, %.1f MB digested\n", fileCount, tree.digestedFiles,
                 (double) tree.digestedBytes / 1e6);

    ConfigStore::createInstance (install.getFullPathName());
    DefinitionDatabase::getInstance();
    EngineRegistry::getInstance();
    ScanWindowManager::getInstance();

    RepaintPump repaints;   // as the program has
    readOnly (tree);   // warm the cache so every pass reads from memory
    // Best of five rounds, taken in turn, so that other work on the machine counts less.
    double bestRead = 1e9, bestDigest = 1e9, bestScan = 1e9, bestQuietScan = 1e9, bestCheck = 1e9;
    for (int round = 0; round < 5; ++round)
    {
        bestRead = juce::jmin (bestRead, readOnly (tree));
        bestDigest = juce::jmin (bestDigest, digestOnly (tree));
        bestScan = juce::jmin (bestScan, scan (tree));
        bestQuietScan = juce::jmin (bestQuietScan, scan (tree, false));
        bestCheck = juce::jmin (bestCheck, checkEach (tree));
    }
    const double readAndDigest = bestDigest;   // one read serves both digests
    report ("read only", bestRead, tree, readAndDigest);
    report ("read + both digests", bestDigest, tree, readAndDigest);
    report ("DirScanner", bestScan, tree, readAndDigest);
    report ("DirScanner, no window", bestQuietScan, tree, readAndDigest);
    report ("checkFile loop", bestCheck, tree, readAndDigest);
    report ("walk only", walkOnly (tree, false), tree, readAndDigest);
    report ("FileWalk with progress", fileWalkOnly (tree), tree, readAndDigest);
    report ("walk + stat + lookup", walkOnly (tree, true), tree, readAndDigest);
    std::printf ("  scan / (read + digest) = %.3f (target <= 1.15)\n", bestScan / readAndDigest);

    MessageThreadBridge::close();
    ScanWindowManager::deleteInstance();
    EngineRegistry::deleteInstance();
    DefinitionDatabase::deleteInstance();
    ConfigStore::deleteInstance();
    MessageThreadBridge::reopen();
    workspace.deleteRecursively();
}
