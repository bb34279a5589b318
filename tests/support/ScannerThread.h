// Running code as a scanner does: on a thread named "ScanThread" of its own, while the
// test (on the message thread) keeps dispatching, so prompts and windows the code asks
// the message thread for can appear and be answered.
#pragma once

#include "MessageLoop.h"
#include "scanning/MessageThreadBridge.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>

namespace TestSupport
{
    // False when the work did not finish in time; it is then released by closing the
    // message-thread bridge (and the bridge is reopened for the next test).
    inline bool runOnScannerThread (std::function<void()> work, int timeoutMs = 60000)
    {
        struct Scanner : public juce::Thread
        {
            explicit Scanner (std::function<void()> w) : juce::Thread ("ScanThread"), fn (std::move (w)) {}
            void run() override
            {
                fn();
                done = true;
            }
            std::function<void()> fn;
            std::atomic<bool> done { false };
        };

        Scanner scanner (std::move (work));
        scanner.startThread();
        const bool finished = pumpUntil ([&] { return scanner.done.load(); }, timeoutMs);
        if (! finished)
        {
            MessageThreadBridge::close();
            scanner.waitForThreadToExit (5000);
            MessageThreadBridge::reopen();
        }
        scanner.waitForThreadToExit (5000);
        pump (20);   // lets the boxes' own clean-up messages run
        return finished;
    }
}
