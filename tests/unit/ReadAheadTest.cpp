#include "VerdictTestSupport.h"
#include "platform/FileReader.h"
#include "scanning/FileDigest.h"
#include "scanning/FileWalk.h"
#include "scanning/ReadAhead.h"
#include "scanning/ScanScope.h"

#include <map>

using namespace VerdictTestSupport;

namespace
{
    // The real reader, recording every open and every byte read, and able to hold the
    // open of one path until the test lets it go.
    class GatedFileReader : public FileReader
    {
    public:
        std::unique_ptr<OpenedFile> open (const juce::String& path) override
        {
            {
                const juce::ScopedLock sl (lock);
                opened.add (path);
            }
            if (path == holdAt)
            {
                reachedHold.signal();
                EXPECT_TRUE (release.wait (20000)) << "the test never let the open go";
            }
            auto in = real.open (path);
            return in == nullptr ? nullptr : std::make_unique<CountingStream> (std::move (in), *this, path);
        }

        juce::StringArray getOpened() const
        {
            const juce::ScopedLock sl (lock);
            return opened;
        }

        juce::int64 bytesReadOf (const juce::String& path) const
        {
            const juce::ScopedLock sl (lock);
            return bytesRead.contains (path) ? bytesRead[path] : 0;
        }

        juce::String holdAt;
        juce::WaitableEvent reachedHold, release;
        std::atomic<int> finalPathsAsked { 0 };

    private:
        struct CountingStream : public OpenedFile
        {
            CountingStream (std::unique_ptr<OpenedFile> s, GatedFileReader& r, const juce::String& p)
                : inner (std::move (s)), owner (r), path (p) {}
            juce::int64 getTotalLength() override { return inner->getTotalLength(); }
            bool isExhausted() override { return inner->isExhausted(); }
            juce::int64 getPosition() override { return inner->getPosition(); }
            bool setPosition (juce::int64 p) override { return inner->setPosition (p); }
            int read (void* dest, int wanted) override
            {
                const int got = inner->read (dest, wanted);
                const juce::ScopedLock sl (owner.lock);
                owner.bytesRead.set (path, (owner.bytesRead.contains (path) ? owner.bytesRead[path] : 0) + got);
                return got;
            }

            juce::String getFinalPath() override
            {
                ++owner.finalPathsAsked;
                return inner->getFinalPath();
            }

            std::unique_ptr<OpenedFile> inner;
            GatedFileReader& owner;
            juce::String path;
        };

        WindowsFileReader real;
        juce::CriticalSection lock;
        juce::StringArray opened;
        juce::HashMap<juce::String, juce::int64> bytesRead;
    };

    struct Walked
    {
        juce::String path;
        double progress;
    };

    // The order and progress the scanners' walk gives, to compare the read-ahead with.
    std::vector<Walked> walkOf (const juce::File& folder)
    {
        std::vector<Walked> result;
        FileWalk walk (folder);
        while (walk.next())
            result.push_back ({ walk.getFile().getFullPathName(), walk.getEstimatedProgress() });
        return result;
    }

    // Waits for a state another thread reaches; the time-out is only a safety net.
    bool eventually (std::function<bool()> condition, int timeoutMs = 20000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            juce::Thread::yield();
        }
        return true;
    }

    bool readerIsParked (const ReadAhead& ahead)
    {
        const auto held = ahead.getHeld();
        return held.readersWaiting;
    }

    constexpr juce::int64 limit = 50000;   // the digest limit, small so the tests stay quick
}

// Every file reaches the scanner in walk order with the walk's progress, read as it is
// on disk, whatever the budget makes the ring do (wrap round, wait for room).
TEST (ReadAhead, HandsOverEveryFileInWalkOrderAsItIsOnDisk)
{
    TempFolder tree ("kx-readahead");
    const struct { const char* name; size_t size; } files[] = {
        { "a.bin", 1000 }, { "empty.txt", 0 }, { "noextension", 1 }, { "sub/deep/x.exe", 30000 },
        { "sub/below-limit.bin", (size_t) limit - 1 }, { "sub/at-limit.bin", (size_t) limit },
        { "sub/over-limit.bin", (size_t) limit + 7 }, { "z/1.bin", 20000 }, { "z/2.bin", 45000 },
        { "z/3.bin", 3 }, { "z/4.bin", 40000 }, { "\xD0\xB2\xD0\xB8\xD1\x80\xD1\x83\xD1\x81.exe", 12345 },
    };
    for (size_t i = 0; i < std::size (files); ++i)
        tree.write (juce::String::fromUTF8 (files[i].name), contentOfSize (files[i].size, files[i].name, (int) i));
    const auto expected = walkOf (tree.get());
    ASSERT_EQ (expected.size(), std::size (files));

    const struct { size_t budget, maxFiles, readers; } bounds[] = {
        { ReadAhead::defaultBudgetBytes, ReadAhead::defaultMaxFiles, ReadAhead::defaultReaders },
        { 60000, 100, 1 },    // one large file at a time: the ring wraps and waits
        { 100000, 2, 1 },
        { 120000, 6, 3 },     // three readers, their rings wrapping
        { 100000, 4, 2 },
    };
    for (const auto& bound : bounds)
    {
        SCOPED_TRACE (juce::String ((int) bound.budget) + " bytes, " + juce::String ((int) bound.maxFiles) + " files, "
                      + juce::String ((int) bound.readers) + " readers");
        ReadAhead ahead (tree.get(), limit, nullptr, nullptr, bound.budget, bound.maxFiles, bound.readers);
        for (const auto& walked : expected)
        {
            auto* file = ahead.next();
            ASSERT_NE (file, nullptr) << walked.path;
            EXPECT_EQ (file->path, walked.path);
            EXPECT_EQ (file->progress, walked.progress);

            const auto size = juce::File (walked.path).getSize();
            EXPECT_EQ (file->read.size, size) << walked.path;
            if (size == 0)
                EXPECT_EQ (file->read.outcome, DigestedFile::Outcome::missingOrEmpty);
            else if (size >= limit)
                EXPECT_EQ (file->read.outcome, DigestedFile::Outcome::tooLarge);
            else
            {
                ASSERT_EQ (file->read.outcome, DigestedFile::Outcome::digested) << walked.path;
                juce::MemoryBlock onDisk;
                juce::File (walked.path).loadFileAsData (onDisk);
                ASSERT_EQ (file->read.contentsSize, onDisk.getSize());
                EXPECT_EQ (std::memcmp (file->read.contents, onDisk.getData(), onDisk.getSize()), 0) << walked.path;
                digestContents (file->read);
                EXPECT_EQ (file->read.sha1, getFileSha1 (walked.path));
                EXPECT_EQ (file->read.md5(), getFileMd5 (walked.path));
            }
        }
        EXPECT_EQ (ahead.next(), nullptr);
        EXPECT_EQ (ahead.next(), nullptr);   // the end stays the end
    }
}

// While the scanner does not take files, the reader stops at the budget or the file
// count, the file the scanner holds included; each file taken lets it go on.
TEST (ReadAhead, HoldsNoMoreThanItsBudgetAndFileCount)
{
    const struct { size_t budget, maxFiles, readers, fileSize, heldWhenFull; const char* what; } cases[] = {
        { 100000, 100, 1, 30000, 3, "bytes: three files fill 100,000" },
        { 1000000, 4, 1, 1000, 4, "files: four at most" },
        { 100000, 100, 2, 30000, 2, "bytes, two readers: one file fills each half" },
        { 1000000, 4, 2, 1000, 4, "files, two readers: two each" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder tree ("kx-readahead");
        constexpr int count = 12;
        for (int i = 0; i < count; ++i)
            tree.write ("f" + juce::String (i).paddedLeft ('0', 2) + ".bin", contentOfSize (c.fileSize, "f", i));
        GatedFileReader reader;
        FileReader::ScopedFake fake (reader);

        ReadAhead ahead (tree.get(), limit, nullptr, nullptr, c.budget, c.maxFiles, c.readers);
        ASSERT_TRUE (eventually ([&] { return readerIsParked (ahead); }));
        auto held = ahead.getHeld();
        EXPECT_EQ (held.files, c.heldWhenFull);
        EXPECT_EQ (held.bytes, c.heldWhenFull * c.fileSize);
        // The next one of each reader at most, waiting for room.
        EXPECT_LE (reader.getOpened().size(), (int) (c.heldWhenFull + c.readers));

        juce::StringArray taken;
        while (auto* file = ahead.next())
        {
            taken.add (file->path);
            ASSERT_TRUE (eventually ([&] { return readerIsParked (ahead); }));
            held = ahead.getHeld();
            EXPECT_LE (held.bytes, c.budget);
            EXPECT_LE (held.files, c.maxFiles);
            if (taken.size() + (int) c.heldWhenFull <= count)
            {
                EXPECT_EQ (held.files, c.heldWhenFull) << "after " << taken.size() << " taken";
            }
        }
        EXPECT_EQ (taken.size(), count);
        auto opened = reader.getOpened();
        opened.sort (false);
        taken.sort (false);
        EXPECT_EQ (opened, taken);   // each file opened once
    }
}

// A stop, asked for (the scan is being shut down) or seen by the reader (the window's
// close button), ends the reading at once: the file being opened is not read, none
// after it is opened, and the scanner gets no more files, not even those read already.
TEST (ReadAhead, AStopEndsTheReadingAtOnce)
{
    for (const bool byCondition : { false, true })
    {
        SCOPED_TRACE (byCondition ? "the stop condition turns true" : "stop() is called");
        TempFolder tree ("kx-readahead");
        for (int i = 0; i < 10; ++i)
            tree.write ("f" + juce::String (i) + ".bin", contentOfSize (2000, "f", i));
        const auto order = walkOf (tree.get());
        GatedFileReader reader;
        reader.holdAt = order[3].path;
        FileReader::ScopedFake fake (reader);
        std::atomic<bool> cancelled { false };

        {
            // One reader, so that which files were opened is known exactly.
            ReadAhead ahead (tree.get(), limit, [&cancelled] { return cancelled.load(); }, nullptr,
                             ReadAhead::defaultBudgetBytes, ReadAhead::defaultMaxFiles, 1);
            auto* first = ahead.next();
            ASSERT_NE (first, nullptr);
            EXPECT_EQ (first->path, order[0].path);
            ASSERT_TRUE (reader.reachedHold.wait (20000));

            if (byCondition)
                cancelled = true;
            else
                ahead.stop();
            reader.release.signal();
            EXPECT_EQ (ahead.next(), nullptr);
            EXPECT_EQ (ahead.next(), nullptr);
        }   // joins the threads

        juce::StringArray expectedOpens;
        for (int i = 0; i <= 3; ++i)
            expectedOpens.add (order[(size_t) i].path);
        EXPECT_EQ (reader.getOpened(), expectedOpens);
        EXPECT_EQ (reader.bytesReadOf (order[3].path), 0);
        EXPECT_EQ (reader.bytesReadOf (order[2].path), 2000);
    }
}

// Given the scan's scope, the read-ahead walks as the scan's walk does: a folder that
// leads out of it is not entered, so nothing in it is opened; a file link is read like
// any file, and the file handed over names where it really lies (the link's target),
// as the handle it was read through reports it when the scanner asks.
TEST (ReadAhead, AScopeKeepsTheReadingInsideAndEachFileKnowsWhereItLies)
{
    TempFolder elsewhere ("kx-elsewhere");
    const auto victim = elsewhere.write ("victim.doc", contentOfSize (500, "victim"));
    elsewhere.write ("deep/other.doc", contentOfSize (600, "other"));
    TempFolder drive ("kx-drive");
    const auto own = drive.write ("sub/a.bin", contentOfSize (700, "own"));
    ASSERT_TRUE (drive.link ("docs", elsewhere.get()));
    ASSERT_TRUE (drive.link ("doc.lnk", victim));
    const ScanScope scope (drive.get().getFullPathName());

    GatedFileReader reader;
    FileReader::ScopedFake fake (reader);
    std::map<juce::String, juce::String> whereEachLies;   // by name
    {
        ReadAhead ahead (drive.get(), limit, nullptr, &scope);
        int asked = 0;
        while (auto* file = ahead.next())
        {
            EXPECT_EQ (reader.finalPathsAsked.load(), asked);   // only ever by the verdict: it costs a round trip
            whereEachLies[juce::File (file->path).getFileName()] = ScanScope::normalise (file->read.getFinalPath());
            ++asked;
        }
    }

    ASSERT_EQ (whereEachLies.size(), 2u);
    EXPECT_TRUE (whereEachLies["a.bin"].equalsIgnoreCase (own.getFullPathName())) << whereEachLies["a.bin"];
    EXPECT_TRUE (whereEachLies["doc.lnk"].equalsIgnoreCase (victim.getFullPathName())) << whereEachLies["doc.lnk"];
    EXPECT_EQ (reader.getOpened().size(), 2);
    for (const auto& opened : reader.getOpened())
        EXPECT_FALSE (opened.containsIgnoreCase ("\\docs\\")) << opened;
}
