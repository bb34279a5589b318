#include "updates/ModalTaskRun.h"

bool ModalTaskRun::run (juce::ThreadWithProgressWindow& task, juce::Thread::Priority priority)
{
    task.launchThread (priority);
    auto* window = task.getAlertWindow();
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
