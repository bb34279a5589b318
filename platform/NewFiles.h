// Files made where nothing may be yet (CREATE_NEW): for putting a quarantined file
// back, which must never write over what is at its path. A file that is not finished
// is removed again, so a failed write leaves nothing behind.
#pragma once

#include "platform/Seam.h"
#include <juce_core/juce_core.h>
#include <memory>

class NewFile
{
public:
    // Removes the file unless finish() succeeded.
    virtual ~NewFile() = default;
    virtual bool write (const void* bytes, size_t size) = 0;
    // Sets the times (FILETIME values; SetFileTime, after the last write), closes the
    // file, then sets the attributes by path (SetFileAttributesW; 0 reads as
    // FILE_ATTRIBUTE_NORMAL). On failure the file is removed again.
    virtual bool finish (juce::int64 created, juce::int64 accessed, juce::int64 modified,
                         juce::uint32 attributes) = 0;
};

class NewFiles
{
public:
    enum class Result
    {
        created,
        exists,          // something is at the path already
        folderMissing,   // the drive or a folder on the way is not there
        failed           // anything else (access denied, disk full, a bad name)
    };

    virtual ~NewFiles() = default;
    // Null unless result is created.
    virtual std::unique_ptr<NewFile> create (const juce::String& path, Result& result) = 0;

    static NewFiles& get();
    using ScopedFake = Seam<NewFiles, class WindowsNewFiles>::ScopedFake;
};

class WindowsNewFiles : public NewFiles
{
public:
    std::unique_ptr<NewFile> create (const juce::String& path, Result& result) override;
};
