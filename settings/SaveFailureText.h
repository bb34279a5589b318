// What the user is told when settings or definitions did not reach the disk: a write
// that failed is never reported as one that worked.
#pragma once

#include <juce_core/juce_core.h>

namespace SaveFailureText
{
    juce::String definitions (const juce::File& file);
    juce::String settings (const juce::File& file);
}
