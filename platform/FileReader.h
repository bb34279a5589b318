// Opening files for reading by full Unicode path (CreateFileW through JUCE's
// FileInputStream), behind a seam so tests can hand out streams that fail mid-way.
#pragma once

#include "platform/Seam.h"
#include <juce_core/juce_core.h>
#include <memory>

class FileReader
{
public:
    virtual ~FileReader() = default;
    // Null when the file cannot be opened (missing, a folder, held without sharing).
    // getTotalLength() of the stream is the file's size.
    virtual std::unique_ptr<juce::InputStream> open (const juce::String& fullPath) = 0;

    static FileReader& get();
    static void setForTesting (FileReader* fake);
    using ScopedFake = Seam<FileReader, class WindowsFileReader>::ScopedFake;
};

class WindowsFileReader : public FileReader
{
public:
    std::unique_ptr<juce::InputStream> open (const juce::String& fullPath) override;
};
