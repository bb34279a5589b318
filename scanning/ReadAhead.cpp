/*
 * Runs a walker thread, one reader thread per lane and the scanner as a pipeline. The walker deals
 * paths to the lanes in turn, each reader takes its lane's files into the lane's ring, and next()
 * collects from the lanes in the same turn, which gives walk order without sorting. One mutex
 * guards the queues and the ring's bookkeeping, while the contents are read and wiped outside it.
 * A thread waits when its lane is full or has nothing for it, and stop() wakes them all.
 */
#include "scanning/ReadAhead.h"
#include "scanning/FileWalk.h"
#include "scanning/Sha1.h"

#include <algorithm>

ReadAhead::ReadAhead (const juce::File& folderToWalk, juce::int64 firstUndigestedSize,
                      std::function<bool()> stopCondition, const ScanScope* scanScope,
                      size_t budgetBytes, size_t maxFiles, size_t readers)
    : folder (folderToWalk),
      scope (scanScope),
      limit (firstUndigestedSize),
      shouldStop (std::move (stopCondition)),
      maxFilesPerLane (std::max<size_t> (maxFiles / std::max<size_t> (readers, 1), 2)),
      maxPathsPerLane (std::max<size_t> (maxPathsAhead / std::max<size_t> (readers, 1), 2))
{
    const auto laneCount = std::max<size_t> (readers, 1);
    // A lane must hold the largest file read, or reserve() would wait for room that even an empty
    // ring lacks. With 16 MiB, two readers and a limit of 3000000, each lane gets 8388608 bytes,
    // above the 2999999 needed.
    const auto laneBytes = std::max (budgetBytes / laneCount, (size_t) std::max<juce::int64> (firstUndigestedSize - 1, 1));
    for (size_t i = 0; i < laneCount; ++i)
        lanes.push_back (std::make_unique<Lane> (laneBytes));

    // The threads use lanes, which the constructor fills without the mutex, so it must be complete
    // before the first of them starts.
    walker = std::thread ([this] { walkAll(); });
    for (auto& lane : lanes)
        lane->thread = std::thread ([this, l = lane.get()] { readAll (*l); });
}

ReadAhead::~ReadAhead()
{
    // The threads are joined before the wipe, so no reader can still be writing to a region. A
    // file the scanner still holds is covered too, as its region stays listed until
    // releaseCurrent().
    stop();
    for (auto& lane : lanes)
        lane->thread.join();
    walker.join();

    // Nothing of the files read stays in memory.
    for (auto& lane : lanes)
        for (const auto& region : lane->regions)
            Sha1::wipe (lane->ring.get() + region.offset, region.size);
}

void ReadAhead::stop()
{
    {
        // Set under the mutex so that a thread between testing its condition and going to sleep
        // cannot miss the wake-up.
        const std::lock_guard<SlimLock> lock (mutex);
        stopped = true;
    }
    changed.notify_all();
    walkedChanged.notify_all();
}

// Must be called without the mutex held, because stop() takes it; the waits test stopped directly
// instead.
bool ReadAhead::stopping()
{
    if (stopped)
        return true;
    if (shouldStop != nullptr && shouldStop())
    {
        stop();
        return true;
    }
    return false;
}

ReadAhead::Held ReadAhead::getHeld() const
{
    const std::lock_guard<SlimLock> lock (mutex);
    Held held;
    held.readersWaiting = held.readersDone = true;
    for (auto& lane : lanes)
    {
        held.files += filesHeld (*lane);
        held.bytes += lane->heldBytes;
        held.readersWaiting = held.readersWaiting && (lane->waitingForRoom || lane->done);
        held.readersDone = held.readersDone && lane->done;
    }
    return held;
}

// The regions are handed back oldest first, so the ring's used part is one run from
// the oldest region's start to head, or two when it has wrapped round.
bool ReadAhead::findRoom (const Lane& lane, size_t size, size_t& offset)
{
    if (lane.regions.empty())
    {
        offset = 0;
        return true;
    }

    const auto tail = lane.regions.front().offset;
    if (lane.head > tail)
    {
        // With capacity 100 and the used run from 60 to 90, a region of 20 does not fit in the
        // last 10 bytes and goes to offset 0, leaving those 10 unused. Head is then 20, and a
        // region of 40 fits exactly, bringing head to 60, equal to tail; further requests are
        // refused until the oldest region is handed back.
        if (lane.capacity - lane.head >= size)
            offset = lane.head;
        else if (tail >= size)
            offset = 0;
        else
            return false;
        return true;
    }
    if (lane.head < tail && tail - lane.head >= size)
    {
        offset = lane.head;
        return true;
    }
    return false;   // full
}

uint8_t* ReadAhead::reserve (Lane& lane, size_t size, Region& region)
{
    // Room is looked for again after each wake-up, since the condition is shared and one freed
    // region may be too small.
    std::unique_lock<SlimLock> lock (mutex);
    for (;;)
    {
        if (stopped)
            return nullptr;

        size_t offset = 0;
        if (findRoom (lane, size, offset))
        {
            lane.waitingForRoom = false;
            region = { offset, size };
            lane.regions.push_back (region);
            lane.head = offset + size;
            lane.heldBytes += size;
            return lane.ring.get() + offset;
        }

        // The scanner clears the flag whenever it takes or hands back a file.
        lane.waitingForRoom = true;
        changed.notify_all();
        changed.wait (lock);
    }
}

void ReadAhead::walkAll()
{
    FileWalk walk (folder, scope);
    size_t laneIndex = 0;
    while (! stopping() && walk.next())
    {
        File file;
        file.path = walk.getFile().getFullPathName();
        file.progress = walk.getEstimatedProgress();

        {
            std::unique_lock<SlimLock> lock (mutex);
            auto& lane = *lanes[laneIndex];
            // Waits for this lane even when another has space: skipping it would break the order
            // next() relies on.
            walkedChanged.wait (lock, [this, &lane] { return stopped || lane.walked.size() < maxPathsPerLane; });
            if (stopped)
                break;
            lane.walked.push_back (std::move (file));
        }
        walkedChanged.notify_all();
        laneIndex = (laneIndex + 1) % lanes.size();
    }

    {
        const std::lock_guard<SlimLock> lock (mutex);
        walkDone = true;
    }
    walkedChanged.notify_all();
}

void ReadAhead::readAll (Lane& lane)
{
    struct Store : public ContentsStore
    {
        Store (ReadAhead& r, Lane& l) : owner (r), lane (l) {}
        uint8_t* reserve (size_t size) override
        {
            auto* room = owner.reserve (lane, size, region);
            holdsRegion = room != nullptr;
            return room;
        }
        bool shouldStop() override { return owner.stopping(); }

        ReadAhead& owner;
        Lane& lane;
        Region region;
        bool holdsRegion = false;
    };

    while (! stopping())
    {
        Entry entry;
        {
            std::unique_lock<SlimLock> lock (mutex);
            walkedChanged.wait (lock, [this, &lane] { return stopped || ! lane.walked.empty() || walkDone; });
            // Without a stop, an empty queue here means the walk is done and this lane is drained;
            // paths still queued are read first.
            if (stopped || lane.walked.empty())
                break;
            entry.file = std::move (lane.walked.front());
            lane.walked.pop_front();
            // The walker refills in batches rather than waking for every path.
            if (lane.walked.size() == maxPathsPerLane / 2)
                walkedChanged.notify_all();

            // The count is limited before the next file is opened, since files already read wait
            // with their handles open.
            while (! stopped && filesHeld (lane) >= maxFilesPerLane)
            {
                lane.waitingForRoom = true;
                changed.notify_all();
                changed.wait (lock);
            }
            lane.waitingForRoom = false;
            if (stopped)
                break;
        }

        Store store (*this, lane);
        auto read = readForVerdict (entry.file.path, limit, store);
        if (! read.has_value())
            break;   // stopped in the middle of the file
        entry.file.read = std::move (*read);
        entry.holdsRegion = store.holdsRegion;
        entry.region = store.region;

        {
            const std::lock_guard<SlimLock> lock (mutex);
            lane.waiting.push_back (std::move (entry));
        }
        changed.notify_all();
    }

    {
        // Lets next() tell a lane with nothing more to come from one whose reader is only behind.
        const std::lock_guard<SlimLock> lock (mutex);
        lane.done = true;
    }
    changed.notify_all();
}

void ReadAhead::releaseCurrent()
{
    if (currentLane == nullptr)
        return;
    auto& lane = *currentLane;
    current.file.read.close();   // a round trip under Wine: not inside the lock

    // The region is still the scanner's own while it is wiped.
    if (current.holdsRegion)
        Sha1::wipe (lane.ring.get() + current.region.offset, current.region.size);

    {
        const std::lock_guard<SlimLock> lock (mutex);
        if (current.holdsRegion)
        {
            jassert (lane.regions.front().offset == current.region.offset);   // handed back oldest first
            lane.regions.pop_front();
            lane.heldBytes -= current.region.size;
            if (lane.regions.empty())
                lane.head = 0;
        }
        lane.holdsCurrent = false;
        lane.waitingForRoom = false;   // until the reader finds it must wait again
        currentLane = nullptr;
        current = {};
    }
    changed.notify_all();
}

ReadAhead::File* ReadAhead::next()
{
    // The previous file goes first, before any waiting, as its region may be the very room the
    // lane's reader needs for its next file.
    releaseCurrent();
    if (stopping())
        return nullptr;   // files read already are not judged either

    std::unique_lock<SlimLock> lock (mutex);
    // The walker deals the files out in turn, so the next one is in this lane, or
    // there is none when this lane's reader has finished without it.
    auto& lane = *lanes[nextLane];
    changed.wait (lock, [this, &lane] { return stopped || ! lane.waiting.empty() || lane.done; });
    if (stopped || lane.waiting.empty())
        return nullptr;

    current = std::move (lane.waiting.front());
    lane.waiting.pop_front();
    // The file has left the queue but still counts towards the lane's limit, because its handle
    // and region stay in use until releaseCurrent().
    lane.holdsCurrent = true;
    lane.waitingForRoom = false;
    currentLane = &lane;
    nextLane = (nextLane + 1) % lanes.size();
    lock.unlock();
    changed.notify_all();
    return &current.file;
}
