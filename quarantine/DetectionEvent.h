// One line of the detection history: what a scan found and what became of it.
// Plain data, written and read by DetectionHistory; shown by the history window.
#pragma once

#include "quarantine/DetectionFacts.h"
#include <juce_core/juce_core.h>

// risk, sha1, md5, matchedBy and origin come from DetectionFacts.
struct DetectionEvent : DetectionFacts
{
    enum class Action
    {
        deleted,              // moved into the quarantine, then removed from its place
        ignored,              // "Ignore"
        ignoredByIgnoreAll,   // passed over after "Ignore all" (or a prompt closed without an answer)
        notRemoved,           // stored, but the file would not go ("Cannot remove")
        notQuarantined,       // no copy could be kept, so the file was left where it was
        definitionAdded,      // an autorun value's program became a custom definition
        foundByEngine,        // an engine plug-in reported it and acted by its own rules
        restored,             // the user put a quarantined file back
        deletedPermanently    // the user removed a quarantined copy for good
    };

    // How the decision was taken.
    enum class How { prompt, deleteAll, silent, user, none };

    juce::int64 timeMs = 0;   // milliseconds since 1970, UTC
    Action action = Action::ignored;
    How how = How::none;
    juce::String path;        // the file's full path where it was found
    juce::String drive;       // the root of the drive being scanned, e.g. "E:\"; empty for a file scan
    juce::String quarantineId;   // the stored copy, when there is one

    // The word the history window shows in its "Action" column.
    static juce::String describe (Action action);
};
