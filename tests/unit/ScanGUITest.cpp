#include "panels/PanelLabel.h"
#include "panels/ScanGUI.h"
#include "platform/Drives.h"

#include "MessageLoop.h"
#include "PanelChildrenCheck.h"
#include "VerdictTestSupport.h"
#include "scanning/ScanManager.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace
{
    using TestSupport::pump;

    const TestSupport::ExpectedPanelChild children[] = {
        { false, "This will scan all drives on your computer. Press Scan System", { 32, 56, 392, 16 } },
        { false, "button and follow the screen instructions.",                    { 34, 72, 264, 24 } },
        { true,  "Scan System",                                                   { 312, 96, 104, 32 } },
        { false, "To scan all hard drives on your computer, press Scan button\n", { 32, 144, 384, 24 } },
        { false, "and follow the screen instructions",                            { 34, 162, 262, 24 } },
        { true,  "Scan",                                                          { 312, 184, 104, 32 } },
        { false, "To scan all removable drives on your computer, press Scan",     { 32, 232, 376, 24 } },
        { false, "button and follow screen instructions",                         { 34, 249, 240, 24 } },
        { true,  "Scan",                                                          { 312, 272, 104, 32 } },
    };

    // Only drive A, of no known kind: no group has a drive to scan, and which
    // questions are asked shows which group was wanted.
    struct DriveAOnly : public Drives
    {
        uint32_t getLogicalDrives() override { ++listings; return 1u; }
        int getDriveType (const juce::String& root) override { askedTypes.add (root); return Drives::noRootDir; }

        int listings = 0;
        juce::StringArray askedTypes;
    };

    // Records and closes each alert box as it comes up.
    class BoxCloser : private juce::Timer
    {
    public:
        BoxCloser() { startTimer (20); }
        ~BoxCloser() override { stopTimer(); }
        juce::StringArray messages;

    private:
        void timerCallback() override
        {
            auto* modal = juce::ModalComponentManager::getInstance();
            if (modal->getNumModalComponents() == 0)
                return;
            if (auto* box = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (0)))
            {
                // The message is published for accessibility as "<title>. <message>".
                messages.add (box->getDescription().fromFirstOccurrenceOf (box->getName() + ". ", false, false));
                box->exitModalState (0);
            }
        }
    };
}

TEST (ScanGUI, ThreeScansWithTheirInstructions)
{
    ScanGUI panel;
    EXPECT_EQ (panel.getWidth(), 472);
    EXPECT_EQ (panel.getHeight(), 380);
    TestSupport::expectPanelChildren (panel, children);
}

// Each button starts its own group: all drives needs no drive types, the hard
// drives ask for every drive's, the removable ones say when there is none.
TEST (ScanGUI, ButtonsStartTheirDriveGroups)
{
    DriveAOnly drives;
    Drives::ScopedFake fake (drives);
    // The scan manager the panel reaches, as the program makes it.
    struct ProgramScans
    {
        ProgramScans() { ScanManager::createInstance (install.getRegistry(), windowed.frontEnd); }
        ~ProgramScans() { ScanManager::deleteInstance(); }
        VerdictTestSupport::Installation install;
        TestSupport::WindowedBoxes windowed;
    } program;
    ScanGUI panel;
    BoxCloser boxes;

    auto click = [&panel] (int child)
    {
        dynamic_cast<juce::Button*> (panel.getChildComponent (child))->triggerClick();
        pump (150);
    };

    click (2);
    EXPECT_EQ (drives.listings, 1);
    EXPECT_TRUE (drives.askedTypes.isEmpty());
    EXPECT_TRUE (boxes.messages.isEmpty());

    click (5);
    EXPECT_EQ (drives.listings, 2);
    EXPECT_EQ (drives.askedTypes, juce::StringArray ("A:\\"));
    EXPECT_TRUE (boxes.messages.isEmpty());

    click (8);
    EXPECT_EQ (drives.listings, 3);
    // The box comes by the message loop, later still on a loaded machine.
    TestSupport::pumpUntil ([&boxes] { return ! boxes.messages.isEmpty(); });
    EXPECT_EQ (boxes.messages, juce::StringArray ("Cannot detect any removable drives!"));
}

// "...press Scan button\n" is wider than its label: its line break must not make
// the label wrap the text onto the line below.
TEST (ScanGUI, InstructionEndingInALineBreakStaysOnOneLine)
{
    ScanGUI panel;
    auto& label = *panel.getChildComponent (3);
    PanelLabel plain ("To scan all hard drives on your computer, press Scan button");
    plain.setBounds (label.getBounds());

    const auto drawn = label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f);
    const auto expected = plain.createComponentSnapshot (plain.getLocalBounds(), true, 1.0f);
    int differing = 0, inked = 0;
    for (int y = 0; y < drawn.getHeight(); ++y)
        for (int x = 0; x < drawn.getWidth(); ++x)
        {
            differing += drawn.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
            inked += drawn.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        }
    EXPECT_EQ (differing, 0);
    EXPECT_GT (inked, 200);
}
