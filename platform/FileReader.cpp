#include "platform/FileReader.h"

FileReader& FileReader::get() { return Seam<FileReader, WindowsFileReader>::get(); }
void FileReader::setForTesting (FileReader* fake) { Seam<FileReader, WindowsFileReader>::setForTesting (fake); }

std::unique_ptr<juce::InputStream> WindowsFileReader::open (const juce::String& fullPath)
{
    if (fullPath.isEmpty())
        return nullptr;

    auto stream = std::make_unique<juce::FileInputStream> (juce::File (fullPath));

    if (! stream->openedOk())
        return nullptr;

    return stream;
}
