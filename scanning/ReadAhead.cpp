#include "scanning/ReadAhead.h"
#include "scanning/FileWalk.h"
#include "scanning/Sha1.h"

#include <algorithm>

ReadAhead::ReadAhead (const juce::File& folderToWalk, juce::int64 firstUndigestedSize,
                      std::function<bool()> stopCondition, size_t budgetBytes, size_t maxFilesHeld)
    : folder (folderToWalk),
      limit (firstUndigestedSize),
      shouldStop (std::move (stopCondition)),
      capacity (std::max (budgetBytes, (size_t) std::max<juce::int64> (firstUndigestedSize - 1, 1))),
      maxFiles (std::max<size_t> (maxFilesHeld, 2)),
      ring (capacity)
{
    walker = std::thread ([this] { walkAll(); });
    reader = std::thread ([this] { readAll(); });
}

ReadAhead::~ReadAhead()
{
    stop();
    reader.join();
    walker.join();

    // Nothing of the files read stays in memory.
    for (const auto& region : regions)
        Sha1::wipe (ring.get() + region.offset, region.size);
}

void ReadAhead::stop()
{
    {
        const std::lock_guard<SlimLock> lock (mutex);
        stopped = true;
    }
    changed.notify_all();
    walkedChanged.notify_all();
}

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
    return { waiting.size() + (hasCurrent ? 1u : 0u), heldBytes, readerWaiting, readerDone };
}

// The regions are handed back oldest first, so the ring's used part is one run from
// the oldest region's start to head, or two when it has wrapped round.
bool ReadAhead::findRoom (size_t size, size_t& offset) const
{
    if (regions.empty())
    {
        offset = 0;
        return true;
    }

    const auto tail = regions.front().offset;
    if (head > tail)
    {
        if (capacity - head >= size)
            offset = head;
        else if (tail >= size)
            offset = 0;
        else
            return false;
        return true;
    }
    if (head < tail && tail - head >= size)
    {
        offset = head;
        return true;
    }
    return false;   // full
}

uint8_t* ReadAhead::reserve (size_t size, Region& region)
{
    std::unique_lock<SlimLock> lock (mutex);
    for (;;)
    {
        if (stopped)
            return nullptr;

        size_t offset = 0;
        if (findRoom (size, offset))
        {
            region = { offset, size };
            regions.push_back (region);
            head = offset + size;
            heldBytes += size;
            return ring.get() + offset;
        }

        readerWaiting = true;
        changed.notify_all();
        changed.wait (lock);
        readerWaiting = false;
    }
}

void ReadAhead::walkAll()
{
    FileWalk walk (folder);
    while (! stopping() && walk.next())
    {
        File file;
        file.path = walk.getFile().getFullPathName();
        file.progress = walk.getEstimatedProgress();

        {
            std::unique_lock<SlimLock> lock (mutex);
            walkedChanged.wait (lock, [this] { return stopped || walked.size() < maxPathsAhead; });
            if (stopped)
                break;
            walked.push_back (std::move (file));
        }
        walkedChanged.notify_all();
    }

    {
        const std::lock_guard<SlimLock> lock (mutex);
        walkDone = true;
    }
    walkedChanged.notify_all();
}

void ReadAhead::readAll()
{
    struct Store : public ContentsStore
    {
        explicit Store (ReadAhead& r) : owner (r) {}
        uint8_t* reserve (size_t size) override
        {
            auto* room = owner.reserve (size, region);
            holdsRegion = room != nullptr;
            return room;
        }
        bool shouldStop() override { return owner.stopping(); }

        ReadAhead& owner;
        Region region;
        bool holdsRegion = false;
    };

    while (! stopping())
    {
        Entry entry;
        {
            std::unique_lock<SlimLock> lock (mutex);
            walkedChanged.wait (lock, [this] { return stopped || ! walked.empty() || walkDone; });
            if (stopped || walked.empty())
                break;
            entry.file = std::move (walked.front());
            walked.pop_front();
            // The walker refills in batches rather than waking for every path.
            if (walked.size() == maxPathsAhead / 2)
                walkedChanged.notify_all();

            // The scanner clears readerWaiting whenever it takes or hands back a file.
            while (! stopped && waiting.size() + (hasCurrent ? 1u : 0u) >= maxFiles)
            {
                readerWaiting = true;
                changed.notify_all();
                changed.wait (lock);
            }
            readerWaiting = false;
            if (stopped)
                break;
        }

        Store store (*this);
        auto read = readForVerdict (entry.file.path, limit, store);
        if (! read.has_value())
            break;   // stopped in the middle of the file
        entry.file.read = *read;
        entry.holdsRegion = store.holdsRegion;
        entry.region = store.region;

        {
            const std::lock_guard<SlimLock> lock (mutex);
            waiting.push_back (std::move (entry));
        }
        changed.notify_all();
    }

    {
        const std::lock_guard<SlimLock> lock (mutex);
        readerDone = true;
    }
    changed.notify_all();
}

void ReadAhead::releaseCurrent()
{
    if (! hasCurrent)
        return;

    // The region is still the scanner's own while it is wiped.
    if (current.holdsRegion)
        Sha1::wipe (ring.get() + current.region.offset, current.region.size);

    {
        const std::lock_guard<SlimLock> lock (mutex);
        if (current.holdsRegion)
        {
            jassert (regions.front().offset == current.region.offset);   // handed back oldest first
            regions.pop_front();
            heldBytes -= current.region.size;
            if (regions.empty())
                head = 0;
        }
        hasCurrent = false;
        current = {};
        readerWaiting = false;   // until the reader finds it must wait again
    }
    changed.notify_all();
}

ReadAhead::File* ReadAhead::next()
{
    releaseCurrent();
    if (stopping())
        return nullptr;   // files read already are not judged either

    std::unique_lock<SlimLock> lock (mutex);
    changed.wait (lock, [this] { return stopped || ! waiting.empty() || readerDone; });
    if (stopped || waiting.empty())
        return nullptr;

    current = std::move (waiting.front());
    waiting.pop_front();
    hasCurrent = true;
    readerWaiting = false;
    lock.unlock();
    changed.notify_all();
    return &current.file;
}
