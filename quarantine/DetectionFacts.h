// What a detection is known by: the same facts travel from the verdict that deletes a
// file into its quarantine item and into every history event about it. One type, so
// that passing them on is one assignment and a new fact cannot be forgotten on the way.
#pragma once

#include <juce_core/juce_core.h>

struct DetectionFacts
{
    juce::String risk;        // the definition's risk text, or the engine's name
    juce::String sha1, md5;   // lower-case hex; empty when not digested
    juce::String matchedBy;   // "definition", "custom definition" or the engine's file name
    juce::String origin;      // for a custom definition: the autorun value it came from,
                              // e.g. "E:\autorun.inf open=setup.exe"

    DetectionFacts& facts() noexcept { return *this; }
    const DetectionFacts& facts() const noexcept { return *this; }
};
