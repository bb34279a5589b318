// The properties the fuzz targets hold every reader of outside input to. Each check
// returns an empty text when the input is handled as it must be, otherwise what went
// wrong; the fuzz targets stop on that, the native tests replay the kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace OutsideInputChecks
{
    // Bytes as an XML data file (UTF-8, or UTF-16 by its byte-order mark): our reader
    // accepts exactly what JUCE's XmlDocument accepts, and for an accepted one our
    // writer gives back, byte for byte, what XmlElement::writeTo gives for JUCE's tree.
    std::string xmlFront (const uint8_t* data, size_t size);

    // Bytes as the UTF-16 units an autorun.inf value comes in (the first byte picks the
    // drive root): the candidate path holds the drive root and then the very units.
    std::string autorunValue (const uint8_t* data, size_t size);

    // Bytes as a file for the signature engine: the executable test and the signature
    // search decide as a plain reading of the headers and a byte-by-byte search do.
    std::string peHeader (const uint8_t* data, size_t size);
}
