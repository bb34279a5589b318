#include "scanui/MessageThreadBridge.h"

#include <atomic>

namespace
{
    struct Request : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Request>;
        Request (std::function<void (MessageThreadBridge::Answer)> w, std::function<bool()> withdraw)
            : work (std::move (w)), withdrawUnstarted (std::move (withdraw)) {}

        void finish (int value)
        {
            result = value;
            answered = true;
            done.signal();
        }

        std::function<void (MessageThreadBridge::Answer)> work;
        std::function<bool()> withdrawUnstarted;
        juce::WaitableEvent done { true };
        std::atomic<int> result { 0 };
        std::atomic<bool> answered { false };
    };

    juce::CriticalSection& bridgeLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    bool closed = false;                          // guarded by bridgeLock
    juce::ReferenceCountedArray<Request> pending; // posted and not yet started

    // Removed from the pending list: true when it was still there (not started, not released).
    bool takeFromPending (Request* request)
    {
        const juce::ScopedLock sl (bridgeLock());
        if (! pending.contains (request))
            return false;
        pending.removeObject (request);
        return true;
    }

    MessageThreadBridge::Answer answerInto (const Request::Ptr& request)
    {
        return [request] (int value) { request->finish (value); };
    }

    void start (const Request::Ptr& request)
    {
        if (! takeFromPending (request.get()))
            return;   // released by close(), or withdrawn
        // Asked once more here: a cancel handled on this thread just before must not be
        // followed by the work (the caller's next wait would come too late).
        if (request->withdrawUnstarted != nullptr && request->withdrawUnstarted())
        {
            request->done.signal();   // unanswered
            return;
        }
        request->work (answerInto (request));
    }

    std::optional<int> askOnMessageThread (juce::MessageManager& mm, const Request::Ptr& request)
    {
        request->work (answerInto (request));
        while (! request->answered)
            if (MessageThreadBridge::isClosed() || ! mm.runDispatchLoopUntil (5))
                return std::nullopt;   // quitting: the answer may never come
        return request->result.load();
    }
}

std::optional<int> MessageThreadBridge::ask (std::function<void (Answer)> work, std::function<bool()> withdrawUnstarted)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || isClosed())
        return std::nullopt;

    Request::Ptr request (new Request (std::move (work), withdrawUnstarted));
    if (mm->isThisTheMessageThread())
        return askOnMessageThread (*mm, request);

    {
        const juce::ScopedLock sl (bridgeLock());
        if (closed)
            return std::nullopt;
        pending.add (request);
    }
    if (! juce::MessageManager::callAsync ([request] { start (request); }))
    {
        takeFromPending (request.get());
        return std::nullopt;
    }

    // Closing the bridge releases the wait; the work may still answer later, into
    // the request alone.
    while (! request->done.wait (50))
    {
        if (isClosed())
            return std::nullopt;
        if (withdrawUnstarted != nullptr && withdrawUnstarted() && takeFromPending (request.get()))
            return std::nullopt;
    }
    if (! request->answered)
        return std::nullopt;   // released by close() before it started
    return request->result.load();
}

bool MessageThreadBridge::call (std::function<void()> fn)
{
    return ask ([&fn] (Answer answer)
    {
        fn();
        answer (1);
    }).has_value();
}

void MessageThreadBridge::close()
{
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
