// The command lines that second starts hand to the running copy, run on the message
// thread one at a time in the order they arrived. A line whose handling shows a
// modal box holds the ones behind it until it is done: they are never run inside
// its modal loop, where they would stack their own boxes on it and finish in the
// wrong order.
#pragma once

#include <juce_events/juce_events.h>
#include <deque>
#include <functional>

class CommandLineQueue : private juce::AsyncUpdater
{
public:
    using Handler = std::function<void (const juce::String& commandLine)>;

    explicit CommandLineQueue (Handler handler);
    ~CommandLineQueue() override;

    // Any thread. False once closed or quitting: the request was not taken.
    bool submit (const juce::String& commandLine);

    // Message thread. Runs work as a turn of its own, as the start-up command line
    // is: lines that arrive meanwhile wait for it. Until the first turn has run,
    // nothing queued runs either.
    void runTurn (const std::function<void()>& work);

    // Message thread. Forgets every waiting line and takes no more.
    void close();

    int getNumWaiting() const;

private:
    void handleAsyncUpdate() override;

    Handler handler;

    juce::CriticalSection lock;
    std::deque<juce::String> waiting;   // guarded by lock
    bool closed = false;                // guarded by lock

    // Message thread only.
    bool inTurn = false;
    bool firstTurnDone = false;

    JUCE_DECLARE_NON_COPYABLE (CommandLineQueue)
};
