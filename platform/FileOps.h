// Attribute changes and deletion of files by full Unicode path.
#pragma once

#include "platform/Seam.h"
#include <juce_core/juce_core.h>

class FileOps
{
public:
    virtual ~FileOps() = default;
    virtual bool setNormalAttributes (const juce::String& path) = 0;   // FILE_ATTRIBUTE_NORMAL
    virtual bool deleteFile (const juce::String& path) = 0;            // DeleteFileW

    static FileOps& get();
    static void setForTesting (FileOps* fake);
    using ScopedFake = Seam<FileOps, class WindowsFileOps>::ScopedFake;
};

class WindowsFileOps : public FileOps
{
public:
    bool setNormalAttributes (const juce::String& path) override;
    bool deleteFile (const juce::String& path) override;
};
