// Attribute changes and deletion of files by full Unicode path, and what a path
// leads to. Full paths reach the system in their "\\?\" form (ExtendedPath).
#pragma once

#include "platform/Seam.h"
#include <juce_core/juce_core.h>
#include <memory>

// What one open of a path for its attributes only tells (held-open files included,
// since no data access is asked for).
struct PathFacts
{
    bool exists = false;
    bool isFolder = false;
    juce::int64 size = 0;
    juce::String finalPath;   // where the path really leads, links followed; empty when unknown
};

// What a file's handle tells of it besides its contents.
struct FileBasics
{
    juce::int64 size = 0;
    // FILETIME values: 100 ns since 1601, UTC.
    juce::int64 created = 0, accessed = 0, modified = 0;
    juce::uint32 attributes = 0;
};

// A file held open for deletion: what it really is can be checked on the same handle
// that then deletes it, so it cannot be swapped for a link in between, and the copy
// kept of it before it goes is read through that handle too.
class FileForDeletion
{
public:
    virtual ~FileForDeletion() = default;
    virtual juce::String getFinalPath() = 0;
    // Size, times and attributes as they are now; false when the system does not say.
    virtual bool getBasics (FileBasics& basics) = 0;
    // Up to size bytes from where the last read ended: how many, 0 at the end, -1 when
    // the read failed.
    virtual juce::int64 read (void* buffer, size_t size) = 0;
    virtual bool setNormalAttributes() = 0;   // FILE_ATTRIBUTE_NORMAL
    // The file goes when the handle closes. True when the system accepted it.
    virtual bool deleteOnClose() = 0;
};

class FileOps
{
public:
    virtual ~FileOps() = default;
    virtual bool setNormalAttributes (const juce::String& path) = 0;   // FILE_ATTRIBUTE_NORMAL
    virtual bool deleteFile (const juce::String& path) = 0;            // DeleteFileW
    virtual PathFacts describe (const juce::String& path) = 0;
    // Null when the file cannot be opened for deletion (missing, a folder, held elsewhere).
    // Opened for reading as well, so its contents can be kept before it goes.
    virtual std::unique_ptr<FileForDeletion> openForDeletion (const juce::String& path) = 0;

    static FileOps& get();
    static void setForTesting (FileOps* fake);
    using ScopedFake = Seam<FileOps, class WindowsFileOps>::ScopedFake;
};

class WindowsFileOps : public FileOps
{
public:
    bool setNormalAttributes (const juce::String& path) override;
    bool deleteFile (const juce::String& path) override;
    PathFacts describe (const juce::String& path) override;
    std::unique_ptr<FileForDeletion> openForDeletion (const juce::String& path) override;
};
