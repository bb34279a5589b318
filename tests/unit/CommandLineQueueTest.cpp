/*
 * Runs CommandLineQueue on the real message loop, with handlers that may dispatch messages
 * themselves the way an open box does. Lines passed to submit wait until runTurn has finished its
 * work, then reach the handler from the message loop, one after another. A test therefore submits,
 * pumps messages until its list of events has the expected length, and compares the order. The
 * pumping has to happen on the thread that runs the tests, since the handlers and the event lists
 * work there without a lock.
 */
#include "app/CommandLineQueue.h"
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <thread>
#include <vector>

namespace
{
    void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    template <typename Condition>
    bool pumpUntil (Condition condition, int timeoutMs = 60000)
    {
        // The limit only bounds a failing run; a passing one leaves the loop as soon as the
        // condition holds.
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition() && juce::Time::getMillisecondCounter() < deadline)
            pump (5);
        // Asked once more, so that a condition which came true during the last pump still counts.
        return condition();
    }

    // Handles each line the way a "-file" box does: a modal loop that dispatches
    // whatever arrives while it is open.
    struct Recorder
    {
        juce::StringArray events;
        int depth = 0;
        int deepest = 0;
        std::function<void (const juce::String&)> whileOpen;

        void handle (const juce::String& line)
        {
            // The depth is raised before the comparison, so a line started inside another's pump
            // would record 2. A deepest value of 1 proves that no two lines overlapped.
            deepest = juce::jmax (deepest, ++depth);
            events.add ("start " + line);
            if (whileOpen != nullptr)
                whileOpen (line);
            // Messages are dispatched while this line is still open. A queue that ran the next
            // line too early would put its "start" between this line's "start" and "end".
            pump (30);
            events.add ("end " + line);
            --depth;
        }
    };
}

TEST (CommandLineQueue, LinesArrivingDuringATurnRunAfterItInOrderOneAtATime)
{
    Recorder recorder;
    CommandLineQueue queue ([&] (const juce::String& line) { recorder.handle (line); });
    recorder.whileOpen = [&] (const juce::String& line)
    {
        if (line == "a")
        {
            EXPECT_TRUE (queue.submit ("c"));   // arrives while a's box is open
        }
    };

    queue.runTurn ([&]
    {
        EXPECT_TRUE (queue.submit ("a"));
        EXPECT_TRUE (queue.submit ("b"));
        pump (30);   // the start-up box
        recorder.events.add ("start-up done");
    });

    // Seven events are one for the start-up turn plus a start and an end for each of a, b and c.
    ASSERT_TRUE (pumpUntil ([&] { return recorder.events.size() == 7; }));
    // Further pumping gives a surplus event the chance to show up before the list is compared.
    pump (30);
    EXPECT_EQ (recorder.events.joinIntoString (", "),
               "start-up done, start a, end a, start b, end b, start c, end c");
    EXPECT_EQ (recorder.deepest, 1);
    EXPECT_EQ (queue.getNumWaiting(), 0);
}

TEST (CommandLineQueue, NothingQueuedRunsBeforeTheStartUpTurn)
{
    Recorder recorder;
    CommandLineQueue queue ([&] (const juce::String& line) { recorder.handle (line); });
    EXPECT_TRUE (queue.submit ("early"));
    // There is no event to wait for here, so a fixed time has to pass before the list can be
    // called empty.
    pump (100);
    EXPECT_TRUE (recorder.events.isEmpty());

    queue.runTurn ([&] { recorder.events.add ("start-up"); });
    ASSERT_TRUE (pumpUntil ([&] { return recorder.events.size() == 3; }));
    EXPECT_EQ (recorder.events.joinIntoString (", "), "start-up, start early, end early");
}

TEST (CommandLineQueue, ClosingDropsWhatWaitsAndTakesNoMore)
{
    Recorder recorder;
    CommandLineQueue queue ([&] (const juce::String& line) { recorder.handle (line); });
    // Closing happens inside the handler of "a". That line still runs to its end, while "b" and
    // "c", already queued, are dropped.
    recorder.whileOpen = [&] (const juce::String&) { queue.close(); };   // the session ends meanwhile

    queue.runTurn ([&]
    {
        queue.submit ("a");
        queue.submit ("b");
        queue.submit ("c");
    });
    ASSERT_TRUE (pumpUntil ([&] { return recorder.events.size() == 2; }));
    pump (100);
    EXPECT_EQ (recorder.events.joinIntoString (", "), "start a, end a");
    EXPECT_FALSE (queue.submit ("d"));
    EXPECT_EQ (queue.getNumWaiting(), 0);
}

TEST (CommandLineQueue, LinesFromOtherThreadsAreEachRunOnceInTheirSendersOrder)
{
    juce::StringArray handled;
    CommandLineQueue queue ([&] (const juce::String& line) { handled.add (line); });
    // An empty turn is enough to open the queue; without one the lines would go on waiting.
    queue.runTurn ([] {});

    constexpr int senders = 4, linesEach = 25;
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s)
        threads.emplace_back ([&queue, s]
        {
            for (int i = 0; i < linesEach; ++i)
                queue.submit (juce::String (s) + ":" + juce::String (i));
        });
    ASSERT_TRUE (pumpUntil ([&] { return handled.size() == senders * linesEach; }));
    for (auto& t : threads)
        t.join();

    // Lines of different senders may interleave freely, so order is checked per sender: "2:0",
    // "2:1" and so on must give 0, 1, ... for sender 2.
    for (int s = 0; s < senders; ++s)
    {
        juce::StringArray fromSender;
        for (const auto& line : handled)
            if (line.upToFirstOccurrenceOf (":", false, false) == juce::String (s))
                fromSender.add (line.fromFirstOccurrenceOf (":", false, false));
        ASSERT_EQ (fromSender.size(), linesEach) << s;
        for (int i = 0; i < linesEach; ++i)
            EXPECT_EQ (fromSender[i], juce::String (i)) << s;
    }
}
