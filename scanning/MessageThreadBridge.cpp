/*
 * Posts a function to the message thread as a reference-counted request and blocks the caller on
 * the request's event. A request stays in pending until runRequest() or close() takes it out under
 * the lock, and whichever comes first settles whether it runs. Both then signal the event, and ran
 * tells the caller which it was.
 */
#include "scanning/MessageThreadBridge.h"

namespace
{
    struct Request : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Request>;
        explicit Request (std::function<void()> f) : fn (std::move (f)) {}

        std::function<void()> fn;
        juce::WaitableEvent done { true };
        bool started = false;   // guarded by the bridge lock
        bool ran = false;       // read by the caller after done
    };

    juce::CriticalSection& bridgeLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    bool closed = false;                          // guarded by bridgeLock
    juce::ReferenceCountedArray<Request> pending; // posted and not yet started

    void runRequest (const Request::Ptr& request)
    {
        {
            const juce::ScopedLock sl (bridgeLock());
            // The message can still arrive after close() has released the caller, so fn must not
            // run then: what it refers to in the caller may be gone.
            if (! pending.contains (request.get()))
                return;   // released by close()
            pending.removeObject (request.get());
            request->started = true;
        }
        request->fn();
        request->ran = true;
        request->done.signal();
    }
}

bool MessageThreadBridge::call (std::function<void()> fn)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
        return false;

    // Waiting here would block the very thread that has to run the request.
    if (mm->isThisTheMessageThread())
    {
        if (isClosed())
            return false;
        fn();
        return true;
    }

    Request::Ptr request (new Request (std::move (fn)));
    {
        const juce::ScopedLock sl (bridgeLock());
        // Checked under the same lock as the add, so no request can join pending after close() has
        // emptied it and then wait unreleased.
        if (closed)
            return false;
        pending.add (request);
    }
    if (! juce::MessageManager::callAsync ([request] { runRequest (request); }))
    {
        const juce::ScopedLock sl (bridgeLock());
        pending.removeObject (request.get());
        return false;
    }
    request->done.wait();
    return request->ran;
}

void MessageThreadBridge::close()
{
    // A request already started is no longer in pending; its caller goes on waiting until fn ends.
    juce::ReferenceCountedArray<Request> released;
    {
        const juce::ScopedLock sl (bridgeLock());
        closed = true;
        released.swapWith (pending);
    }
    for (auto* request : released)
        request->done.signal();
}

void MessageThreadBridge::reopen()
{
    const juce::ScopedLock sl (bridgeLock());
    closed = false;
}

bool MessageThreadBridge::isClosed()
{
    const juce::ScopedLock sl (bridgeLock());
    return closed;
}
