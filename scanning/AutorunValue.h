// The program an autorun.inf entry names, as the path to judge. The value is taken
// as the file gives it: no quotes removed, no arguments split off, no variables
// expanded; what it really leads to is decided later on the path the system resolves.
#pragma once

#include <juce_core/juce_core.h>

namespace AutorunValue
{
    // driveRoot ends with a backslash ("E:\"); the value follows it directly.
    juce::String candidatePath (const juce::String& driveRoot, const juce::String& value);
}
