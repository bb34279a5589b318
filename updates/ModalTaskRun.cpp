#include "updates/ModalTaskRun.h"

namespace
{
    // The window's timer asks the thread to stop only at its next tick after "Cancel";
    // a box the thread asked for meanwhile would open over a window that then blocks
    // the message thread until the thread ends. The click itself asks the thread to
    // stop, so such a box is withdrawn before it shows.
    void stopTheThreadOnCancel (juce::ThreadWithProgressWindow& task, juce::AlertWindow& window)
    {
        for (auto* child : window.getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*> (child))
            {
                button->onClick = [&task, closeWindow = button->onClick]
                {
                    task.signalThreadShouldExit();
                    if (closeWindow != nullptr)
                        closeWindow();
                };
            }
        }
    }
}

bool ModalTaskRun::run (juce::ThreadWithProgressWindow& task, juce::Thread::Priority priority)
{
    task.launchThread (priority);
    auto* window = task.getAlertWindow();
    stopTheThreadOnCancel (task, *window);
    auto* messages = juce::MessageManager::getInstance();

    // The window's timer ends the modal state and then hides it, once the thread has
    // ended or a cancel has stopped it.
    while (window->isCurrentlyModal (false) || window->isVisible())
    {
        if (! messages->runDispatchLoopUntil (5))
        {
            task.signalThreadShouldExit();
            window->exitModalState (0);
            window->setVisible (false);
            return false;
        }
    }
    return true;
}
