/*
 * Runs the engine registry on temporary installations whose test engines write load, unload and
 * scan events to a log, then compares that log with what the registry and checkFile report.
 * Engines get in when the registry is built, are called through checkFile, and go on
 * unloadEngines() or deleteInstance(). The last tests take the registry's VerdictLock from two
 * threads, to check that it is reentrant and does not hang the message thread.
 */
#include "FakeScanFrontEnd.h"
#include "VerdictTestSupport.h"
#include "scanning/FileVerdict.h"
#include "settings/RegistryAccess.h"

using namespace VerdictTestSupport;

namespace
{
    // An event holds the DLL's name up to its first bar, so "first.dll|C:\x.exe|deleteAll=0" gives
    // "first.dll"; an event without a bar is kept whole. Order and duplicates stay, which lets
    // callers compare whole load orders.
    juce::StringArray dllNames (const juce::StringArray& events)
    {
        juce::StringArray names;
        for (const auto& e : events)
            names.add (e.upToFirstOccurrenceOf ("|", false, false));
        return names;
    }
}

TEST (EngineRegistry, LoadsEveryDllBelowTheEnginesFolderAndKeepsOnlyThoseWithScanFile)
{
    // The two lists pair up by position: the NoScanFileEngine, fourth in the first list, is
    // installed as noexport.dll. Five libraries can be loaded and four of them are kept.
    Installation install ({ "ClaimingEngine", "ClaimingEngine", "ClaimingEngine", "NoScanFileEngine", "ClaimingEngine" },
                          { "top.dll", "sub\\deeper\\nested.dll", "hidden.dll", "noexport.dll", "upper.DLL" });
    const auto engines = install.enginesFolder();
    // A folder search that leaves out hidden files would miss this engine, and the count below
    // would be 3.
    ASSERT_TRUE (SetFileAttributesW (engines.getChildFile ("hidden.dll").getFullPathName().toWideCharPointer(),
                                     FILE_ATTRIBUTE_HIDDEN));
    // Not libraries, or not loadable: skipped without harm.
    engines.getChildFile ("broken.dll").replaceWithText ("not a library");
    // This one is a working engine, so only its extension keeps it out of the count.
    ASSERT_TRUE (VerdictTestSupport::testEngine ("ClaimingEngine").copyFileTo (engines.getChildFile ("other.dll.txt")));
    // The name matches a search for DLLs, but it is a folder and cannot be loaded.
    ASSERT_TRUE (engines.getChildFile ("folder.dll").createDirectory());

    // Asked for only once the folder is complete, so the odd files above are there when the
    // engines load.
    auto& registry = install.getRegistry();
    EXPECT_EQ (registry.getNumEngines(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE (registry.getEntryPoint (i), nullptr) << i;
    // Valid indexes are 0 to 3. One past the end and a negative index must both give null instead
    // of reading outside the list.
    EXPECT_EQ (registry.getEntryPoint (4), nullptr);
    EXPECT_EQ (registry.getEntryPoint (-1), nullptr);

    auto loaded = dllNames (install.log.events ("load"));
    // The order in which a folder search returns files is not what this test is about, so the
    // names are sorted, ignoring case, before they are compared.
    loaded.sort (true);
    EXPECT_EQ (loaded, juce::StringArray ({ "hidden.dll", "nested.dll", "noexport.dll", "top.dll", "upper.DLL" }));
    // The library without scanFile went again at once.
    EXPECT_EQ (dllNames (install.log.events ("unload")), juce::StringArray { "noexport.dll" });
}

TEST (EngineRegistry, UnloadFreesTheLibrariesInLoadOrderAndOffersNoEngineAfterwards)
{
    Installation install ({ "ClaimingEngine", "ClaimingEngine", "ClaimingEngine" }, { "a.dll", "b.dll", "sub\\c.dll" });
    auto& registry = install.getRegistry();
    ASSERT_EQ (registry.getNumEngines(), 3);
    // Taken from the log, not assumed from the file names: the test requires that both orders are
    // equal, not that either is alphabetical.
    const auto loadOrder = dllNames (install.log.events ("load"));

    registry.unloadEngines();
    EXPECT_EQ (dllNames (install.log.events ("unload")), loadOrder);
    EXPECT_EQ (registry.getNumEngines(), 0);
    EXPECT_EQ (registry.getEntryPoint (0), nullptr);

    // A scanner that comes by later finds no engine to call.
    install.settings->ext_engines = true;
    TempFolder files ("kx-files");
    // ClaimingEngine claims a file with this text, and ext_engines is on, so the false below can
    // only come from the registry being empty.
    const auto path = files.write ("late.exe", "KX-ENGINE-CLAIM").getFullPathName();
    auto state = install.newScan();
    TestSupport::FakeScanFrontEnd noQuestions;
    EXPECT_FALSE (checkFile (registry, noQuestions, path, state));
}

TEST (EngineRegistry, NoEnginesFolderMeansNoEngines)
{
    // With no engine list the registry must still come up, and report a count of zero.
    Installation install;
    EXPECT_EQ (install.getRegistry().getNumEngines(), 0);
}

TEST (EngineRegistry, EnginesAreLoadedButNotCalledWithExtEnginesOff)
{
    Installation install ({ "ClaimingEngine" });
    // Switched off before the registry is fetched, so the load event below shows that the setting
    // does not hold back loading.
    install.settings->ext_engines = false;
    auto& registry = install.getRegistry();
    EXPECT_EQ (dllNames (install.log.events ("load")), juce::StringArray { "ClaimingEngine.dll" });

    TempFolder files ("kx-files");
    const auto path = files.write ("claimed.exe", "KX-ENGINE-CLAIM").getFullPathName();
    auto state = install.newScan();
    TestSupport::FakeScanFrontEnd noQuestions;
    EXPECT_FALSE (checkFile (registry, noQuestions, path, state));
    // The file carries the text the engine claims; the empty log shows that the engine was not
    // even asked, not just that its answer was dropped.
    EXPECT_TRUE (install.log.events ("scan").isEmpty());

    // Same registry, same scan state: turning the setting on takes effect at the next check,
    // without loading the engines again.
    install.settings->ext_engines = true;
    EXPECT_TRUE (checkFile (registry, noQuestions, path, state));
    EXPECT_EQ (install.log.events ("scan").size(), 1);
}

// Engines are asked in load order and the first claim ends the round.
TEST (EngineRegistry, AFileClaimedByTheFirstEngineNeverReachesTheSecond)
{
    Installation install ({ "ClaimingEngine", "ClaimingEngine" }, { "first.dll", "second.dll" });
    install.settings->ext_engines = true;
    auto& registry = install.getRegistry();
    const auto loadOrder = dllNames (install.log.events ("load"));
    ASSERT_EQ (loadOrder.size(), 2);

    TempFolder files ("kx-files");
    const auto plain = files.write ("plain.exe", "nothing here").getFullPathName();
    const auto claimed = files.write ("claimed.exe", "KX-ENGINE-CLAIM").getFullPathName();
    auto state = install.newScan();
    TestSupport::FakeScanFrontEnd noQuestions;

    // No engine claims this file, so the round goes through both and leaves two scan events.
    EXPECT_FALSE (checkFile (registry, noQuestions, plain, state));
    EXPECT_EQ (dllNames (install.log.events ("scan")), loadOrder);

    EXPECT_TRUE (checkFile (registry, noQuestions, claimed, state));
    const auto scans = install.log.events ("scan");
    // Two events from the plain file and one from the claimed file. A fourth would mean that the
    // second engine was asked after the first had claimed it.
    ASSERT_EQ (scans.size(), 3);
    // The event also records what the engine was handed: the full path, and four flags that are
    // all 0 for a new scan.
    EXPECT_EQ (scans[2], loadOrder[0] + "|" + claimed + "|deleteAll=0|ignoreAll=0|beep=0|silent=0");
}

// createInstance builds the registry on the installation folder the registry value names,
// with the quarantine and history it is given.
TEST (EngineRegistry, TheSingletonLoadsTheEnginesOfTheInstallationFolder)
{
    Installation install ({ "ClaimingEngine" });
    // "null" stands for a missing value, so the end of the test can tell whether to delete the
    // value or write the old one back.
    const auto previous = RegistryAccess::readString (ConfigStore::registryPath, "null");
    // The registry goes before the definitions and settings, because it hands out references to
    // both. The cleanup below keeps the same order.
    EngineRegistry::deleteInstance();
    DefinitionDatabase::deleteInstance();
    ConfigStore::deleteInstance();
    RegistryAccess::writeString (ConfigStore::registryPath, install.folder.get().getFullPathName());

    // Both are locals that the registry refers to, so they have to live until deleteInstance()
    // below.
    QuarantineStore quarantine (install.folder.get().getChildFile ("Q"));
    DetectionHistory history (install.folder.get().getChildFile ("h.txt"));
    auto* registry = EngineRegistry::createInstance (quarantine, history);
    EXPECT_EQ (EngineRegistry::getInstance(), registry);
    EXPECT_EQ (registry->getNumEngines(), 1);
    EXPECT_EQ (registry->getEngineName (0), "ClaimingEngine.dll");
    // Addresses are compared here, so a registry working on copies of these objects would fail.
    EXPECT_EQ (&registry->getSettings(), ConfigStore::getInstance());
    EXPECT_EQ (&registry->getDefinitions(), DefinitionDatabase::getInstance());
    EXPECT_EQ (&registry->getQuarantine(), &quarantine);
    EXPECT_EQ (&registry->getHistory(), &history);

    EngineRegistry::deleteInstance();
    EXPECT_EQ (EngineRegistry::getInstance(), nullptr);
    EXPECT_EQ (dllNames (install.log.events ("unload")), juce::StringArray { "ClaimingEngine.dll" });

    DefinitionDatabase::deleteInstance();
    ConfigStore::deleteInstance();
    if (previous == "null")
        RegistryAccess::deleteValue (ConfigStore::registryPath);
    else
        RegistryAccess::writeString (ConfigStore::registryPath, previous);
}

//==============================================================================
TEST (EngineRegistryVerdictLock, IsReentrantAndKeepsOtherThreadsOut)
{
    std::atomic<bool> otherGotIn { false };
    juce::WaitableEvent attempting;
    // Held by pointer because the thread starts inside the scope of the outer lock but is joined
    // after it.
    std::unique_ptr<std::thread> other;
    {
        const EngineRegistry::VerdictLock outer;
        {
            const EngineRegistry::VerdictLock inner;   // same thread: no wait
        }
        other = std::make_unique<std::thread> ([&]
        {
            attempting.signal();
            const EngineRegistry::VerdictLock lock;
            otherGotIn = true;
        });
        attempting.wait (2000);
        // The thread signals just before it tries the lock; the pause gives it time to get in if
        // the lock would let it. The inner lock is already released, so the check also shows that
        // its release does not give up the outer one.
        juce::Thread::sleep (100);
        EXPECT_FALSE (otherGotIn);
    }
    // Joining inside the scope above would deadlock, as the other thread ends only once the outer
    // lock is free.
    other->join();
    EXPECT_TRUE (otherGotIn);
}

// The message thread, waiting for the lock, still runs what the holder waits for.
TEST (EngineRegistryVerdictLock, TheMessageThreadKeepsDispatchingWhileItWaits)
{
    juce::WaitableEvent holding;
    std::atomic<bool> ranOnMessageThread { false }, holderDone { false };
    std::thread holder ([&]
    {
        const EngineRegistry::VerdictLock lock;
        holding.signal();
        MessageThreadBridge::call ([&] { ranOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread(); });
        holderDone = true;
    });
    // The message thread must not try the lock before the holder has it, or there would be nothing
    // to wait for.
    ASSERT_TRUE (holding.wait (5000));

    {
        // Created before the lock, so that it is already watching while the lock is being waited
        // for.
        const DeadlockWatchdog watchdog ("the message thread waiting for the verdict lock", 30);
        const EngineRegistry::VerdictLock lock;   // would hang if it blocked the message thread
        // The holder sets this flag before its lock is released, so whoever gets the lock next
        // must see it set.
        EXPECT_TRUE (holderDone);
    }
    holder.join();
    EXPECT_TRUE (ranOnMessageThread);
}
