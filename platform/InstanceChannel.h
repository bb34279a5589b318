// Who is the running copy of the program, and the channel through which a second
// start hands its command line to it. Both are private to the user and the session:
// a per-user mutex, and a named pipe that only the same user's local processes may
// open, whose other end is checked to run as that user too.
#pragma once

#include "platform/Seam.h"
#include "platform/UniqueHandle.h"
#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

class InstanceChannel
{
public:
    virtual ~InstanceChannel() = default;

    // Waits up to the time given for the running copy's mutex; once taken it is held
    // until releaseRunningCopy (or the end of the process).
    virtual bool claimRunningCopy (int waitMilliseconds) = 0;
    virtual void releaseRunningCopy() = 0;

    // True only when the running copy has taken the line. False when nobody listens
    // yet (or any more), the listener is not this user's, or the line is too long.
    virtual bool deliver (const juce::String& commandLine) = 0;

    // Returns once the channel can be connected to; requests then reach onRequest on
    // a thread of the channel, whose result tells the sender whether it was taken.
    using RequestHandler = std::function<bool (const juce::String& commandLine)>;
    virtual bool startListening (RequestHandler onRequest) = 0;
    // No request is taken, and onRequest is not running, once this returns.
    virtual void stopListening() = 0;

    static InstanceChannel& get();
    static void setForTesting (InstanceChannel* fake);
    using ScopedFake = Seam<InstanceChannel, class WindowsInstanceChannel>::ScopedFake;
};

class WindowsInstanceChannel : public InstanceChannel
{
public:
    WindowsInstanceChannel();
    ~WindowsInstanceChannel() override;

    bool claimRunningCopy (int waitMilliseconds) override;
    void releaseRunningCopy() override;
    bool deliver (const juce::String& commandLine) override;
    bool startListening (RequestHandler onRequest) override;
    void stopListening() override;

    // The pipe's name, for tests that talk to it the way a stranger would.
    static juce::String getPipeName();

private:
    class Listener;
    std::unique_ptr<Listener> listener;
    // A mutex belongs to the thread that took it: claim and release on the same one.
    UniqueHandle mutex;
    bool ownsMutex = false;

    JUCE_DECLARE_NON_COPYABLE (WindowsInstanceChannel)
};
