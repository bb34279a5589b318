// What the quarantine keeps about a file beside its bytes, enough to put it back as it
// was and to tell the user what it was.
#pragma once

#include "quarantine/DetectionEvent.h"
#include <juce_core/juce_core.h>

// sha1 and md5 (from DetectionFacts) are those of the original bytes.
struct QuarantineItem : DetectionFacts
{
    juce::String id;             // the item's name in the quarantine folder
    juce::String originalPath;   // full path it was taken from
    juce::int64 size = 0;
    // FILETIME values (100 ns since 1601, UTC) and the file attributes, as they were.
    juce::int64 created = 0, modified = 0, accessed = 0;
    juce::uint32 attributes = 0;
    juce::int64 quarantinedMs = 0;   // when, milliseconds since 1970, UTC
    DetectionEvent::How how = DetectionEvent::How::none;
};
