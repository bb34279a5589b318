// Reading and writing the program's XML data files.
#pragma once

#include <juce_core/juce_core.h>
#include <memory>

namespace XmlFile
{
    // The document element of the file with a full parse, or null when the file
    // is missing or not well-formed. The document element's name is never examined.
    std::unique_ptr<juce::XmlElement> read (const juce::File& file);

    // Writes the whole element with an empty DTD and the encoding "UTF-8". The
    // text goes to a temporary file beside the target which then replaces it, so a
    // failed or interrupted write leaves the old file whole.
    bool write (const juce::XmlElement& root, const juce::File& file);
}
