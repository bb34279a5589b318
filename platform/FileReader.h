// Opening files for reading by full Unicode path (CreateFileW, in the "\\?\" form of
// ExtendedPath), behind a seam so tests can hand out streams that fail mid-way.
#pragma once

#include "platform/Seam.h"
#include <juce_core/juce_core.h>
#include <memory>

// An open file: its contents, and where the file really lies.
class OpenedFile : public juce::InputStream
{
public:
    // The final location of what was opened (links and junctions followed), asked of
    // the open handle the first time it is needed; empty when the system cannot name it.
    virtual juce::String getFinalPath() = 0;
};

class FileReader
{
public:
    virtual ~FileReader() = default;
    // Null when the file cannot be opened (missing, a folder, held without sharing).
    // getTotalLength() of the stream is the file's size.
    virtual std::unique_ptr<OpenedFile> open (const juce::String& fullPath) = 0;

    static FileReader& get();
    static void setForTesting (FileReader* fake);
    using ScopedFake = Seam<FileReader, class WindowsFileReader>::ScopedFake;
};

class WindowsFileReader : public FileReader
{
public:
    std::unique_ptr<OpenedFile> open (const juce::String& fullPath) override;
};
