#include "app/CommandLineQueue.h"

namespace
{
    constexpr int deferredRetryMs = 50;
}

CommandLineQueue::CommandLineQueue (Handler h, Deferral d)
    : handler (std::move (h)), deferral (std::move (d))
{
}

CommandLineQueue::~CommandLineQueue()
{
    cancelPendingUpdate();
    stopTimer();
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
    stopTimer();
}

int CommandLineQueue::getNumWaiting() const
{
    const juce::ScopedLock sl (lock);
    return (int) waiting.size();
}

void CommandLineQueue::handleAsyncUpdate() { runWaiting(); }
void CommandLineQueue::timerCallback()     { runWaiting(); }

void CommandLineQueue::runWaiting()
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
        bool hasNext = false;
        {
            const juce::ScopedLock sl (lock);
            hasNext = ! closed && ! waiting.empty();
            if (hasNext)
                next = waiting.front();
        }
        // Only this thread takes lines out, so the front stays the same meanwhile.
        if (! hasNext)
        {
            stopTimer();
            return;
        }
        if (deferral != nullptr && deferral (next))
        {
            startTimer (deferredRetryMs);
            return;
        }
        {
            const juce::ScopedLock sl (lock);
            if (closed)
                return;
            waiting.pop_front();
        }

        inTurn = true;
        handler (next);
        inTurn = false;
    }
}
