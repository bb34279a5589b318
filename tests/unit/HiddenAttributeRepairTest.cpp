/*
 * Checks the repair that runs attrib on removable drives, without touching real drives or starting
 * a program. Each test installs a fake list of drives and a fake starter for its own scope, then
 * calls the repair directly or presses the panel's button. The repair reads the drives from the
 * first fake and leaves its commands in the second, where they are compared with the expected
 * ones. Message boxes are recorded too, and because they arrive through the message loop, the
 * tests pump it before they look.
 */
#include "panels/FixGUI.h"
#include "platform/Drives.h"
#include "platform/ProgramStarter.h"
#include "repair/HiddenAttributeRepair.h"

#include "AlertBoxRecorder.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <map>
#include <vector>

namespace
{
    // Drives by letter and kind; every type asked is recorded.
    struct FakeDrives : public Drives
    {
        std::map<char, int> types;
        juce::StringArray asked;

        uint32_t getLogicalDrives() override
        {
            // Bit 0 stands for A, as in the Windows call of this name: drives A, C, F and G give 1
            // + 4 + 32 + 64 = 101.
            uint32_t mask = 0;
            for (const auto& [letter, type] : types)
                mask |= 1u << (letter - 'A');
            return mask;
        }
        int getDriveType (const juce::String& root) override
        {
            // Recorded before the lookup. A letter that is not in the map makes at() throw, so
            // asking about an absent drive fails the test.
            asked.add (root);
            return types.at (static_cast<char> (root[0]));
        }
    };

    struct FakeStarter : public ProgramStarter
    {
        std::vector<std::pair<juce::String, juce::String>> started;
        void start (const juce::String& program, const juce::String& parameters) override { started.emplace_back (program, parameters); }
    };

    // The expected program is a full path in the system folder, so a bare "attrib.exe" left to the
    // search path would not pass.
    juce::String systemAttrib()
    {
        wchar_t folder[MAX_PATH] = {};
        GetSystemDirectoryW (folder, MAX_PATH);
        return juce::String (folder) + "\\attrib.exe";
    }

    struct DriveCase
    {
        const char* what;
        // The map is what the fake reports; treated lists the roots that must get a command, in
        // the order they must be started.
        std::map<char, int> types;
        std::vector<const char*> treated;
    };

    const DriveCase driveCases[] = {
        { "A never, B when removable; fixed, optical and network drives never",
          { { 'A', Drives::removable }, { 'B', Drives::removable }, { 'C', Drives::fixed }, { 'D', Drives::cdrom },
            { 'E', Drives::removable }, { 'N', Drives::remote }, { 'Z', Drives::removable } },
          { "B:\\", "E:\\", "Z:\\" } },
        { "two removable drives plus A and a fixed drive",
          { { 'A', Drives::removable }, { 'C', Drives::fixed }, { 'F', Drives::removable }, { 'G', Drives::removable } },
          { "F:\\", "G:\\" } },
    };
}

TEST (HiddenAttributeRepair, OneSystemAttribCommandPerRemovableDriveInLetterOrder)
{
    for (const auto& c : driveCases)
    {
        SCOPED_TRACE (c.what);
        FakeDrives drives;
        drives.types = c.types;
        FakeStarter starter;
        // The scoped fakes come after the objects they refer to and are therefore destroyed before
        // them.
        Drives::ScopedFake fakeDrives (drives);
        ProgramStarter::ScopedFake fakeStarter (starter);
        TestSupport::AlertBoxRecorder boxes;

        HiddenAttributeRepair::repairHiddenAttributes();
        // Gives a box that opens through the message loop time to appear; without this the check
        // for no boxes could pass too early.
        TestSupport::pump (60);

        // Must stop the test on a mismatch, because the loop indexes both lists by the expected
        // count.
        ASSERT_EQ (starter.started.size(), c.treated.size());
        for (size_t i = 0; i < c.treated.size(); ++i)
        {
            EXPECT_EQ (starter.started[i].first, systemAttrib());
            // For drive B the whole text is "-s -r -h B:\*.* /s /d": the three attributes are
            // removed from files and, with /d, folders, through all subfolders.
            EXPECT_EQ (starter.started[i].second, juce::String ("-s -r -h ") + c.treated[i] + "*.* /s /d");
        }
        EXPECT_TRUE (boxes.boxes.isEmpty());
        EXPECT_EQ (drives.asked.size(), (int) c.types.size());   // each present drive asked once
    }
}

// The "Fix" button: with no removable drive nothing starts and "Oops" says so.
TEST (HiddenAttributeRepair, FixButtonWithoutRemovableDrivesSaysOops)
{
    FakeDrives drives;
    // A is removable but does not count, so this machine has nothing to repair.
    drives.types = { { 'A', Drives::removable }, { 'C', Drives::fixed }, { 'D', Drives::cdrom } };
    FakeStarter starter;
    Drives::ScopedFake fakeDrives (drives);
    ProgramStarter::ScopedFake fakeStarter (starter);
    TestSupport::AlertBoxRecorder boxes;
    FixGUI panel;

    // The button is reached by its position among the panel's children, so reordering them breaks
    // this line. triggerClick only queues the click, which is why the loop is pumped next.
    dynamic_cast<juce::Button*> (panel.getChildComponent (3))->triggerClick();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return ! boxes.boxes.isEmpty(); }));
    EXPECT_TRUE (starter.started.empty());
    ASSERT_EQ (boxes.boxes.size(), 1);
    EXPECT_EQ (boxes.boxes[0].title, "Oops");
    EXPECT_EQ (boxes.boxes[0].message, "Cannot detect any removable drives!");
}
