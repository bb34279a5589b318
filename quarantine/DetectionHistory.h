// The record of every detection and what became of it, kept across restarts in a
// file of the user's (%LOCALAPPDATA%\Kestrix\history.txt). Appended to as events come,
// so a scan that finds thousands of files writes one line each, never the whole file;
// the file is compacted to the newest maxEvents once it holds twice as many.
// A file that cannot be read back whole is moved aside (history.txt.damaged) and the
// history starts afresh: a damaged record never stops the program.
// Any thread.
//
// One event per line, UTF-8, fields separated by a tab and escaped as FieldText says
// (docs/quarantine.md gives the exact line format):
//   time  action  how  path  risk  sha1  md5  matchedBy  origin  drive  quarantineId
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
    static constexpr int fieldsPerLine = 11;

    // Reads the file (moving a damaged one aside); a missing file is an empty history.
    explicit DetectionHistory (juce::File file);

    // Kept in memory and appended to the file at once; an event that cannot be
    // written stays in memory for this session. An event without a time gets the
    // current one.
    void record (DetectionEvent event);

    // At most maxEvents, the newest first.
    std::vector<DetectionEvent> newestFirst() const;
    size_t size() const;
    // Counts every record: a window polls it to see whether there is anything new,
    // without taking a copy of the events.
    juce::uint64 getChangeCount() const noexcept { return changes.load(); }

    // Where the custom definition with these digests came from: the origin of the
    // newest definitionAdded event for them; empty when none is known. Ignores case.
    juce::String originOf (const juce::String& sha1, const juce::String& md5) const;

    // True when the file was damaged at start and has been moved aside.
    bool wasStartedAfresh() const noexcept { return startedAfresh; }
    juce::File getFile() const { return file; }
    // Where a damaged file went (history.txt.damaged, or .damaged-2 and on when that is
    // taken); empty unless wasStartedAfresh.
    juce::File getDamagedCopy() const { return damagedCopy; }

    static juce::File defaultFile();   // %LOCALAPPDATA%\Kestrix\history.txt

    // The file's line for an event (with its line feed), and the other way round.
    static juce::String lineOf (const DetectionEvent& event);
    static bool parseLine (const juce::String& line, DetectionEvent& event);
    static juce::String wordOf (DetectionEvent::Action action);
    static juce::String wordOf (DetectionEvent::How how);

private:
    const juce::File file;
    mutable std::mutex mutex;
    std::vector<DetectionEvent> events;   // oldest first; at most 2 * maxEvents
    size_t linesInFile = 0;
    bool startedAfresh = false;
    std::atomic<juce::uint64> changes { 0 };
    bool fileUsable = true;               // false when a damaged file could not be moved aside
    juce::File damagedCopy;

    void load();
    bool rewrite();   // the newest maxEvents, through a temporary file; under the mutex

    JUCE_DECLARE_NON_COPYABLE (DetectionHistory)
};
