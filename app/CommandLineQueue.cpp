#include "app/CommandLineQueue.h"

CommandLineQueue::CommandLineQueue (Handler h)
    : handler (std::move (h))
{
}

CommandLineQueue::~CommandLineQueue()
{
    cancelPendingUpdate();
}

bool CommandLineQueue::submit (const juce::String& commandLine)
{
    {
        // A line taken once the program is quitting would never run; refused, its
        // sender tries again and runs it itself once this copy has gone.
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        const juce::ScopedLock sl (lock);
        if (closed || mm == nullptr || mm->hasStopMessageBeenSent())
            return false;
        waiting.push_back (commandLine);
    }
    triggerAsyncUpdate();
    return true;
}

void CommandLineQueue::runTurn (const std::function<void()>& work)
{
    jassert (! inTurn);
    inTurn = true;
    work();
    inTurn = false;
    firstTurnDone = true;
    // Not run here: the caller may be inside a modal loop of its own.
    triggerAsyncUpdate();
}

void CommandLineQueue::close()
{
    {
        const juce::ScopedLock sl (lock);
        closed = true;
        waiting.clear();
    }
    cancelPendingUpdate();
}

int CommandLineQueue::getNumWaiting() const
{
    const juce::ScopedLock sl (lock);
    return (int) waiting.size();
}

void CommandLineQueue::handleAsyncUpdate()
{
    // A line's own modal loop dispatches this too; the turn that is running picks
    // up what arrived once it is done.
    if (inTurn || ! firstTurnDone)
        return;

    for (;;)
    {
        // Once the program is quitting nothing more is started.
        if (juce::MessageManager::getInstance()->hasStopMessageBeenSent())
            return;

        juce::String next;
        {
            const juce::ScopedLock sl (lock);
            if (closed || waiting.empty())
                return;
            next = waiting.front();
            waiting.pop_front();
        }

        inTurn = true;
        handler (next);
        inTurn = false;
    }
}
