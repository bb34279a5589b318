// Runs a ThreadWithProgressWindow with its window modal on the message thread, as
// its own runThread does, and gives up at once when the program is asked to quit (a
// session end). runThread waits for the window's timer, which no longer runs once the
// quit message has come: it would spin at full speed for ever, and the program with it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ModalTaskRun
{
    // False when the quit came first: the thread was asked to stop and the window
    // hidden; the task's destructor waits for the thread.
    bool run (juce::ThreadWithProgressWindow& task, juce::Thread::Priority priority);
}
