#include "panels/UpdateGUI.h"

#include "MessageLoop.h"
#include "WindowedBoxes.h"
#include "PanelChildrenCheck.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    // In the order the panel creates them: custom, backup, manual, online.
    const TestSupport::ExpectedPanelChild children[] = {
        { false, "Press custom button to add virus file into definition database.",       { 16, 192, 448, 24 } },
        { true,  "Custom...",                                                              { 328, 224, 104, 32 } },
        { false, "Press backup button to save your custom definitions.",                   { 16, 264, 336, 24 } },
        { true,  "Backup",                                                                 { 328, 296, 104, 32 } },
        { false, "Press manual button to update your definition database via file.",       { 16, 120, 416, 24 } },
        { true,  "Manual",                                                                 { 328, 152, 104, 32 } },
        { false, "Press online button to update your definition database via internet.",  { 16, 48, 424, 24 } },
        { true,  "Online",                                                                 { 328, 80, 104, 32 } },
    };

    void expectChildren (UpdateGUI& panel)
    {
        TestSupport::expectPanelChildren (panel, children);
    }

    // Notes the name of every window that goes modal and closes the dialogs and boxes;
    // the update's own progress window is left to close by itself.
    class ModalCloser : private juce::Timer
    {
    public:
        ModalCloser() { startTimer (20); }
        ~ModalCloser() override { stopTimer(); }
        juce::StringArray seen;

    private:
        void timerCallback() override
        {
            auto* modal = juce::ModalComponentManager::getInstance();
            for (int i = modal->getNumModalComponents(); --i >= 0;)   // the first to go modal first
            {
                auto* component = modal->getModalComponent (i);
                const auto name = component->getName();
                if (! seen.contains (name))
                    seen.add (name);
                if (name != "Updating...")
                    component->exitModalState (0);
            }
        }
    };
}

TEST (UpdateGUI, FourRowsAtFixedPlacesInCreationOrder)
{
    TestSupport::WindowedBoxes windowed;
    UpdateGUI panel (windowed.frontEnd);
    EXPECT_EQ (panel.getWidth(), 472);
    EXPECT_EQ (panel.getHeight(), 380);
    expectChildren (panel);

    panel.setSize (900, 120);
    expectChildren (panel);
}

TEST (UpdateGUI, EachButtonStartsItsOwnTool)
{
    TestSupport::WindowedBoxes windowed;
    UpdateGUI panel (windowed.frontEnd);
    const struct { int child; juce::StringArray windows; } cases[] = {
        { 5, { "Load custom definitions" } },   // "Manual": a ".cdef" file, not another format
        { 1, { "Warning" } },                   // "Custom...": the warning first; "No" ends it
        { 7, { "Updating...", "Error" } },      // "Online": no base address in this prefix
    };
    for (const auto& c : cases)
    {
        ModalCloser closer;
        auto* button = dynamic_cast<juce::Button*> (panel.getChildComponent (c.child));
        ASSERT_NE (button, nullptr);
        button->triggerClick();
        TestSupport::pumpUntil ([&] { return closer.seen.size() >= c.windows.size()
                                             && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
        TestSupport::pump (50);
        EXPECT_EQ (closer.seen, c.windows) << button->getButtonText();
    }
}
