// Driving the JUCE message loop from a test running on the message thread.
#pragma once

#include <juce_events/juce_events.h>
#include <functional>

namespace TestSupport
{
    // Dispatches messages for the given time.
    inline void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // Dispatches until the condition holds or the time-out passes (a safety net for a
    // broken build, not a timing: keep it generous). Returns the condition's last value.
    inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 60000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition() && juce::Time::getMillisecondCounter() < deadline)
            pump (10);
        return condition();
    }
}
