// Digest throughput: SHA-1 (both implementations), MD5 and the one-read pair, on files
// of three sizes, each as MB/s (10^6 bytes) and as a ratio to only reading the same
// files the same way in the same run. Then SHA-1 and MD5 over memory, to set beside
// `openssl speed -evp sha1` (its 16384-byte column; its "k" is 1000 bytes too).
#include "bench/BenchRegistry.h"
#include "platform/FileReader.h"
#include "scanning/FileDigest.h"
#include "scanning/Sha1.h"

#include <juce_cryptography/juce_cryptography.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
using Impl = Sha1::Implementation;
using Clock = std::chrono::steady_clock;

// Best of several passes: the least disturbed one.
double bestSeconds (int passes, const std::function<void()>& pass)
{
    double best = 1e30;
    for (int i = 0; i < passes; ++i)
    {
        const auto start = Clock::now();
        pass();
        best = std::min (best, std::chrono::duration<double> (Clock::now() - start).count());
    }
    return best;
}

double megabytesPerSecond (double bytes, double seconds) { return bytes / seconds / 1e6; }

// Keeps results alive so nothing is optimised away.
volatile int sink = 0;

// Opens and reads as getFileSha1 does (8000-byte blocks), without hashing.
void readInBlocks (const juce::String& path)
{
    uint8_t buffer[8000];
    if (auto in = FileReader::get().open (path))
        while (in->read (buffer, (int) sizeof (buffer)) > 0)
            sink = sink + buffer[0];
}

// Opens and reads as getFileDigests does (the whole file at once), without hashing.
void readWhole (const juce::String& path, std::vector<uint8_t>& buffer)
{
    if (auto in = FileReader::get().open (path))
    {
        buffer.resize ((size_t) std::max<juce::int64> (in->getTotalLength(), 1));
        sink = sink + in->read (buffer.data(), (int) buffer.size());
    }
}

struct FileSet
{
    const char* label;
    size_t size;
    int count;
    int passes;
};

void benchFileSet (const juce::File& folder, const FileSet& set)
{
    juce::Random random (0x5eed + (juce::int64) set.size);
    juce::MemoryBlock data (set.size);
    std::vector<juce::String> paths;

    for (int i = 0; i < set.count; ++i)
    {
        random.fillBitsRandomly (data.getData(), data.getSize());
        auto file = folder.getChildFile (juce::String (set.label) + "-" + juce::String (i) + ".bin");
        file.replaceWithData (data.getData(), data.getSize());
        paths.push_back (file.getFullPathName());
    }

    const double totalBytes = (double) set.size * (double) set.count;
    std::vector<uint8_t> wholeBuffer;

    using PerFile = std::function<void (const juce::String&)>;
    struct Variant
    {
        const char* what;
        Impl sha1;
        PerFile fn;
        size_t baseline;   // index of the read-only variant it is compared with
        double seconds = 1e30;
    };

    auto sha1Only = [] (const juce::String& p) { sink = sink + getFileSha1 (p).length(); };
    auto both = [] (const juce::String& p) { sink = sink + getFileDigests (p).sha1.length(); };

    std::vector<Variant> variants {
        { "read only, 8000-byte blocks", Impl::automatic, readInBlocks, 0 },
        { "read only, whole file", Impl::automatic, [&] (const juce::String& p) { readWhole (p, wholeBuffer); }, 1 },
        { "getFileSha1, portable", Impl::portable, sha1Only, 0 },
    };
    if (Sha1::processorHasShaExtensions())
        variants.push_back ({ "getFileSha1, SHA extensions", Impl::shaExtensions, sha1Only, 0 });
    variants.push_back ({ "getFileMd5", Impl::automatic, [] (const juce::String& p) { sink = sink + getFileMd5 (p).length(); }, 0 });
    variants.push_back ({ "getFileSha1 + getFileMd5", Impl::automatic,
                          [] (const juce::String& p) { sink = sink + getFileSha1 (p).length() + getFileMd5 (p).length(); }, 0 });
    variants.push_back ({ "getFileDigests", Impl::automatic, both, 1 });
    variants.push_back ({ "getFileDigests, portable", Impl::portable, both, 1 });

    for (auto& p : paths)   // into the cache
        readInBlocks (p);

    // Passes go round all variants in turn, so a disturbance of the machine hits them
    // alike; each keeps its best pass.
    const auto previous = Sha1::getDefaultImplementation();
    for (int pass = 0; pass < set.passes; ++pass)
        for (auto& v : variants)
        {
            Sha1::setDefaultImplementation (v.sha1);
            v.seconds = std::min (v.seconds, bestSeconds (1, [&] { for (auto& p : paths) v.fn (p); }));
        }
    Sha1::setDefaultImplementation (previous);

    std::printf ("%s files: %d x %zu bytes, best of %d passes\n", set.label, set.count, set.size, set.passes);
    for (auto& v : variants)
    {
        const auto& base = variants[v.baseline];
        std::printf ("  %-30s %9.1f MB/s  %8.1f us/file  %5.2fx the time of %s\n",
                     v.what, megabytesPerSecond (totalBytes, v.seconds), v.seconds * 1e6 / set.count,
                     v.seconds / base.seconds, base.what);
    }
    std::fflush (stdout);

    for (auto& p : paths)
        juce::File (p).deleteFile();
}

void benchMemory()
{
    // openssl's largest block, over and over, as `openssl speed` does; and one big buffer.
    constexpr size_t chunk = 16384;
    constexpr size_t total = 512u * 1024 * 1024;
    std::vector<uint8_t> buffer (32u * 1024 * 1024);
    juce::Random random (42);
    random.fillBitsRandomly (buffer.data(), buffer.size());

    std::printf ("in memory (MB = 10^6 bytes), best of 5\n");

    std::vector<Impl> impls { Impl::portable };
    if (Sha1::processorHasShaExtensions())
        impls.push_back (Impl::shaExtensions);

    for (auto impl : impls)
    {
        const char* name = impl == Impl::portable ? "portable" : "SHA extensions";

        const double chunks = bestSeconds (5, [&]
        {
            for (size_t done = 0; done < total; done += chunk)
                sink = sink + Sha1::of (buffer.data() + (done % buffer.size()), chunk, impl)[0];
        });

        const double big = bestSeconds (5, [&]
        {
            Sha1 sha (impl);
            for (size_t done = 0; done < total; done += buffer.size())
                sha.update (buffer.data(), buffer.size());
            sink = sink + sha.finish()[0];
        });

        std::printf ("  SHA-1 %-15s %9.1f MB/s in 16384-byte messages  %9.1f MB/s streaming 32 MB updates\n",
                     name, megabytesPerSecond ((double) total, chunks), megabytesPerSecond ((double) total, big));
    }

    const double md5 = bestSeconds (5, [&]
    {
        for (size_t done = 0; done < total; done += chunk)
            sink = sink + (int) juce::MD5 (buffer.data() + (done % buffer.size()), chunk).getChecksumDataArray()[0];
    });
    std::printf ("  MD5 (JUCE)                %9.1f MB/s in 16384-byte messages\n", megabytesPerSecond ((double) total, md5));
    std::fflush (stdout);
}
} // namespace

KX_BENCHMARK (Digests)
{
    std::printf ("processor SHA extensions: %s\n", Sha1::processorHasShaExtensions() ? "yes" : "no");

    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kx-digest-bench", "", false);
    if (! folder.createDirectory().wasOk())
    {
        std::printf ("cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return;
    }

    const FileSet sets[] = {
        { "1 KB", 1024, 1000, 9 },
        { "100 KB", 100 * 1024, 200, 9 },
        { "2.9 MB", 2900 * 1024, 20, 9 },
    };

    for (auto& set : sets)
        benchFileSet (folder, set);

    folder.deleteRecursively();
    benchMemory();
}
