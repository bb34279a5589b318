// File digests as the definitions use them: SHA-1 as 40 and MD5 as 32 upper-case
// hexadecimal digits.
#pragma once

#include "platform/FileReader.h"
#include <juce_core/juce_core.h>
#include <memory>

// "NULL" when the file cannot be read. Opens the file by its full Unicode path.
juce::String getFileSha1 (const juce::String& path);
juce::String getFileMd5 (const juce::String& path);

struct FileDigests
{
    juce::String sha1;   // "NULL" when the file cannot be read
    juce::String md5;
};

// Both digests from one read of the file; the same texts as the two functions above.
// Meant for files below the scan's digest limit (3,000,000 bytes).
FileDigests getFileDigests (const juce::String& path);

// What the verdict on a file needs, from a single open of it: its size and, when it
// is non-empty and below firstUndigestedSize, both digests (sha1 "NULL" when the
// file could not be read through). notOpened: the file could not be opened at all.
struct VerdictDigests
{
    enum class Outcome { notOpened, empty, tooLarge, digested };

    Outcome outcome = Outcome::notOpened;
    juce::int64 size = 0;
    FileDigests digests;

    // The file, still open: where it really lies is asked of the handle that was read,
    // and only by a caller that needs it (under Wine the question costs a third of an open).
    std::unique_ptr<OpenedFile> file;
    juce::String getFinalPath() const { return file != nullptr ? file->getFinalPath() : juce::String(); }
};

VerdictDigests getVerdictDigests (const juce::String& path, juce::int64 firstUndigestedSize);
