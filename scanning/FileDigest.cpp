#include "scanning/FileDigest.h"
#include "scanning/Sha1.h"
#include "platform/FileReader.h"

#include <juce_cryptography/juce_cryptography.h>
#include <algorithm>
#include <cstdint>

namespace
{
constexpr int sha1ReadBlock = 8000;
constexpr juce::int64 largestBufferedFile = 2'999'999;
constexpr int md5ReadBuffer = 64 * 1024;

const juce::String unreadableSha1 ("NULL");

juce::String md5Text (const juce::MD5& md5) { return md5.toHexString().toUpperCase(); }

// What JUCE's MD5 of a file yields when the file cannot be opened.
juce::String unreadableMd5() { return md5Text (juce::MD5()); }

// Grows to the largest file read on this thread (at most the digest limit) and is
// reused, so a scan allocates once rather than per file.
class ReadBuffer
{
public:
    uint8_t* reserve (size_t size)
    {
        if (size > capacity)
        {
            data.free();
            capacity = std::max (size, std::min<size_t> (capacity * 2, (size_t) largestBufferedFile));
            data.malloc (capacity);
        }

        return data.get();
    }

private:
    juce::HeapBlock<uint8_t> data;
    size_t capacity = 0;
};

thread_local ReadBuffer readBuffer;

enum class WholeRead { ok, unreadable, tooLarge };

// Reads an open file into the thread's buffer; `size` receives its length.
WholeRead readWholeStream (juce::InputStream& in, uint8_t*& contents, size_t& size)
{
    const auto length = in.getTotalLength();

    if (length < 0)
        return WholeRead::unreadable;
    if (length > largestBufferedFile)
        return WholeRead::tooLarge;

    size = (size_t) length;
    auto* buffer = readBuffer.reserve (std::max<size_t> (size, 1));
    size_t done = 0;

    while (done < size)
    {
        const int got = in.read (buffer + done, (int) (size - done));

        if (got <= 0)
        {
            Sha1::wipe (buffer, done);
            return WholeRead::unreadable;
        }

        done += (size_t) got;
    }

    contents = buffer;
    return WholeRead::ok;
}

WholeRead readWholeFile (const juce::String& path, uint8_t*& contents, size_t& size)
{
    auto in = FileReader::get().open (path);
    return in == nullptr ? WholeRead::unreadable : readWholeStream (*in, contents, size);
}

FileDigests digestsOfContents (const uint8_t* contents, size_t size)
{
    Sha1 sha;

    for (size_t offset = 0; offset < size; offset += sha1ReadBlock)
        sha.update (contents + offset, std::min<size_t> (sha1ReadBlock, size - offset));

    return { Sha1::toHexString (sha.finish()), md5Text (juce::MD5 (contents, size)) };
}
} // namespace

juce::String getFileSha1 (const juce::String& path)
{
    Sha1 sha;
    // By the full Unicode path: a name outside the ANSI code page must not let a file
    // escape its digest.
    auto in = FileReader::get().open (path);

    if (in == nullptr)
        return unreadableSha1;

    const auto size = in->getTotalLength();

    if (size < 0)
        return unreadableSha1;

    uint8_t buffer[sha1ReadBlock];
    const auto fullBlocks = size / sha1ReadBlock;
    const auto remainder = (int) (size % sha1ReadBlock);
    bool complete = true;

    for (juce::int64 i = 0; i < fullBlocks && complete; ++i)
    {
        complete = in->read (buffer, sha1ReadBlock) == sha1ReadBlock;

        if (complete)
            sha.update (buffer, sha1ReadBlock);
    }

    if (complete && remainder > 0)
    {
        complete = in->read (buffer, remainder) == remainder;

        if (complete)
            sha.update (buffer, (size_t) remainder);
    }

    Sha1::wipe (buffer, sizeof (buffer));

    // A read that stops short (a locked range, a read error, a file cut meanwhile)
    // would give the digest of something that is not the file.
    if (! complete)
        return unreadableSha1;

    return Sha1::toHexString (sha.finish());
}

juce::String getFileMd5 (const juce::String& path)
{
    auto in = FileReader::get().open (path);

    if (in == nullptr)
        return unreadableMd5();

    // MD5 reads 512 bytes at a time; the buffer saves a system call for each.
    juce::BufferedInputStream buffered (*in, md5ReadBuffer);
    return md5Text (juce::MD5 (buffered));
}

FileDigests getFileDigests (const juce::String& path)
{
    uint8_t* contents = nullptr;
    size_t size = 0;

    switch (readWholeFile (path, contents, size))
    {
        case WholeRead::unreadable: return { unreadableSha1, unreadableMd5() };
        case WholeRead::tooLarge:   return { getFileSha1 (path), getFileMd5 (path) };
        case WholeRead::ok:         break;
    }

    auto digests = digestsOfContents (contents, size);
    Sha1::wipe (contents, size);
    return digests;
}
