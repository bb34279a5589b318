/*
 * Checks the SHA-1 code and the file digests built on it, against fixed reference values and
 * against each other. The first tests feed messages straight to Sha1, once for each implementation
 * the processor can run. The next write real files to a temporary folder and digest them,
 * including files that are missing, held or locked. The last ones put a reader that serves memory
 * in place of the file system, to see which reads are asked for and what a short read leads to.
 */
#include "scanning/FileDigest.h"
#include "scanning/Sha1.h"
#include "platform/FileReader.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Impl = Sha1::Implementation;

// Digests of the messages below were computed with another SHA-1 and MD5
// (Python's hashlib); the FIPS 180 examples are those of the standard.
struct Vector
{
    const char* what;
    // A std::string carries its own length, so the empty message and the million-byte one need no
    // special handling.
    std::string message;
    const char* sha1;
};

const std::vector<Vector>& fipsVectors()
{
    // Built on the first call and then kept, so the million-byte message is not made again for
    // each test.
    static const std::vector<Vector> vectors {
        { "empty", "", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709" },
        { "abc", "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D" },
        { "448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983E441C3BD26EBAAE4AA1F95129E5E54670F1" },
        { "a million a", std::string (1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F" },
    };
    return vectors;
}

// The first `size` bytes of a fixed pseudo-random sequence (x = 1664525 x + 1013904223,
// top byte), so block boundaries fall on varied data.
std::vector<uint8_t> content (size_t size)
{
    std::vector<uint8_t> bytes (size);
    // The fixed start value makes a shorter result a prefix of a longer one, so tests can make
    // 3,000,000 bytes once and use the front part for smaller sizes. The first step gives x =
    // 1015568748, whose top byte is 60.
    uint32_t x = 1;
    for (auto& b : bytes)
    {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same with any
        // compiler.
        x = x * 1664525u + 1013904223u;
        b = (uint8_t) (x >> 24);
    }
    return bytes;
}

// The digests belong to the first `size` bytes of content(). A change to that sequence makes all
// rows but the empty one wrong.
struct SizedFile
{
    size_t size;
    const char* sha1;
    const char* md5;
};

// Around the 64-byte SHA-1 block, the 8000-byte read block, and the digest limit
// (3,000,000 is above it: getFileDigests then reads the file twice).
const SizedFile sizedFiles[] = {
    { 0, "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709", "D41D8CD98F00B204E9800998ECF8427E" },
    { 1, "C4DD3C8CDD8D7C95603DD67F1CD873D5F9148B29", "524A50782178998021A88B8CD4C8DCD8" },
    { 63, "80B4E179E93431D8AA1A9C25770D3781ED0C8912", "E06E14BDEE7EC4999971180F1358DC95" },
    { 64, "3CDA0ED8FD1DB9CF3B06A02D69FE62A9B050C2CC", "C53D240872CF3CB26CE753C80FB6CAA2" },
    { 65, "69287259F3A30830B9019C95E76E797B1A7D9A00", "E7A4FF1325105238DEE4AB53A4DB82F9" },
    { 7999, "D471AB5AC4DAE197F6A1E8968C719E5B369C31C9", "51B2976D9CEC1CB6AF94E09DB8B46C21" },
    { 8000, "A178AE086670400FC0823CEEDE8AD87C3AD9EDD6", "2709438B62FE7E3C15E3A83FD165D33D" },
    { 8001, "A2F7DF3B68EBDEC8C156BA6989A14931FA7F6CE5", "1A06C03E3D5C3B8DF465B1199FE0DB3E" },
    { 2999999, "8BBF21D1ED94BBEA0AD70AC83F775BE0F2B932C5", "FDAED442E49FF3C3D91C82F9BA96F153" },
    { 3000000, "022608572368E6C209295A2027934735B4075A3C", "D545F6242C7E8DDC682967E585B44997" },
};

const char* nameOf (Impl i)
{
    // Without a default case a compiler can warn when an implementation is added but not named
    // here; the "?" below covers values outside the enum.
    switch (i)
    {
        case Impl::automatic:     return "automatic";
        case Impl::portable:      return "portable";
        case Impl::shaExtensions: return "SHA extensions";
    }
    return "?";
}

// The implementations this processor can run; the SHA extensions only where cpuid
// reports them (under Wine cpuid is the host processor's).
std::vector<Impl> runnableImplementations()
{
    // The portable code runs anywhere, so loops over this list have at least one pass.
    std::vector<Impl> impls { Impl::portable };
    if (Sha1::processorHasShaExtensions())
        impls.push_back (Impl::shaExtensions);
    return impls;
}

// getFileSha1 and getFileDigests take no implementation argument, so tests steer them through the
// default that Sha1 keeps. This sets that default for one scope and puts the old one back, also
// when a failed assertion leaves the test early. The default is shared, so scopes must nest and
// not overlap between threads.
class ScopedDefaultImplementation
{
public:
    // The old value is read in the initialiser list, which runs before the body replaces it.
    explicit ScopedDefaultImplementation (Impl i) : previous (Sha1::getDefaultImplementation()) { Sha1::setDefaultImplementation (i); }
    ~ScopedDefaultImplementation() { Sha1::setDefaultImplementation (previous); }
    // A copy would restore the old default a second time, at whatever moment it was destroyed.
    ScopedDefaultImplementation (const ScopedDefaultImplementation&) = delete;
    ScopedDefaultImplementation& operator= (const ScopedDefaultImplementation&) = delete;

private:
    Impl previous;
};

juce::String hexOf (const std::string& message, Impl impl)
{
    return Sha1::toHexString (Sha1::of (message.data(), message.size(), impl));
}

// Gives each test a folder of its own, deleted with its contents afterwards. A test that holds a
// handle on a file has to close it before it ends, or the folder cannot be removed.
class FileDigestFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Picks a name not yet in use, so a folder left by an earlier run does not get in the way.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("kx-digest-test", "", false);
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File write (const juce::String& name, const void* data, size_t size)
    {
        auto file = folder.getChildFile (name);
        // replaceWithData deletes the file when given no bytes.
        EXPECT_TRUE (size == 0 ? file.create().wasOk() : file.replaceWithData (data, size));
        // The reference digests hold for one exact length, so a file cut short on writing is
        // reported here and not as a wrong digest later.
        EXPECT_EQ (file.getSize(), (juce::int64) size);
        return file;
    }

    juce::File write (const juce::String& name, const std::vector<uint8_t>& bytes)
    {
        return write (name, bytes.data(), bytes.size());
    }

    juce::File folder;
};
} // namespace

//==============================================================================
TEST (Sha1Implementation, ChosenByProcessorAndOverridable)
{
    const bool hasSha = Sha1::processorHasShaExtensions();
    std::printf ("[ INFO     ] cpuid reports SHA extensions (with SSSE3, SSE4.1): %s\n", hasSha ? "yes" : "no");

    const Impl fast = hasSha ? Impl::shaExtensions : Impl::portable;
    EXPECT_EQ (Sha1 (Impl::portable).getImplementation(), Impl::portable);
    // A request for the SHA extensions is only a wish: where the processor lacks them, the object
    // falls back to the portable code and says so.
    EXPECT_EQ (Sha1 (Impl::shaExtensions).getImplementation(), fast);
    EXPECT_EQ (Sha1().getImplementation(), fast);

    {
        // Only the default changes in this scope. An object that names its implementation must not
        // be affected, as the second check shows.
        ScopedDefaultImplementation portableByDefault (Impl::portable);
        EXPECT_EQ (Sha1().getImplementation(), Impl::portable);
        EXPECT_EQ (Sha1 (Impl::shaExtensions).getImplementation(), fast);
    }

    // The scope has ended, so the default must be back to the processor's best.
    EXPECT_EQ (Sha1().getImplementation(), fast);
}

TEST (Sha1Implementation, FipsVectors)
{
    for (auto impl : runnableImplementations())
        for (auto& v : fipsVectors())
            EXPECT_EQ (hexOf (v.message, impl), juce::String (v.sha1)) << nameOf (impl) << ", " << v.what;

    // The loop above then ran the portable code only. The note keeps a passing run from looking as
    // if both had been tested.
    if (! Sha1::processorHasShaExtensions())
        std::printf ("[ SKIPPED  ] SHA-extension path: this processor lacks them; portable path only\n");
}

// Pieces of every awkward size must give the digest of the message in one piece:
// a partly filled block buffer, a piece that fills it exactly, several blocks at once.
TEST (Sha1Implementation, PiecewiseUpdatesMatchOnePass)
{
    const auto message = content (5000);
    // With 64 each update hands over one full block; 63 and 65 shift the fill level by one byte
    // each time, so the buffer passes through many levels; 1000 brings several blocks plus a rest.
    const size_t pieceSizes[] = { 1, 3, 55, 56, 63, 64, 65, 127, 128, 129, 1000 };

    for (auto impl : runnableImplementations())
    {
        const auto whole = Sha1::of (message.data(), message.size(), impl);

        for (auto piece : pieceSizes)
        {
            Sha1 sha (impl);
            // The last piece is cut to what is left: 5000 bytes in pieces of 64 make 78 full
            // pieces, 4992 bytes, and one of 8.
            for (size_t offset = 0; offset < message.size(); offset += piece)
                sha.update (message.data() + offset, std::min (piece, message.size() - offset));
            EXPECT_EQ (Sha1::toHexString (sha.finish()), Sha1::toHexString (whole)) << nameOf (impl) << ", pieces of " << piece;
        }

        // reset() starts a new message after finish().
        Sha1 reused (impl);
        // If anything of "xyz" or its length survived reset(), the digest of "abc" below would
        // differ from the known one.
        reused.update ("xyz", 3);
        reused.finish();
        reused.reset();
        reused.update ("abc", 3);
        EXPECT_EQ (Sha1::toHexString (reused.finish()), "A9993E364706816ABA3E25717850C26C9CD0D89D") << nameOf (impl);
    }
}

// Every length through the padding cases (55/56 bytes left in the last block) and
// several blocks: the two implementations agree on each.
TEST (Sha1Implementation, ImplementationsAgreeOnEveryLength)
{
    if (! Sha1::processorHasShaExtensions())
        GTEST_SKIP() << "processor lacks SHA extensions: nothing to compare the portable path with";

    const auto message = content (1100);
    // Includes both ends, so 1101 lengths from 0 to 1100. The assertion stops at the first
    // mismatch, which is the shortest length that goes wrong.
    for (size_t length = 0; length <= message.size(); ++length)
        ASSERT_EQ (Sha1::toHexString (Sha1::of (message.data(), length, Impl::portable)),
                   Sha1::toHexString (Sha1::of (message.data(), length, Impl::shaExtensions)))
            << "length " << length;
}

TEST (Sha1Implementation, WipesWhatItHeld)
{
    for (auto impl : runnableImplementations())
    {
        // The object is built in a plain byte array, so that its memory is still there to be
        // searched after the destructor has run. The alignment has to be given by hand, as a byte
        // array has none of its own to offer.
        alignas (Sha1) unsigned char storage[sizeof (Sha1)];
        auto* sha = new (storage) Sha1 (impl);

        // 100 bytes leave 36 of them in the block buffer.
        const std::vector<uint8_t> message (100, 0xA5);
        sha->update (message.data(), message.size());
        const auto digest = sha->finish();

        // Four equal bytes in a row are taken as a remnant of the message; a single 0xA5 could
        // turn up by chance.
        const unsigned char pattern[] = { 0xA5, 0xA5, 0xA5, 0xA5 };
        auto contains = [&] (const void* needle, size_t size)
        {
            return std::search (storage, storage + sizeof (storage), (const unsigned char*) needle,
                                (const unsigned char*) needle + size) != storage + sizeof (storage);
        };

        // Searched before the destructor runs: finish() itself has to clear the block buffer. The
        // digest may stay in the object until destruction, so it is looked for only after that.
        EXPECT_FALSE (contains (pattern, sizeof (pattern))) << nameOf (impl) << ": message left after finish()";
        // An object made with placement new is not destroyed on its own, so the destructor is
        // called here.
        sha->~Sha1();
        EXPECT_FALSE (contains (digest.data(), digest.size())) << nameOf (impl) << ": digest left after destruction";
    }
}

//==============================================================================
TEST_F (FileDigestFiles, SizedFilesMatchReferenceDigests)
{
    // Made once at the largest size; each file takes the first f.size bytes of it.
    const auto all = content (3000000);

    for (auto& f : sizedFiles)
    {
        auto file = write ("sized-" + juce::String ((juce::int64) f.size) + ".bin", all.data(), f.size);
        const auto path = file.getFullPathName();

        // Outside the inner loop because the choice of SHA-1 implementation has no bearing on MD5.
        EXPECT_EQ (getFileMd5 (path), juce::String (f.md5)) << f.size << " bytes";

        for (auto impl : runnableImplementations())
        {
            // Lasts for one pass, so the next implementation starts from the original default.
            ScopedDefaultImplementation useImpl (impl);
            const auto both = getFileDigests (path);
            EXPECT_EQ (getFileSha1 (path), juce::String (f.sha1)) << f.size << " bytes, " << nameOf (impl);
            EXPECT_EQ (both.sha1, juce::String (f.sha1)) << f.size << " bytes, " << nameOf (impl);
            EXPECT_EQ (both.md5, juce::String (f.md5)) << f.size << " bytes, " << nameOf (impl);
        }
    }
}

TEST_F (FileDigestFiles, FipsMessagesAsFiles)
{
    for (auto& v : fipsVectors())
    {
        // Blanks become underscores, so "448 bits" is written as 448_bits.txt. The empty message
        // takes the branch of write() that creates the file without data.
        auto file = write (juce::String (v.what).replaceCharacter (' ', '_') + ".txt", v.message.data(), v.message.size());
        EXPECT_EQ (getFileSha1 (file.getFullPathName()), juce::String (v.sha1)) << v.what;
        EXPECT_EQ (getFileDigests (file.getFullPathName()).sha1, juce::String (v.sha1)) << v.what;
    }
}

TEST_F (FileDigestFiles, NonAsciiNameIsDigested)
{
    // Cyrillic and CJK: neither survives an 8-bit conversion of the path.
    const auto name = juce::String (juce::CharPointer_UTF8 ("\xd0\xb2\xd0\xb8\xd1\x80\xd1\x83\xd1\x81_\xe7\x97\x85\xe6\xaf\x92.exe"));
    auto file = write (name, "abc", 3);
    ASSERT_TRUE (file.existsAsFile());

    const auto path = file.getFullPathName();
    // If the name lost its letters on the way, the file would not be found and the result would be
    // "NULL".
    EXPECT_EQ (getFileSha1 (path), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ (getFileMd5 (path), "900150983CD24FB0D6963F7D28E17F72");
    const auto both = getFileDigests (path);
    EXPECT_EQ (both.sha1, "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ (both.md5, "900150983CD24FB0D6963F7D28E17F72");
}

TEST_F (FileDigestFiles, UnreadablePathsGiveNull)
{
    const juce::String paths[] = {
        folder.getChildFile ("missing.bin").getFullPathName(),
        folder.getChildFile ("no-such-folder").getChildFile ("x.bin").getFullPathName(),
        folder.getFullPathName(),   // a folder, not a file
        juce::String(),
    };

    for (auto& path : paths)
    {
        EXPECT_EQ (getFileSha1 (path), juce::String ("NULL")) << path;
        const auto both = getFileDigests (path);
        // A failed SHA-1 is the text "NULL", not an empty string, so callers have to compare with
        // that word.
        EXPECT_EQ (both.sha1, juce::String ("NULL")) << path;
        // For MD5 the test asks only that both functions report a failure in the same way; it does
        // not fix the text.
        EXPECT_EQ (both.md5, getFileMd5 (path)) << path;
    }
}

// Another handle holds the file without sharing it.
TEST_F (FileDigestFiles, FileHeldWithoutSharingGivesNull)
{
    const auto bytes = content (20000);
    const auto path = write ("held.bin", bytes).getFullPathName();
    const auto expected = Sha1::toHexString (Sha1::of (bytes.data(), bytes.size()));
    // Shows first that the file can be read, so that "NULL" below can only be due to the handle.
    ASSERT_EQ (getFileSha1 (path), expected);

    // A share mode of 0 makes any other attempt to open the file fail for as long as this handle
    // is open.
    HANDLE h = CreateFileW (path.toWideCharPointer(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE (h, INVALID_HANDLE_VALUE);
    EXPECT_EQ (getFileSha1 (path), juce::String ("NULL"));
    EXPECT_EQ (getFileDigests (path).sha1, juce::String ("NULL"));
    // Closed before the last check, which needs the file free again, and before TearDown deletes
    // the folder.
    CloseHandle (h);

    EXPECT_EQ (getFileSha1 (path), expected) << "readable again once released";
}

// Bytes past the first read block locked by another handle: the file opens but a
// read fails part-way, which must not yield the digest of the part before it.
TEST_F (FileDigestFiles, LockedRangeGivesNull)
{
    const auto path = write ("locked.bin", content (20000)).getFullPathName();

    // Shares reading and writing, unlike the test above, so the file can still be opened and only
    // reads of the locked range fail.
    HANDLE h = CreateFileW (path.toWideCharPointer(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE (h, INVALID_HANDLE_VALUE);
    OVERLAPPED from8000 {};
    // The lock starts where the second 8000-byte block does, and its length reaches far past the
    // end of the file. The first read succeeds and the second, of bytes 8000 to 15999, is denied.
    from8000.Offset = 8000;
    ASSERT_TRUE (LockFileEx (h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, 0, &from8000));

    // Windows denies reads of the range through any other handle; Wine does not.
    HANDLE probe = CreateFileW (path.toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    char oneByte = 0;
    DWORD got = 0;
    // Offset 9000 lies inside the locked range and inside the file, so a read of nothing cannot be
    // put down to the end of the file.
    SetFilePointer (probe, 9000, nullptr, FILE_BEGIN);
    // Either a failed read or one that brings no byte counts as the lock being enforced.
    const bool lockEnforced = ! ReadFile (probe, &oneByte, 1, &got, nullptr) || got == 0;
    CloseHandle (probe);

    if (lockEnforced)
    {
        EXPECT_EQ (getFileSha1 (path), juce::String ("NULL"));
        EXPECT_EQ (getFileDigests (path).sha1, juce::String ("NULL"));
    }

    // Windows releases a range only when offset and length are the same as in the call that locked
    // it.
    UnlockFileEx (h, 0, MAXDWORD, 0, &from8000);
    CloseHandle (h);

    // GTEST_SKIP leaves the function at once, so it has to come after the lock and the handle have
    // been released.
    if (! lockEnforced)
        GTEST_SKIP() << "this system does not enforce byte-range locks on reads (Wine); see ShortReadGivesNull";
}

// Scan threads digest at the same time, each with its own read buffer, and end.
TEST_F (FileDigestFiles, ConcurrentThreadsGetTheirOwnResults)
{
    const auto all = content (3000000);
    const size_t expectedIndex[] = { 0, 4, 5, 8 };   // 0, 65, 7999 and 2,999,999 bytes
    std::vector<juce::String> paths;
    for (size_t i : expectedIndex)
        paths.push_back (write ("t" + juce::String ((int) i) + ".bin", all.data(), sizedFiles[i].size).getFullPathName());

    constexpr int threadCount = 6;
    // Has its full size before the threads start. Each thread appends only to its own inner
    // vector, so no lock is needed, but the outer one must not be resized while they run.
    std::vector<std::vector<FileDigests>> results (threadCount);
    std::vector<std::thread> threads;

    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([&, t]
        {
            // Thread t begins at file t % 4 and goes round from there, so files of different sizes
            // are digested at the same time. Five rounds over four files give 20 results for each
            // thread.
            for (int round = 0; round < 5; ++round)
                for (size_t k = 0; k < paths.size(); ++k)
                    results[(size_t) t].push_back (getFileDigests (paths[(k + (size_t) t) % paths.size()]));
        });

    // The results may be read only after the threads have ended, since nothing else orders the
    // two.
    for (auto& th : threads)
        th.join();

    for (int t = 0; t < threadCount; ++t)
        for (size_t n = 0; n < results[(size_t) t].size(); ++n)
        {
            // Call n of thread t digested file (n + t) % 4, as a full round does not change the
            // remainder. Thread 5, call 6: 11 % 4 = 3, which is sizedFiles[8] with 2,999,999
            // bytes.
            const auto& expected = sizedFiles[expectedIndex[(n + (size_t) t) % paths.size()]];
            EXPECT_EQ (results[(size_t) t][n].sha1, juce::String (expected.sha1)) << "thread " << t << ", call " << n;
            EXPECT_EQ (results[(size_t) t][n].md5, juce::String (expected.md5)) << "thread " << t << ", call " << n;
        }
}

//==============================================================================
// A file reader that serves bytes from memory and records how it is read: the first
// `deliverable` bytes of a file that claims `size`.
class MemoryFileReader : public FileReader
{
public:
    // The length the file claims is the number of bytes given here. Passing a smaller deliverable
    // count makes a file that ends before its stated size.
    MemoryFileReader (std::vector<uint8_t> bytesToServe, size_t deliverableBytes)
        : bytes (std::move (bytesToServe)), deliverable (deliverableBytes) {}

    // The path is ignored: whatever name is asked for, the same bytes are served from the start.
    std::unique_ptr<OpenedFile> open (const juce::String&) override
    {
        ++opens;
        return std::make_unique<Stream> (*this);
    }

    // The sizes asked for, not those delivered, in the order of the calls. All streams of this
    // reader add to the same list.
    std::vector<int> requests;
    int opens = 0;

private:
    // Keeps a reference to the reader that opened it, so the reader must outlive its streams.
    struct Stream : OpenedFile
    {
        explicit Stream (MemoryFileReader& r) : owner (r) {}
        juce::String getFinalPath() override { return {}; }
        juce::int64 getTotalLength() override { return (juce::int64) owner.bytes.size(); }
        // Reports the end where delivery stops, which for a short file comes before
        // getTotalLength().
        bool isExhausted() override { return position >= std::min (owner.deliverable, owner.bytes.size()); }
        juce::int64 getPosition() override { return (juce::int64) position; }
        bool setPosition (juce::int64 p) override { position = (size_t) p; return true; }

        int read (void* dest, int wanted) override
        {
            owner.requests.push_back (wanted);
            const size_t end = std::min (owner.deliverable, owner.bytes.size());
            // Taking the smaller of position and end keeps the unsigned subtraction from wrapping
            // when the position is past the end. With 8001 bytes of which 8000 are deliverable,
            // the first read of 8000 gets them all and the next gets 0.
            const size_t n = std::min ((size_t) wanted, end - std::min (position, end));
            std::memcpy (dest, owner.bytes.data() + position, n);
            position += n;
            return (int) n;
        }

        MemoryFileReader& owner;
        size_t position = 0;
    };

    std::vector<uint8_t> bytes;
    size_t deliverable;
};

TEST (FileDigestReading, Sha1ReadsWholeBlocksThenTheRemainder)
{
    struct Case { size_t size; std::vector<int> requests; };
    // An empty file must lead to no read at all, and a file of exactly 8000 bytes to no second
    // one. 24005 bytes are three full blocks and a rest of 5.
    const Case cases[] = {
        { 0, {} },
        { 7999, { 7999 } },
        { 8000, { 8000 } },
        { 8001, { 8000, 1 } },
        { 24005, { 8000, 8000, 8000, 5 } },
    };

    for (auto& c : cases)
    {
        auto bytes = content (c.size);
        // Computed before the bytes are moved into the reader, as the vector must not be used for
        // this afterwards.
        const auto expected = Sha1::toHexString (Sha1::of (bytes.data(), bytes.size()));
        MemoryFileReader reader (std::move (bytes), c.size);
        // Declared after the reader, so it is destroyed first and the fake is gone before the
        // reader it points to.
        FileReader::ScopedFake fake (reader);

        EXPECT_EQ (getFileSha1 ("C:\\x.bin"), expected) << c.size;
        EXPECT_EQ (reader.requests, c.requests) << c.size;
    }
}

TEST (FileDigestReading, BothDigestsFromOneOpen)
{
    // 100,000 bytes are well below the digest limit, so one pass can serve both digests and a
    // single open is enough.
    const auto bytes = content (100000);
    MemoryFileReader reader (bytes, bytes.size());
    FileReader::ScopedFake fake (reader);

    const auto both = getFileDigests ("C:\\x.bin");
    EXPECT_EQ (reader.opens, 1);
    EXPECT_EQ (both.sha1, Sha1::toHexString (Sha1::of (bytes.data(), bytes.size())));
    // JUCE writes MD5 in lower case, while getFileDigests gives upper case.
    EXPECT_EQ (both.md5, juce::MD5 (bytes.data(), bytes.size()).toHexString().toUpperCase());
}

// The file yields fewer bytes than its size (a read error, a locked range, a file cut
// meanwhile): no digest of the part that was read.
TEST (FileDigestReading, ShortReadGivesNull)
{
    struct Case { size_t size, deliverable; };
    // In turn: nothing readable at all, only the one-byte rest missing after a full block, a stop
    // in the middle of the second block, and a single byte missing at the end of a large file.
    const Case cases[] = { { 100, 0 }, { 8001, 8000 }, { 20000, 12000 }, { 2999999, 2999998 } };

    for (auto& c : cases)
    {
        // The reader still claims the full c.size bytes, so only the count of bytes really read
        // can show that some are missing.
        MemoryFileReader reader (content (c.size), c.deliverable);
        FileReader::ScopedFake fake (reader);

        EXPECT_EQ (getFileSha1 ("C:\\x.bin"), juce::String ("NULL")) << c.size << " bytes, " << c.deliverable << " readable";
        EXPECT_EQ (getFileDigests ("C:\\x.bin").sha1, juce::String ("NULL")) << c.size << " bytes, " << c.deliverable << " readable";
    }
}
