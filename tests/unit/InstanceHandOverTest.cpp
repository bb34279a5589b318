/*
 * Checks that a new start of the program either becomes the running copy or hands its command line
 * to the one that runs. The decision is tested first, against a channel that answers from a
 * script. The Windows channel follows, with its named pipe and mutex: a listener passes each
 * request to a Taken handler, and the handler's answer comes back to the sender as the result of
 * deliver(). Raw bytes are also written to the pipe, to see that malformed requests get no reply.
 */
#include "app/InstanceHandOver.h"
#include "platform/InstanceChannel.h"
#include "platform/InstanceMessage.h"
#include <gtest/gtest.h>
#include <cstring>
#include <deque>
#include <thread>
#include <windows.h>

namespace
{
    // Answers claims and deliveries from a script and records what was asked.
    struct ScriptedChannel : InstanceChannel
    {
        // One answer is taken from the front for each call, so the order in a case is the order of
        // the attempts.
        std::deque<bool> claims, deliveries;
        juce::StringArray calls;

        bool claimRunningCopy (int waitMs) override
        {
            // The wait is written down but not carried out, so the test sees the timing that was
            // asked for without spending it.
            calls.add ("claim " + juce::String (waitMs));
            return next (claims);
        }
        void releaseRunningCopy() override {}
        bool deliver (const juce::String& line) override
        {
            calls.add ("deliver " + line);
            return next (deliveries);
        }
        bool startListening (RequestHandler) override { return true; }
        void stopListening() override {}

        static bool next (std::deque<bool>& script)
        {
            // A script that has run out answers no, since front() on an empty deque is undefined.
            // Any extra attempt then shows up in calls.
            if (script.empty())
                return false;
            const bool result = script.front();
            script.pop_front();
            return result;
        }
    };

    using O = InstanceHandOver::Outcome;
    // One scripted run: the answers to give, the outcome expected, and every claim and delivery in
    // order, joined by commas.
    struct Case
    {
        const char* what;
        std::deque<bool> claims, deliveries;
        O outcome;
        const char* calls;
    };

    // In the third case claim 0 fails, then two deliveries and two claims of 50 ms fail, until the
    // third delivery is taken. In the fourth, the third claim succeeds, so no third delivery is
    // tried.
    const Case cases[] = {
        { "nobody runs", { true }, {}, O::runningCopy, "claim 0" },
        { "the running copy listens", { false }, { true }, O::handedOver, "claim 0, deliver x" },
        { "the running copy is still starting", { false, false, false }, { false, false, true }, O::handedOver,
          "claim 0, deliver x, claim 50, deliver x, claim 50, deliver x" },
        { "the running copy ends before it listens", { false, false, true }, { false, false }, O::runningCopy,
          "claim 0, deliver x, claim 50, deliver x, claim 50" },
    };
}

TEST (InstanceHandOver, EveryStartEitherRunsOrIsTaken)
{
    for (const auto& c : cases)
    {
        // Made anew for each case, because the channel uses up its copy of the script.
        ScriptedChannel channel;
        channel.claims = c.claims;
        channel.deliveries = c.deliveries;
        EXPECT_EQ (InstanceHandOver::decide (channel, "x", 50), c.outcome) << c.what;
        EXPECT_EQ (channel.calls.joinIntoString (", "), c.calls) << c.what;
    }
}

//==============================================================================
namespace
{
    // Plays the running copy's side. The handler can run on the listener's thread while the test
    // reads, so both go through the lock.
    struct Taken
    {
        juce::CriticalSection lock;
        juce::StringArray lines;
        bool accept = true;

        InstanceChannel::RequestHandler handler()
        {
            // Captures this, so a Taken must outlive the channel that listens with it; the tests
            // declare it first for that reason.
            return [this] (const juce::String& line)
            {
                const juce::ScopedLock sl (lock);
                lines.add (line);
                return accept;
            };
        }
        juce::StringArray get()
        {
            const juce::ScopedLock sl (lock);
            return lines;
        }
    };

    // Sends raw bytes the way a stranger could; returns how many reply bytes came back.
    int sendRaw (const void* data, size_t size)
    {
        const auto name = WindowsInstanceChannel::getPipeName();
        UniqueHandle pipe;
        // The listener serves one peer at a time; the one before may still be going.
        for (int attempt = 0; attempt < 20 && ! pipe; ++attempt)
        {
            // Tries up to 20 times. A busy pipe is waited for, up to 5 seconds each time; other
            // errors lead straight to the next try.
            pipe.reset (CreateFileW (name.toWideCharPointer(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
            if (! pipe && GetLastError() == ERROR_PIPE_BUSY)
                WaitNamedPipeW (name.toWideCharPointer(), 5000);
        }
        // -1 means no connection, 0 a connection closed without a reply, so a test expecting 0
        // knows the listener was reached.
        if (! pipe)
            return -1;
        // A client handle starts in byte mode; message mode makes one read return one reply.
        DWORD mode = PIPE_READMODE_MESSAGE;
        SetNamedPipeHandleState (pipe.get(), &mode, nullptr, nullptr);
        DWORD written = 0;
        WriteFile (pipe.get(), data, (DWORD) size, &written, nullptr);
        char reply[16] = {};
        DWORD read = 0;
        if (! ReadFile (pipe.get(), reply, sizeof (reply), &read, nullptr))
            return 0;
        return (int) read;
    }
}

TEST (WindowsInstanceChannel, TheListenerTakesWhatIsDeliveredAndSaysSo)
{
    WindowsInstanceChannel sender;
    EXPECT_FALSE (sender.deliver ("-file \"C:\\nobody.txt\""));   // nobody listens yet

    Taken taken;
    WindowsInstanceChannel running;
    ASSERT_TRUE (running.startListening (taken.handler()));
    const auto line = juce::String::fromUTF8 ("-file \"Z:\\\xD0\xBA \xF0\x9F\x98\x80.txt\"");
    EXPECT_TRUE (sender.deliver (line));
    EXPECT_TRUE (sender.deliver (""));
    // The empty line counts as a request too: two entries joined by "|" leave the bar at the end.
    EXPECT_EQ (taken.get().joinIntoString ("|"), line + "|");

    taken.accept = false;   // the running copy is ending
    // The line reaches the handler, but its refusal makes deliver() return false, just as if
    // nobody listened.
    EXPECT_FALSE (sender.deliver ("-dir \"C:\\x\""));

    running.stopListening();
    EXPECT_FALSE (sender.deliver ("-dir \"C:\\y\""));
}

TEST (WindowsInstanceChannel, MalformedAndOversizedRequestsAreDroppedUnanswered)
{
    Taken taken;
    WindowsInstanceChannel running;
    ASSERT_TRUE (running.startListening (taken.handler()));

    const char garbage[] = "-file \"C:\\x\"";   // no tag, 8-bit text
    // The size leaves out the literal's terminating zero.
    EXPECT_EQ (sendRaw (garbage, sizeof (garbage) - 1), 0);
    // One UTF-16 unit over the limit. The tag and the units, each an x with its low byte first,
    // are well formed, so only the size can get it dropped.
    juce::MemoryBlock oversized (InstanceMessage::maxBytes + 2, true);
    std::memcpy (oversized.getData(), "KXCL", 4);
    for (size_t i = 4; i < oversized.getSize(); ++i)
        static_cast<char*> (oversized.getData())[i] = (i % 2 == 0) ? 'x' : 0;
    EXPECT_EQ (sendRaw (oversized.getData(), oversized.getSize()), 0);
    EXPECT_TRUE (taken.get().isEmpty());

    // The channel still serves the next genuine sender.
    WindowsInstanceChannel sender;
    EXPECT_TRUE (sender.deliver ("-disk \"E:\\\""));
    EXPECT_EQ (taken.get().joinIntoString ("|"), "-disk \"E:\\\"");
}

TEST (WindowsInstanceChannel, OneCopyAtATimeIsTheRunningOne)
{
    WindowsInstanceChannel first;
    ASSERT_TRUE (first.claimRunningCopy (0));

    // A mutex belongs to a thread: the other copy is played by another thread.
    bool claimedWhileHeld = true, claimedAfterwards = false;
    juce::WaitableEvent tried, released;
    std::thread other ([&]
    {
        WindowsInstanceChannel second;
        // Runs while the first channel holds the claim, because the main thread releases it only
        // after tried is signalled.
        claimedWhileHeld = second.claimRunningCopy (0);
        tried.signal();
        released.wait (10000);
        claimedAfterwards = second.claimRunningCopy (10000);
        // Released on the thread that claimed it, as a Windows mutex requires.
        second.releaseRunningCopy();
    });
    ASSERT_TRUE (tried.wait (10000));
    first.releaseRunningCopy();
    released.signal();
    // Joining first makes both flags, written by the other thread without a lock, ready to read.
    other.join();
    EXPECT_FALSE (claimedWhileHeld);
    EXPECT_TRUE (claimedAfterwards);
}
