// Runs work on the JUCE message thread for a scanner thread and waits for it.
// At shutdown the bridge is closed: waiting callers are released and later calls
// return at once, so no scanner can hang on a message loop that has ended.
#pragma once

#include <juce_events/juce_events.h>
#include <functional>

namespace MessageThreadBridge
{
    // Runs fn on the message thread (at once when already there) and waits for it to
    // finish. Returns false, without running fn, once the bridge is closed.
    bool call (std::function<void()> fn);

    // Called on the message thread at shutdown, before scanner threads are joined.
    void close();
    // For tests that reopen the bridge after closing it.
    void reopen();
    bool isClosed();
}
