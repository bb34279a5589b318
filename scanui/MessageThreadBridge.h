// The one way a worker thread asks the message thread for something and waits for
// the answer: a box the user answers, a window opened or closed. At shutdown the
// bridge is closed: waiting callers are released and later calls return at once, so
// no worker can hang on a message loop that has ended.
#pragma once

#include <juce_events/juce_events.h>
#include <functional>
#include <optional>

namespace MessageThreadBridge
{
    // Handed to the work; called once, on the message thread, with the answer.
    using Answer = std::function<void (int)>;

    // Starts `work` on the message thread and waits until it gives its answer, which
    // may be later than its return (a box that runs without blocking the message
    // thread). Nothing, without waiting, once the bridge is closed (or when it is
    // closed during the wait), and when withdrawUnstarted says so before the work has
    // started (asked on the caller's thread while it waits and on the message thread
    // right before the work starts, so it must be safe on both). An answer given after
    // the caller stopped waiting goes nowhere.
    // On the message thread the work runs at once and messages are dispatched until
    // it has answered.
    std::optional<int> ask (std::function<void (Answer)> work, std::function<bool()> withdrawUnstarted = {});

    // The same for work that is done when it returns; false when it did not run.
    bool call (std::function<void()> fn);

    // Called on the message thread at shutdown, before worker threads are joined.
    void close();
    // For tests that reopen the bridge after closing it.
    void reopen();
    bool isClosed();
}
