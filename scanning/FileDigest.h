// File digests as the definitions use them: SHA-1 as 40 and MD5 as 32 upper-case
// hexadecimal digits.
#pragma once

#include <juce_core/juce_core.h>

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
