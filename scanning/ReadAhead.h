// Walks a folder and takes its files in for their verdicts ahead of the scanner that
// judges them, so walking, reading and judging overlap: a walker thread lists the
// folders, a reader thread opens and reads the files. The scanner gets the files
// strictly in walk order; at most a bounded number of bytes and of files wait, read,
// for their turn.
#pragma once

#include "platform/SlimLock.h"
#include "scanning/VerdictRead.h"
#include <juce_core/juce_core.h>
#include <atomic>
#include <deque>
#include <functional>
#include <thread>

class ReadAhead
{
public:
    struct File
    {
        juce::String path;
        double progress = 0.0;   // the walk's estimate after this file, 0 to 1
        DigestedFile read;       // sha1 not yet taken: see digestContents
    };

    static constexpr size_t defaultBudgetBytes = 16 * 1024 * 1024;
    static constexpr size_t defaultMaxFiles = 256;
    static constexpr size_t maxPathsAhead = 1024;   // walked, not yet read

    // Starts reading at once. shouldStop (a cancelled scan) is asked by the reader
    // before every file and between pieces of a file; once it is true nothing more
    // is read. Files of firstUndigestedSize bytes or more are not read. The budget
    // must hold the largest file read (it is raised to that when smaller).
    ReadAhead (const juce::File& folder, juce::int64 firstUndigestedSize, std::function<bool()> shouldStop,
               size_t budgetBytes = defaultBudgetBytes, size_t maxFiles = defaultMaxFiles);
    // Stops the threads and joins them.
    ~ReadAhead();

    // The next file in walk order, waiting for the reader when it is behind; null at
    // the end of the walk or once stopped. The file stays valid until the next call;
    // its contents are then wiped and their room handed back to the reader.
    File* next();

    // Any thread: the reader stops at once and next() gives null from now on.
    void stop();

    // What waits for the scanner now (the file it holds included), for tests.
    struct Held
    {
        size_t files = 0;
        size_t bytes = 0;
        bool readerWaiting = false;   // for room, or for the scanner to take a file (not for the walk)
        bool readerDone = false;
    };
    Held getHeld() const;

private:
    struct Region
    {
        size_t offset = 0, size = 0;
    };

    struct Entry
    {
        File file;
        bool holdsRegion = false;   // the oldest region in use is its
        Region region;
    };

    void walkAll();
    void readAll();
    uint8_t* reserve (size_t size, Region& region);   // reader thread; null once stopped
    bool findRoom (size_t size, size_t& offset) const;  // under the mutex
    bool stopping();
    void releaseCurrent();

    const juce::File folder;
    const juce::int64 limit;
    const std::function<bool()> shouldStop;
    const size_t capacity, maxFiles;
    juce::HeapBlock<uint8_t> ring;

    mutable SlimLock mutex;
    SlimCondition changed;            // between the reader and the scanner
    SlimCondition walkedChanged;      // between the walker and the reader
    std::deque<File> walked;          // walked, not yet read, in walk order
    std::deque<Entry> waiting;        // read, in walk order
    std::deque<Region> regions;       // in use, oldest first; the scanner's current file's first
    size_t head = 0;                  // where the next region starts when it fits there
    size_t heldBytes = 0;
    std::atomic<bool> stopped { false };
    bool walkDone = false, readerDone = false, readerWaiting = false;
    bool hasCurrent = false;
    Entry current;

    std::thread walker, reader;       // last: they start once everything above exists
};
