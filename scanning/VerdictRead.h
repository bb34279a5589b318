// One file as a verdict takes it in. A single open tells whether it exists, its size
// and, below the digest limit, gives its contents, whose SHA-1 is then taken. None of
// this reads shared state, so it happens before the verdict lock, on whichever thread
// suits: the scanner's own, or a read-ahead that keeps the next files ready.
#pragma once

#include "platform/FileReader.h"
#include <juce_core/juce_core.h>
#include <cstdint>
#include <memory>
#include <optional>

struct DigestedFile
{
    enum class Outcome
    {
        missingOrEmpty,   // nothing to judge
        tooLarge,         // at or above the digest limit: not read, only the engines judge it
        digested          // read; sha1 is "NULL" when it could not be read through
    };

    Outcome outcome = Outcome::missingOrEmpty;
    juce::int64 size = 0;
    juce::String sha1;
    // digested and readable: the bytes as read, for the MD5 that only a SHA-1 the
    // definitions know calls for. Owned by whoever read the file; valid while judged.
    const uint8_t* contents = nullptr;
    size_t contentsSize = 0;

    bool isReadable() const noexcept { return outcome == Outcome::digested && ! sha1.equalsIgnoreCase ("NULL"); }
    // Upper-case hex of contents; only for a readable file.
    juce::String md5() const;

    // Where the file really lies (links followed), asked once of the handle it was
    // read through, which stays open until then: a path may lead elsewhere by now. For
    // a file that did not open for reading, of the handle that found its size. Empty
    // when the system cannot name it.
    juce::String getFinalPath();
    // Closes the file, before a prompt, a deletion or the engines; a final path asked
    // already stays known.
    void close() noexcept { opened.reset(); }

    std::unique_ptr<OpenedFile> opened;       // the handle it was read through, until closed
    std::optional<juce::String> finalPath;    // once asked
};

// Where a file's contents go while it waits for its verdict.
class ContentsStore
{
public:
    virtual ~ContentsStore() = default;
    // Room for size bytes (at least 1), or null when the read is to stop instead.
    virtual uint8_t* reserve (size_t size) = 0;
    // Asked between pieces of a read; true abandons it.
    virtual bool shouldStop() { return false; }
};

// Opens the file once (through FileReader) and reads it when it is non-empty and below
// firstUndigestedSize; the SHA-1 is left to digestContents. A file that is not empty
// stays open in the result, for getFinalPath. Empty when the store stopped the read.
std::optional<DigestedFile> readForVerdict (const juce::String& path, juce::int64 firstUndigestedSize,
                                            ContentsStore& store);

// Sets sha1 of a file readForVerdict has read: "NULL" when the read did not get
// through, otherwise the digest of the contents.
void digestContents (DigestedFile& file);

// Contents in a block of the store's own, wiped and freed with it: for a verdict on
// the calling thread.
class OwnedContents : public ContentsStore
{
public:
    ~OwnedContents() override;
    uint8_t* reserve (size_t size) override;

private:
    juce::HeapBlock<uint8_t> data;
    size_t reserved = 0;
};
