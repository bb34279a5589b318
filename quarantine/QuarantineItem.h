// What the quarantine keeps about a file beside its bytes, enough to put it back as it
// was and to tell the user what it was.
#pragma once

#include "quarantine/DetectionEvent.h"
#include <juce_core/juce_core.h>

struct QuarantineItem
{
    juce::String id;             // the item's name in the quarantine folder
    juce::String originalPath;   // full path it was taken from
    juce::int64 size = 0;
    // FILETIME values (100 ns since 1601, UTC) and the file attributes, as they were.
    juce::int64 created = 0, modified = 0, accessed = 0;
    juce::uint32 attributes = 0;
    juce::String sha1, md5;      // of the original bytes, lower-case hex
    juce::String risk;
    juce::String matchedBy;      // as DetectionEvent::matchedBy
    juce::String origin;         // as DetectionEvent::origin
    juce::int64 quarantinedMs = 0;   // when, milliseconds since 1970, UTC
    DetectionEvent::How how = DetectionEvent::How::none;
};
