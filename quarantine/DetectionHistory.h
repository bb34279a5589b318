// The record of every detection and what became of it, kept across restarts in a
// file of the user's (%LOCALAPPDATA%\Kestrix\history.txt). Appended to as events come,
// so a scan that finds thousands of files writes one line each, never the whole file;
// the file is compacted to the newest maxEvents once it holds twice as many.
// A file that cannot be read back whole is moved aside (history.txt.damaged) and the
// history starts afresh: a damaged record never stops the program.
// Any thread.
#pragma once

#include "quarantine/DetectionEvent.h"
#include <juce_core/juce_core.h>
#include <atomic>
#include <mutex>
#include <vector>

class DetectionHistory
{
public:
    static constexpr int maxEvents = 10000;

    // Reads the file (moving a damaged one aside); a missing file is an empty history.
    explicit DetectionHistory (juce::File file);

    // Kept in memory and appended to the file at once; an event that cannot be
    // written stays in memory for this session.
    void record (DetectionEvent event);

    // At most maxEvents, the newest first.
    std::vector<DetectionEvent> newestFirst() const;
    size_t size() const;
    // One more with every event recorded: a window showing the history can tell
    // cheaply whether its copy of the events is still current.
    juce::uint64 getChangeCount() const noexcept { return changes.load(); }

    // Where the custom definition with these digests came from: the origin of the
    // newest definitionAdded event for them; empty when none is known.
    juce::String originOf (const juce::String& sha1, const juce::String& md5) const;

    // True when the file was damaged at start and has been moved aside.
    bool wasStartedAfresh() const noexcept { return startedAfresh; }
    juce::File getFile() const { return file; }

    static juce::File defaultFile();   // %LOCALAPPDATA%\Kestrix\history.txt

private:
    const juce::File file;
    mutable std::mutex mutex;
    std::vector<DetectionEvent> events;   // oldest first
    size_t linesInFile = 0;
    bool startedAfresh = false;
    std::atomic<juce::uint64> changes { 0 };

    JUCE_DECLARE_NON_COPYABLE (DetectionHistory)
};
