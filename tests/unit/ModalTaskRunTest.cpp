// A task run with its progress window: "Cancel" asks the thread to stop at the click
// itself, not at the window's next timer tick, so a box the thread asks for right
// after the click is withdrawn before it can open over a window that waits for the
// thread.
#include "updates/ModalTaskRun.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    class TaskUntilStopped : public juce::ThreadWithProgressWindow
    {
    public:
        TaskUntilStopped() : ThreadWithProgressWindow ("Updating...", true, true, 10000, "Cancel") {}

        void run() override
        {
            while (! threadShouldExit())
                wait (5);
        }
    };

    juce::Button* cancelButtonOf (juce::Component& window)
    {
        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                return button;
        return nullptr;
    }
}

TEST (ModalTaskRun, TheCancelClickItselfAsksTheThreadToStop)
{
    TaskUntilStopped task;
    bool clicked = false;
    bool stopAskedAtTheClick = false;
    juce::MessageManager::callAsync ([&]
    {
        auto* window = task.getAlertWindow();
        auto* cancel = cancelButtonOf (*window);
        if (cancel == nullptr || cancel->onClick == nullptr)
        {
            ADD_FAILURE() << "no Cancel button";
            task.signalThreadShouldExit();
            window->exitModalState (0);
            return;
        }
        cancel->onClick();   // as the button calls it for a click or its key
        stopAskedAtTheClick = task.threadShouldExit();
        clicked = true;
    });

    EXPECT_TRUE (ModalTaskRun::run (task, juce::Thread::Priority::normal));
    EXPECT_TRUE (clicked);
    EXPECT_TRUE (stopAskedAtTheClick);
    EXPECT_FALSE (task.isThreadRunning());
    EXPECT_FALSE (task.getAlertWindow()->isVisible());
}
