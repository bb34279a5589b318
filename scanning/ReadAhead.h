// Walks a folder and takes its files in for their verdicts ahead of the scanner that
// judges them, so walking, reading and judging overlap: a walker thread lists the
// folders, reader threads open and read the files, each every n-th file into a ring
// of its own. The scanner gets the files strictly in walk order, from the readers in
// turn; at most a bounded number of bytes and of files wait, read, for their turn.
#pragma once

#include "platform/SlimLock.h"
#include "scanning/VerdictRead.h"
#include <juce_core/juce_core.h>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class ScanScope;

class ReadAhead
{
public:
    struct File
    {
        juce::String path;
        double progress = 0.0;   // the walk's estimate after this file, 0 to 1
        // sha1 not yet taken: see digestContents. Still open: where it lies is asked of
        // this handle by the verdict, only for a file it would act on (asked here of
        // every file, the readers spent more on it than the verdict ever does).
        DigestedFile read;
    };

    static constexpr size_t defaultBudgetBytes = 16 * 1024 * 1024;
    static constexpr size_t defaultMaxFiles = 256;
    // Under Wine every open and close is a wineserver round trip: two readers keep
    // it busier than one, and the copying of the contents overlaps.
    static constexpr size_t defaultReaders = 2;
    static constexpr size_t maxPathsAhead = 1024;   // walked, not yet read

    // Starts reading at once. shouldStop (a cancelled scan) is asked by the threads
    // before every file and between pieces of a file; once it is true nothing more
    // is read. Files of firstUndigestedSize bytes or more are not read. The walk keeps
    // inside the scope when one is given (it must outlive this): a folder leading out
    // of it is neither listed nor walked. The budget and the file count are shared out
    // among the readers; each reader's share must hold the largest file read (it is
    // raised to that when smaller).
    ReadAhead (const juce::File& folder, juce::int64 firstUndigestedSize, std::function<bool()> shouldStop,
               const ScanScope* scope, size_t budgetBytes = defaultBudgetBytes, size_t maxFiles = defaultMaxFiles,
               size_t readers = defaultReaders);
    // Stops the threads and joins them.
    ~ReadAhead();

    // The next file in walk order, waiting for its reader when that is behind; null
    // at the end of the walk or once stopped. The file stays valid until the next
    // call; its contents are then wiped and their room handed back to the reader.
    File* next();

    // Any thread: the readers stop at once and next() gives null from now on.
    void stop();

    // What waits for the scanner now (the file it holds included), for tests.
    struct Held
    {
        size_t files = 0;
        size_t bytes = 0;
        bool readersWaiting = false;   // every reader waits for room or has finished
        bool readersDone = false;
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
        bool holdsRegion = false;   // the oldest region in use in its lane is its
        Region region;
    };

    // One reader and what it has in hand, in walk order.
    struct Lane
    {
        explicit Lane (size_t bytes) : capacity (bytes), ring (bytes) {}

        const size_t capacity;
        juce::HeapBlock<uint8_t> ring;
        std::deque<File> walked;      // its files, walked and not yet read
        std::deque<Entry> waiting;    // read
        std::deque<Region> regions;   // in use, oldest first
        size_t head = 0;              // where the next region starts when it fits there
        size_t heldBytes = 0;
        bool holdsCurrent = false;    // the scanner's file is from this lane
        bool waitingForRoom = false, done = false;
        std::thread thread;
    };

    void walkAll();
    void readAll (Lane& lane);
    uint8_t* reserve (Lane& lane, size_t size, Region& region);   // null once stopped
    static bool findRoom (const Lane& lane, size_t size, size_t& offset);
    size_t filesHeld (const Lane& lane) const { return lane.waiting.size() + (lane.holdsCurrent ? 1u : 0u); }
    bool stopping();
    void releaseCurrent();

    const juce::File folder;
    const ScanScope* const scope;
    const juce::int64 limit;
    const std::function<bool()> shouldStop;
    const size_t maxFilesPerLane, maxPathsPerLane;

    mutable SlimLock mutex;
    SlimCondition changed;            // between the readers and the scanner
    SlimCondition walkedChanged;      // between the walker and the readers
    std::atomic<bool> stopped { false };
    bool walkDone = false;
    std::vector<std::unique_ptr<Lane>> lanes;
    size_t nextLane = 0;              // scanner: the lane of the next file in walk order
    Lane* currentLane = nullptr;      // scanner: the lane of the file it holds
    Entry current;

    std::thread walker;               // the readers' threads start with it, once all else exists
};
