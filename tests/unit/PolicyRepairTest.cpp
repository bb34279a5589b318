/*
 * Runs the policy repair against the actual registry of the machine: a test writes chosen values,
 * lets the repair or the panel's button work on them, and reads the registry back. The fixture
 * deletes the five values before and after each of its tests, so a value that is not set is
 * absent. Values are handled with type and size, because the size decides whether the repair can
 * read a value and a repair can change the type. One test outside the fixture checks only the
 * panel's layout.
 */
#include "panels/FixGUI.h"
#include "platform/UniqueHandle.h"
#include "repair/FixProgressWindow.h"
#include "repair/PolicyRepair.h"

#include "AlertBoxRecorder.h"
#include "MessageLoop.h"
#include "PanelChildrenCheck.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <map>
#include <optional>

namespace
{
    using Values = std::map<juce::String, uint32_t>;   // by value name; absent when not listed

    HKEY rootOf (const PolicyRepair::Item& item)
    {
        return item.hive == RegistryAccess::Hive::localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    }

    // The five values of the registry under test, set and read around the repair.
    class PolicyRepairTest : public ::testing::Test
    {
    protected:
        void SetUp() override { clear(); }
        void TearDown() override { clear(); }

        // Deletes the values but leaves their keys. The results are ignored, as a value that is
        // already absent is a normal case.
        static void clear()
        {
            for (const auto& item : PolicyRepair::items)
                RegDeleteKeyValueW (rootOf (item), juce::String (item.keyPath).toWideCharPointer(),
                                    juce::String (item.valueName).toWideCharPointer());
        }

        // Takes type and bytes as given, so a test can store values that are not DWORDs. The key
        // is created when missing, in the 64-bit view that read uses too. A failed ASSERT returns
        // from this helper only; the calling test goes on with the failure recorded.
        static void setRaw (const PolicyRepair::Item& item, DWORD type, const void* data, DWORD size)
        {
            HKEY key = nullptr;
            ASSERT_EQ (RegCreateKeyExW (rootOf (item), juce::String (item.keyPath).toWideCharPointer(), 0, nullptr, 0,
                                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr), ERROR_SUCCESS);
            const UniqueRegistryKey owner (key);
            ASSERT_EQ (RegSetValueExW (key, juce::String (item.valueName).toWideCharPointer(), 0, type,
                                       static_cast<const BYTE*> (data), size), ERROR_SUCCESS);
        }

        // Walks the items and not the map, because the item holds the hive and key of a name. A
        // name that fits no item is skipped silently, and an item not listed keeps what it had, so
        // start from a cleared registry.
        static void set (const Values& values)
        {
            for (const auto& item : PolicyRepair::items)
                if (auto found = values.find (item.valueName); found != values.end())
                {
                    const DWORD v = found->second;
                    setRaw (item, REG_DWORD, &v, sizeof (v));
                }
        }

        // Each value with its type, so a rewrite of a value of another type shows.
        static std::map<juce::String, std::pair<DWORD, juce::MemoryBlock>> read()
        {
            std::map<juce::String, std::pair<DWORD, juce::MemoryBlock>> result;
            for (const auto& item : PolicyRepair::items)
            {
                // The size goes in as the room in the buffer and comes back as the bytes stored. A
                // value over 64 bytes fails the call and is left out, just like an absent one.
                BYTE data[64] = {};
                DWORD type = 0, size = sizeof (data);
                if (RegGetValueW (rootOf (item), juce::String (item.keyPath).toWideCharPointer(),
                                  juce::String (item.valueName).toWideCharPointer(), RRF_RT_ANY | RRF_SUBKEY_WOW6464KEY,
                                  &type, data, &size) == ERROR_SUCCESS)
                    result[item.valueName] = { type, juce::MemoryBlock (data, size) };
            }
            return result;
        }

        // Leaves out values of another type or length, which then look absent. To notice those as
        // well, compare the size of read() too.
        static Values readDwords()
        {
            Values result;
            for (const auto& [name, typed] : read())
                if (typed.first == REG_DWORD && typed.second.getSize() == 4)
                    result[name] = *static_cast<const uint32_t*> (typed.second.getData());
            return result;
        }
    };

    const char* const allFiveReport = "  (1) Task Manager disabled!\n"
                                      "  (2) Registry Editor disabled!\n"
                                      "  (3) Command Console disabled!\n"
                                      "  (4) Folder Options disabled!\n"
                                      "  (5) Hidden File Options disabled!\n";

    struct RepairCase
    {
        const char* what;
        Values before;
        const char* report;
        int repairs;
        Values after;
    };

    // Four of the values are healthy at 0, but CheckedValue is healthy at 1, so a 0 there counts
    // as disabled.
    const Values healthy { { "DisableTaskMgr", 0 }, { "DisableRegistryTools", 0 }, { "DisableCMD", 0 },
                           { "NoFolderOptions", 0 }, { "CheckedValue", 1 } };

    const RepairCase repairCases[] = {
        { "all absent: nothing written", {}, "", 0, {} },
        { "all healthy: nothing changes", healthy, "", 0, healthy },
        { "all five disabled",
          { { "DisableTaskMgr", 2 }, { "DisableRegistryTools", 1 }, { "DisableCMD", 1 }, { "NoFolderOptions", 1 }, { "CheckedValue", 0 } },
          allFiveReport, 5, healthy },
        { "Task Manager alone is number 1", { { "DisableTaskMgr", 2 } }, "  (1) Task Manager disabled!\n", 1, { { "DisableTaskMgr", 0 } } },
        { "numbers count repairs, not places",
          { { "NoFolderOptions", 1 }, { "CheckedValue", 2 } },
          "  (1) Folder Options disabled!\n  (2) Hidden File Options disabled!\n", 2,
          { { "NoFolderOptions", 0 }, { "CheckedValue", 1 } } },
        { "any number but the healthy one is disabled",
          { { "DisableRegistryTools", 0xFFFFFFFF }, { "DisableCMD", 0 }, { "CheckedValue", 1 } },
          "  (1) Registry Editor disabled!\n", 1,
          { { "DisableRegistryTools", 0 }, { "DisableCMD", 0 }, { "CheckedValue", 1 } } },
    };
}

TEST_F (PolicyRepairTest, ChecksRepairsAndNumbersTheReport)
{
    for (const auto& c : repairCases)
    {
        SCOPED_TRACE (c.what);
        // SetUp runs once for the whole table, so without this a row would start with the values
        // the last one left.
        clear();
        set (c.before);
        const auto outcome = PolicyRepair::checkAndRepairAll();
        EXPECT_FALSE (outcome.accessDenied);
        EXPECT_EQ (outcome.report, c.report);
        EXPECT_EQ (outcome.repairs, c.repairs);
        EXPECT_EQ (readDwords(), c.after);
        EXPECT_EQ (read().size(), c.after.size());   // nothing else was written
    }
}

// The check reads four bytes and ignores the type: a longer value cannot be read
// and counts as healthy, and is left as it is.
TEST_F (PolicyRepairTest, ValuesThatCannotBeReadAsFourBytesAreLeftAlone)
{
    // Items 2 and 3 are taken by position, and the checks below rely on them being DisableCMD and
    // NoFolderOptions.
    const auto& cmd = PolicyRepair::items[2];
    const uint64_t wide = 1;
    setRaw (cmd, REG_QWORD, &wide, sizeof (wide));
    const auto& folderOptions = PolicyRepair::items[3];
    const DWORD asBinary = 1;
    setRaw (folderOptions, REG_BINARY, &asBinary, sizeof (asBinary));   // four bytes of another type: read

    // Only the second value gets into the report: its four bytes read as 1 where 0 is healthy, and
    // the repair writes it back as a DWORD of 0. The eight-byte value keeps its type.
    const auto outcome = PolicyRepair::checkAndRepairAll();
    EXPECT_EQ (outcome.report, "  (1) Folder Options disabled!\n");
    const auto after = read();
    EXPECT_EQ (after.at ("DisableCMD").first, (DWORD) REG_QWORD);
    EXPECT_EQ (after.at ("NoFolderOptions").first, (DWORD) REG_DWORD);
    EXPECT_EQ (readDwords().at ("NoFolderOptions"), 0u);
}

// The order matters beyond this test: the run below takes the Fix Registry button as child 1. The
// last label, created after the buttons, sits at y 72, between the first label at 52 and that
// button at 104.
TEST (FixGUI, ChildrenTextsBoundsAndCreationOrder)
{
    // In the order the panel creates them.
    const TestSupport::ExpectedPanelChild children[] = {
        { false, "To fix corrupted registry settings, press Fix Registry button. Make sure", { 32, 52, 424, 24 } },
        { true, "Fix Registry", { 328, 104, 104, 32 } },
        { false, "To repair hidden files on your removable drives, press Fix button.", { 32, 152, 416, 24 } },
        { true, "Fix", { 328, 184, 104, 32 } },
        { false, "to give administrator privileges to the Kestrix.", { 34, 72, 376, 24 } },
    };

    FixGUI panel;
    EXPECT_EQ (panel.getWidth(), 472);
    EXPECT_EQ (panel.getHeight(), 380);
    TestSupport::expectPanelChildren (panel, children);
}

// The whole run as the "Fix Registry" button starts it: five seconds of the Automated
// Fixer, which Escape does not close, before anything is looked at; then one box.
TEST_F (PolicyRepairTest, FixRegistryButtonShowsTheFixerThenTheReport)
{
    set ({ { "DisableTaskMgr", 2 }, { "DisableRegistryTools", 1 }, { "DisableCMD", 1 }, { "NoFolderOptions", 1 }, { "CheckedValue", 0 } });
    FixGUI panel;
    TestSupport::AlertBoxRecorder boxes ("Automated Fixer");
    auto* fixRegistry = dynamic_cast<juce::Button*> (panel.getChildComponent (1));
    ASSERT_NE (fixRegistry, nullptr);

    // Checks made while the Fixer is up would show in the registry.
    bool escapeConsumed = true, valuesUntouchedWhileOpen = true, progressBarShown = false;
    juce::uint32 fixerGoneAfter = 0;
    const auto started = juce::Time::getMillisecondCounter();
    // Both timers are set before the click and run from the message loop pumped below. If no Fixer
    // is open after 600 ms, escapeConsumed stays true and progressBarShown false, and both checks
    // fail.
    juce::Timer::callAfterDelay (600, [&]
    {
        if (auto* fixer = dynamic_cast<FixProgressWindow*> (boxes.openBox))
        {
            escapeConsumed = fixer->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
            for (auto* child : fixer->getChildren())
                progressBarShown = progressBarShown || dynamic_cast<juce::ProgressBar*> (child) != nullptr;
        }
    });
    juce::Timer::callAfterDelay (4500, [&]
    {
        // Looks late in the five seconds. With no box open the flag turns false before the
        // registry is read, so a Fixer that closed early is noticed.
        valuesUntouchedWhileOpen = boxes.openBox != nullptr && readDwords().at ("DisableTaskMgr") == 2;
    });
    fixRegistry->triggerClick();
    ASSERT_TRUE (TestSupport::pumpUntil ([&]
    {
        if (fixerGoneAfter == 0 && boxes.boxes.size() > 1)
            fixerGoneAfter = juce::Time::getMillisecondCounter() - started;
        return boxes.boxes.size() >= 2;
    }, 20000));
    TestSupport::pump (100);

    EXPECT_FALSE (escapeConsumed);
    EXPECT_TRUE (progressBarShown);
    EXPECT_TRUE (valuesUntouchedWhileOpen);
    EXPECT_GE (fixerGoneAfter, 4900u);
    ASSERT_EQ (boxes.boxes.size(), 2);
    EXPECT_EQ (boxes.boxes[0].title, "Automated Fixer");
    EXPECT_EQ (boxes.boxes[0].message, "Fixing...");
    EXPECT_EQ (boxes.boxes[1].title, "Success!");
    EXPECT_EQ (boxes.boxes[1].message, juce::String ("Following error(s) has been repaired!\n\n") + allFiveReport);
    EXPECT_EQ (readDwords(), healthy);
}

// A key that opens for writing but takes no value: the item is not repaired.
TEST_F (PolicyRepairTest, AValueThatIsNotWrittenIsNotRepaired)
{
    // Longer than any value name the registry takes.
    const auto tooLong = juce::String::repeatedString ("x", 20000);
    // The name is a bare pointer into tooLong, which must therefore live until the repair is done.
    const PolicyRepair::Item unwritable { RegistryAccess::Hive::currentUser, "Software\\Kestrix Test\\Policies",
                                          tooLong.toRawUTF8(), 0, ") Test disabled!\n" };
    EXPECT_FALSE (PolicyRepair::repair (unwritable));
    // Same hive and key with an ordinary name: its success shows that the refusal above came from
    // the name and not from the place.
    const PolicyRepair::Item writable { RegistryAccess::Hive::currentUser, "Software\\Kestrix Test\\Policies",
                                        "Fine", 0, ") Test disabled!\n" };
    EXPECT_TRUE (PolicyRepair::repair (writable));
    // clear deletes values only, so the key made here has to be removed by the test itself.
    RegDeleteTreeW (HKEY_CURRENT_USER, L"Software\\Kestrix Test");
}
