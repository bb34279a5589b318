// The quarantine's item files against a temporary folder: what is stored reads back as
// it was, a damaged item is refused, and purging keeps the limits, oldest first.
#include "VerdictTestSupport.h"
#include "quarantine/QuarantineRestore.h"
#include "quarantine/QuarantineStore.h"
#include "platform/NewFiles.h"
#include "platform/RandomBytes.h"

#include <juce_cryptography/juce_cryptography.h>

using namespace VerdictTestSupport;

namespace
{
    // Fills each metadata field with a recognisable value, so a round trip shows which one was
    // lost or mixed up. A quarantinedMs of 0 leaves the time to the store, which then stamps the
    // item with the present.
    QuarantineItem itemFor (const juce::String& path, juce::int64 quarantinedMs = 0)
    {
        QuarantineItem item;
        item.originalPath = path;
        // The three times count 100 ns steps, as a Windows FILETIME does, and all differ, so that
        // two swapped times would be noticed.
        item.created = 132000000000000000LL;
        item.accessed = 133000000000000001LL;
        item.modified = 133500000000000002LL;
        item.attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
        item.risk = "Worm.Test";
        item.matchedBy = "custom definition";
        item.origin = "E:\\autorun.inf open=copy.doc";
        item.quarantinedMs = quarantinedMs;
        item.how = DetectionEvent::How::deleteAll;
        return item;
    }

    // Lets a throwaway store take the digest, since the JUCE cryptography module has no SHA-1
    // class. The bytes are stored in a folder of their own, the digest is read from the item's
    // metadata, and the folder is deleted again.
    juce::String sha1Of (const juce::MemoryBlock& bytes)
    {
        QuarantineStore scratch (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                     .getNonexistentChildFile ("kx-sha1", "", false));
        juce::MemoryInputStream in (bytes, false);
        auto item = itemFor ("x");
        const auto id = scratch.store (item, in);
        QuarantineItem stored;
        scratch.find (id, stored);
        scratch.getFolder().deleteRecursively();
        return stored.sha1;
    }

    // Whatever was written before a failure is still returned, so the block means something only
    // when ok comes back true.
    juce::MemoryBlock readBack (const QuarantineStore& store, const juce::String& id, bool& ok)
    {
        juce::MemoryOutputStream out;
        ok = store.readContents (id, out);
        return out.getMemoryBlock();
    }

    // The result of loading is not looked at: a file that is missing gives an empty block, the
    // same as an empty file.
    juce::MemoryBlock fileBytes (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data;
    }

    // In milliseconds and 64 bits wide, because a month of them (30 x 86,400,000 = 2,592,000,000)
    // no longer fits a signed 32-bit int.
    const juce::int64 day = 24LL * 60 * 60 * 1000;
}

// GoogleTest builds a new fixture for each test, so every test begins with an empty quarantine in
// its own folder.
class QuarantineStoreTest : public ::testing::Test
{
protected:
    // Returns the new item's id, or an empty string when the store refuses it. The stream reads
    // straight from the caller's block without a copy, which is enough because the store has
    // finished reading when this returns.
    juce::String storeBytes (const juce::MemoryBlock& bytes, juce::int64 quarantinedMs = 0,
                             const juce::String& path = "E:\\setup.exe")
    {
        juce::MemoryInputStream in (bytes, false);
        return store.store (itemFor (path, quarantinedMs), in);
    }

    // Reaches past the store's interface to the item's file, for the tests that damage it or look
    // for it on disk.
    juce::File itemFile (const juce::String& id) const { return store.getFolder().getChildFile (id + ".kxq"); }

    // Must stay declared before the store, which takes its path from it. The quarantine lies one
    // level down in Q, so that files restored into this folder do not land among the items.
    TempFolder folder { "kx-quarantine" };
    QuarantineStore store { folder.get().getChildFile ("Q") };
};

TEST_F (QuarantineStoreTest, WhatIsStoredReadsBackWithItsMetadataAndIsNotKeptAsItWas)
{
    const auto original = contentOfSize (200000, "MZ original", 3);   // several pieces of a read
    const auto id = storeBytes (original);
    ASSERT_TRUE (id.isNotEmpty());

    QuarantineItem item;
    ASSERT_TRUE (store.find (id, item));
    EXPECT_EQ (item.id, id);
    EXPECT_EQ (item.originalPath, "E:\\setup.exe");
    // The size of the original bytes, not of the item file, which also holds a header and the
    // metadata.
    EXPECT_EQ (item.size, 200000);
    EXPECT_EQ (item.created, 132000000000000000LL);
    EXPECT_EQ (item.accessed, 133000000000000001LL);
    EXPECT_EQ (item.modified, 133500000000000002LL);
    EXPECT_EQ (item.attributes, (juce::uint32) (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ (item.risk, "Worm.Test");
    EXPECT_EQ (item.matchedBy, "custom definition");
    EXPECT_EQ (item.origin, "E:\\autorun.inf open=copy.doc");
    EXPECT_EQ (item.how, DetectionEvent::How::deleteAll);
    // Checked against JUCE's own MD5 of the original, so the digest must be of the plain bytes and
    // not of what is written to disk.
    EXPECT_EQ (item.md5, juce::MD5 (original).toHexString());
    EXPECT_EQ (item.sha1.length(), 40);
    // storeBytes passed 0 here, so this is the store's own stamp. The minute of tolerance allows
    // for a slow machine.
    EXPECT_NEAR ((double) item.quarantinedMs, (double) juce::Time::currentTimeMillis(), 60000.0);

    bool ok = false;
    EXPECT_EQ (readBack (store, id, ok), original);
    EXPECT_TRUE (ok);

    // On disk neither the bytes nor their start are there as they were.
    const auto onDisk = fileBytes (itemFile (id));
    // Built with an explicit length, as the file may contain zero bytes that would otherwise end
    // the text and hide what follows from the search.
    const std::string diskText ((const char*) onDisk.getData(), onDisk.getSize());
    EXPECT_EQ (diskText.find ("MZ original"), std::string::npos);
    EXPECT_EQ (store.getFolder().getChildFile ("quarantine.key").getSize(), QuarantineStore::keyBytes);

    ASSERT_EQ (store.items().size(), 1u);
    EXPECT_TRUE (store.remove (id));
    EXPECT_TRUE (store.items().empty());
    EXPECT_FALSE (store.find (id, item));
}

TEST_F (QuarantineStoreTest, EachQuarantineHasAKeyOfItsOwnFromTheSystemsRandomSource)
{
    // Hands each request on to the system's source and counts it, so the keys are really random
    // while the test can tell that they came this way.
    struct CountingRandom : RandomBytes
    {
        bool fill (void* buffer, size_t size) override { ++calls; return real.fill (buffer, size); }
        WindowsRandomBytes real;
        int calls = 0;
    } random;
    RandomBytes::ScopedFake fake (random);

    QuarantineStore other (folder.get().getChildFile ("other"));
    juce::MemoryInputStream a (contentOfSize (100, "same"), false), b (contentOfSize (100, "same"), false);
    ASSERT_TRUE (store.store (itemFor ("E:\\a"), a).isNotEmpty());
    ASSERT_TRUE (other.store (itemFor ("E:\\a"), b).isNotEmpty());
    // Only a lower bound, at least one request for each of the two quarantines; a store that asks
    // more often passes too.
    EXPECT_GE (random.calls, 2);
    const auto keyA = fileBytes (store.getFolder().getChildFile ("quarantine.key"));
    const auto keyB = fileBytes (other.getFolder().getChildFile ("quarantine.key"));
    EXPECT_EQ (keyA.getSize(), 64u);
    EXPECT_NE (keyA, keyB);

    // No random source: nothing is stored, rather than under a key anyone could guess.
    struct NoRandom : RandomBytes
    {
        bool fill (void*, size_t) override { return false; }
    } none;
    // Set while the counting fake is still in place. Locals go in reverse order, so this one is
    // taken out first and the other after it.
    RandomBytes::ScopedFake noneFake (none);
    QuarantineStore third (folder.get().getChildFile ("third"));
    juce::MemoryInputStream c (contentOfSize (100, "x"), false);
    EXPECT_TRUE (third.store (itemFor ("E:\\a"), c).isEmpty());
    // The refusal must not leave a key file either, since a later store would find it and could
    // take it for a usable key.
    EXPECT_FALSE (third.getFolder().getChildFile ("quarantine.key").exists());
}

TEST_F (QuarantineStoreTest, AnEmptyFileAndAGivenSha1)
{
    const auto emptyId = storeBytes ({});
    ASSERT_TRUE (emptyId.isNotEmpty());
    bool ok = false;
    EXPECT_EQ (readBack (store, emptyId, ok).getSize(), 0u);
    EXPECT_TRUE (ok);

    // The SHA-1 the verdict took must be that of what is stored, in any case.
    const auto bytes = contentOfSize (5000, "given", 1);
    const auto sha1 = sha1Of (bytes);
    // Hex digits may come in either case, so both spellings of the same digest must be accepted.
    for (const auto& given : { sha1, sha1.toUpperCase() })
    {
        juce::MemoryInputStream in (bytes, false);
        auto item = itemFor ("E:\\x");
        item.sha1 = given;
        EXPECT_TRUE (store.store (item, in).isNotEmpty()) << given;
    }
    juce::MemoryInputStream changed (contentOfSize (5000, "changed", 1), false);
    auto item = itemFor ("E:\\x");
    item.sha1 = sha1;
    EXPECT_TRUE (store.store (item, changed).isEmpty());
    // The empty file and the two spellings of the digest make three; the refused store adds none.
    EXPECT_EQ (store.items().size(), 3u);
}

//==============================================================================
namespace
{
    // One way to spoil an item file: damage edits the file's whole contents in memory, and the
    // test writes them back.
    struct DamageCase
    {
        const char* name;
        std::function<void (juce::MemoryBlock&)> damage;
        bool stillListed;   // the header still reads; only the bytes are wrong
    };

    // The offsets follow the item file's layout: the magic from 0, the version at 8, the length of
    // the contents at 12, the contents from 20, the metadata behind them. With 3000 bytes stored,
    // a cut to 100 falls in the contents and 20 + 500 flips a bit inside them. That flip leaves
    // header and metadata readable, so the item is still listed and only reading its contents
    // shows the damage.
    const DamageCase damageCases[] = {
        { "wrong magic",          [] (juce::MemoryBlock& b) { b[0] = 'X'; }, false },
        { "another version",      [] (juce::MemoryBlock& b) { b[8] = 2; }, false },
        { "truncated in the bytes", [] (juce::MemoryBlock& b) { b.setSize (100); }, false },
        { "truncated in the metadata", [] (juce::MemoryBlock& b) { b.setSize (b.getSize() - 5); }, false },
        { "a byte more",          [] (juce::MemoryBlock& b) { b.append ("x", 1); }, false },
        { "empty",                [] (juce::MemoryBlock& b) { b.setSize (0); }, false },
        { "a flipped byte",       [] (juce::MemoryBlock& b) { b[20 + 500] ^= 0x01; }, true },
        { "a length beyond the file", [] (juce::MemoryBlock& b) { b[12 + 5] = 0x7f; }, false },
    };
}

TEST_F (QuarantineStoreTest, ADamagedItemIsRefused)
{
    const auto original = contentOfSize (3000, "MZ", 7);
    for (const auto& c : damageCases)
    {
        SCOPED_TRACE (c.name);
        const auto id = storeBytes (original);
        ASSERT_TRUE (id.isNotEmpty());
        const auto file = itemFile (id);
        auto bytes = fileBytes (file);
        c.damage (bytes);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()) || bytes.isEmpty());
        // JUCE's replaceWithData deletes the file when given no bytes. An empty item file is
        // wanted here, not a missing one, so it is created anew.
        if (bytes.isEmpty())
        {
            file.deleteFile();
            file.create();
        }

        QuarantineItem item;
        EXPECT_EQ (store.find (id, item), c.stillListed);
        bool listed = false;
        // Listing and looking up by id must agree on whether the item still counts.
        for (const auto& i : store.items())
            listed = listed || i.id == id;
        EXPECT_EQ (listed, c.stillListed);
        bool ok = true;
        readBack (store, id, ok);
        EXPECT_FALSE (ok);

        // Nothing of it is restored either.
        item.id = id;
        // A refused find need not have filled the item, so its id was set by hand above; the
        // restore has to notice the damage itself.
        EXPECT_EQ (QuarantineRestore::restoreInto (store, item, folder.get()), QuarantineRestore::Outcome::damaged);
        // The name comes from the default path in storeBytes. Finding nothing here shows that no
        // half-restored file stays behind.
        EXPECT_FALSE (folder.get().getChildFile ("setup.exe").exists());
        // The result is not checked: each case looks for its own id, so an item left over would
        // not disturb the next one.
        store.remove (id);
    }
}

TEST_F (QuarantineStoreTest, AnItemIsWrittenUnderATemporaryNameAndNothingIsLeftOfAFailedStore)
{
    // A source that fails halfway: no item, no partial file.
    struct FailingStream : juce::InputStream
    {
        // Promises 1,048,576 bytes, far more than read will give, so the store cannot take the
        // early end for a complete file.
        juce::int64 getTotalLength() override { return 1 << 20; }
        bool isExhausted() override { return false; }
        int read (void* buffer, int bytes) override
        {
            // Fails only once 300,000 bytes are out, so that part of the item has been taken in by
            // then. With reads of 65,536 bytes, for instance, five succeed (327,680) and the sixth
            // returns -1.
            if (given >= 300000)
                return -1;
            std::memset (buffer, 'a', (size_t) bytes);
            given += bytes;
            return bytes;
        }
        juce::int64 getPosition() override { return given; }
        bool setPosition (juce::int64) override { return false; }
        juce::int64 given = 0;
    } failing;
    EXPECT_TRUE (store.store (itemFor ("E:\\x"), failing).isEmpty());
    // The trailing star also matches names ending in .kxq.partial, so a leftover temporary file
    // would be counted too.
    EXPECT_EQ (store.getFolder().findChildFiles (juce::File::findFiles, false, "*.kxq*").size(), 0);

    // A partial file an interrupted store left is no item, and the next start's purge
    // removes it.
    const auto id = storeBytes (contentOfSize (100, "x"));
    const auto leftover = store.getFolder().getChildFile ("0000000000001-00000001.kxq.partial");
    // A copy of a complete item, so nothing but its name tells the store that it is not one.
    ASSERT_TRUE (itemFile (id).copyFileTo (leftover));
    EXPECT_EQ (store.items().size(), 1u);
    // A second store on the same folder knows only what is on disk, as after a restart. Its purge
    // must remove the partial file and leave the complete item.
    QuarantineStore nextStart (store.getFolder());
    nextStart.purge (juce::Time::currentTimeMillis());
    EXPECT_FALSE (leftover.exists());
    EXPECT_EQ (nextStart.items().size(), 1u);
}

TEST_F (QuarantineStoreTest, AQuarantineFolderThatTakesNoFileStoresNothing)
{
    // A file where the folder should be: nothing can be made inside.
    const auto blocked = folder.get().getChildFile ("blocked");
    blocked.replaceWithText ("not a folder");
    QuarantineStore unusable (blocked);
    juce::MemoryInputStream in (contentOfSize (100, "x"), false);
    EXPECT_TRUE (unusable.store (itemFor ("E:\\x"), in).isEmpty());
    // A folder that cannot be read counts as an empty quarantine.
    EXPECT_TRUE (unusable.items().empty());
}

//==============================================================================
TEST_F (QuarantineStoreTest, PurgingRemovesTheTooOldThenTheOldestBeyondTheSize)
{
    // Taken once, so that all the ages below are measured from the same moment.
    const auto now = juce::Time::currentTimeMillis();
    // Stored with times of their own; the store's own purge goes by the present.
    const auto old = storeBytes (contentOfSize (100, "old"), now - QuarantineStore::maxAgeMs - day);
    const auto older = storeBytes (contentOfSize (100, "older"), now - QuarantineStore::maxAgeMs - 2 * day);
    ASSERT_TRUE (old.isNotEmpty());
    // store returned an id although the item was already past the age limit and its own purge
    // removed it. An id therefore says that the item was stored, not that it is still there.
    EXPECT_FALSE (itemFile (old).exists());
    EXPECT_FALSE (itemFile (older).exists());

    const auto a = storeBytes (contentOfSize (100, "a"), now - 3 * day);
    const auto b = storeBytes (contentOfSize (100, "b"), now - 2 * day);
    const auto c = storeBytes (contentOfSize (100, "c"), now - 1 * day);
    ASSERT_EQ (store.items().size(), 3u);
    EXPECT_EQ (store.items()[0].id, c);   // newest first
    EXPECT_EQ (store.items()[2].id, a);

    // Purged as of 29 days on: a is then beyond the age, b and c not.
    store.purge (now + QuarantineStore::maxAgeMs - 2 * day - day / 2);
    // The purge ran as of maxAgeMs - 2.5 days from now. By then a is maxAgeMs + 0.5 days old and
    // goes, b is at maxAgeMs - 0.5 days and c at maxAgeMs - 1.5 days, so both stay.
    ASSERT_EQ (store.items().size(), 2u);
    EXPECT_EQ (store.items()[1].id, b);
}

TEST_F (QuarantineStoreTest, BeyondTheTotalSizeTheOldestGoFirstAndTheNewestStays)
{
    // The limit scaled down to 100,000 bytes; item files of some 40 % of it each.
    QuarantineStore small (folder.get().getChildFile ("small"), QuarantineStore::maxAgeMs, 100000);
    auto storeInSmall = [&small] (const juce::MemoryBlock& bytes, juce::int64 when = 0)
    {
        juce::MemoryInputStream in (bytes, false);
        return small.store (itemFor ("E:\\big.bin", when), in);
    };
    const auto now = juce::Time::currentTimeMillis();
    juce::MemoryBlock big (40000, true);
    // The times lie a second apart, so which item is the oldest does not depend on how fast the
    // stores follow each other.
    const auto first = storeInSmall (big, now - 3000);
    const auto second = storeInSmall (big, now - 2000);
    ASSERT_TRUE (first.isNotEmpty());
    ASSERT_TRUE (second.isNotEmpty());
    // Two files of a little over 40,000 bytes come to some 80,000, still within the limit, so
    // nothing may be purged yet.
    EXPECT_EQ (small.items().size(), 2u);
    const auto third = storeInSmall (big, now - 1000);   // 120 %: the first goes
    ASSERT_TRUE (third.isNotEmpty());
    const auto left = small.items();
    ASSERT_EQ (left.size(), 2u);
    EXPECT_EQ (left[0].id, third);
    EXPECT_EQ (left[1].id, second);

    // More than the whole quarantine may hold is never stored (and so never deleted).
    juce::MemoryBlock tooBig (100001, true);
    // One byte over the limit even without header and metadata. It has to be refused before any
    // purging, or the older items would be given up for a file that cannot fit anyway; the count
    // below shows that both are still there.
    EXPECT_TRUE (storeInSmall (tooBig).isEmpty());
    EXPECT_EQ (small.items().size(), 2u);
}

//==============================================================================
// Restore writes only where nothing is, with the stored times and attributes, and
// the item goes only once the file is back whole.
TEST_F (QuarantineStoreTest, RestorePutsTheFileBackOnlyWhereNothingIs)
{
    const auto original = contentOfSize (70000, "doc", 5);
    const auto target = folder.get().getChildFile ("docs").getChildFile ("letter.doc");
    // Restoring does not create missing folders, so the target's own must exist. The file itself
    // was never on disk: its contents went to the store from memory.
    target.getParentDirectory().createDirectory();
    const auto id = storeBytes (original, 0, target.getFullPathName());
    QuarantineItem item;
    ASSERT_TRUE (store.find (id, item));

    target.replaceWithText ("the user's new file");
    // A taken path is reported as such, and the file found there keeps its contents.
    EXPECT_EQ (QuarantineRestore::restore (store, item), QuarantineRestore::Outcome::pathTaken);
    EXPECT_EQ (target.loadFileAsString(), "the user's new file");

    const auto missing = folder.get().getChildFile ("gone").getChildFile ("deeper");
    EXPECT_EQ (QuarantineRestore::restoreInto (store, item, missing), QuarantineRestore::Outcome::driveMissing);
    item.originalPath = "Q:\\nowhere\\letter.doc";   // the stored path counts, not this one
    // Frees the path, so that the next attempt gets as far as writing.
    ASSERT_TRUE (target.deleteFile());

    // A write that fails halfway leaves nothing and keeps the item.
    struct FailingWrites : NewFiles
    {
        // Wraps the file the real implementation creates, so that a real file is on disk when the
        // writing fails. A failed creation is passed on as null, with the result the real one set.
        std::unique_ptr<NewFile> create (const juce::String& path, Result& result) override
        {
            struct Half : NewFile
            {
                explicit Half (std::unique_ptr<NewFile> f) : file (std::move (f)) {}
                // Counts the size first and fails from 30,000 bytes in total, without writing that
                // piece. In pieces of 16,384, for example, the first is written and the second
                // (32,768) fails, well short of the 70,000 bytes of the document.
                bool write (const void* bytes, size_t size) override { return (written += size) < 30000 && file->write (bytes, size); }
                bool finish (juce::int64 c, juce::int64 a, juce::int64 m, juce::uint32 at) override { return file->finish (c, a, m, at); }
                // Owned here, so the real file is closed and released together with the wrapper.
                std::unique_ptr<NewFile> file;
                size_t written = 0;
            };
            auto file = real.create (path, result);
            return file != nullptr ? std::make_unique<Half> (std::move (file)) : nullptr;
        }
        WindowsNewFiles real;
    } failing;
    {
        // Kept to this block, so the restore further down writes through the real implementation
        // again.
        NewFiles::ScopedFake fake (failing);
        // Getting as far as a failed write also shows that the path came from the store: the
        // altered one in item leads to another place.
        EXPECT_EQ (QuarantineRestore::restore (store, item), QuarantineRestore::Outcome::failed);
    }
    EXPECT_FALSE (target.exists());
    // Besides showing that the item survived, this fills item from the store again, including its
    // true path.
    EXPECT_TRUE (store.find (id, item));

    EXPECT_EQ (QuarantineRestore::restore (store, item), QuarantineRestore::Outcome::restored);
    EXPECT_EQ (fileBytes (target), original);
    EXPECT_FALSE (store.find (id, item));

    WIN32_FILE_ATTRIBUTE_DATA data {};
    ASSERT_TRUE (GetFileAttributesExW (target.getFullPathName().toWideCharPointer(), GetFileExInfoStandard, &data));
    // Only these two bits are compared, as the file system may set others, such as the archive
    // bit.
    EXPECT_EQ (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
               (DWORD) (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    // Joins the two 32-bit halves of a FILETIME. The high half is widened before the shift, which
    // would otherwise push its bits out.
    auto asInt = [] (FILETIME t) { return (juce::int64) (((juce::uint64) t.dwHighDateTime << 32) | t.dwLowDateTime); };
    // The creation time is set too, but a Unix file system under Wine keeps none of its own.
    EXPECT_EQ (asInt (data.ftLastWriteTime) / 10000000, 133500000000000002LL / 10000000);
    // Windows refuses to delete a read-only file, so the attribute is cleared to let the temporary
    // folder be removed.
    SetFileAttributesW (target.getFullPathName().toWideCharPointer(), FILE_ATTRIBUTE_NORMAL);
}
