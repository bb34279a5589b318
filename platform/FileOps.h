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

// A file held open for deletion: what it really is can be checked on the same handle
// that then deletes it, so it cannot be swapped for a link in between.
class FileForDeletion
{
public:
    virtual ~FileForDeletion() = default;
    virtual juce::String getFinalPath() = 0;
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
