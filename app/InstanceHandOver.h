// Decides at start whether this copy is the running one or hands its command line to
// the running one. A copy that cannot hand over yet (the running copy is still
// starting, or is just ending) keeps trying until it is taken, or until the running
// copy has gone and this one takes its place: no start is ever lost.
#pragma once

#include <juce_core/juce_core.h>

class InstanceChannel;

namespace InstanceHandOver
{
    enum class Outcome { runningCopy, handedOver };

    // Between attempts it waits for the running copy's mutex, so it takes over the
    // moment the running copy ends.
    Outcome decide (InstanceChannel& channel, const juce::String& commandLine, int retryMilliseconds = 50);
}
