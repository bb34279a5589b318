/*
 * Turns a command line into the pipe message and back. encode writes the tag and then each UTF-16
 * unit as two bytes; decode checks length, tag, NULs and surrogate pairs before it builds a
 * string, so a malformed message never yields part of a line.
 */
#include "platform/InstanceMessage.h"

#include <cstring>

namespace
{
    const char tag[InstanceMessage::tagSize] = { 'K', 'X', 'C', 'L' };
}

juce::MemoryBlock InstanceMessage::encode (const juce::String& commandLine)
{
    const auto utf16 = commandLine.toUTF16();
    // UTF-16 units, not characters: a pair stands for one character beyond the BMP.
    const auto chars = static_cast<int> (utf16.sizeInBytes() / 2) - 1;
    // An empty block means too long; an empty command line still gives the four tag bytes.
    if (chars > maxCommandLineChars)
        return {};

    juce::MemoryBlock block (tagSize + 2 * static_cast<size_t> (chars));
    auto* bytes = static_cast<unsigned char*> (block.getData());
    std::memcpy (bytes, tag, tagSize);
    auto p = utf16.getAddress();
    for (int i = 0; i < chars; ++i)
    {
        // The low byte goes first whatever the machine's order: U+20AC is sent as AC 20.
        const auto unit = static_cast<uint16_t> (p[i]);
        bytes[tagSize + 2 * (size_t) i] = static_cast<unsigned char> (unit & 0xff);
        bytes[tagSize + 2 * (size_t) i + 1] = static_cast<unsigned char> (unit >> 8);
    }
    return block;
}

std::optional<juce::String> InstanceMessage::decode (const void* data, size_t size)
{
    // The length is checked before the tag is read. Size 4 is an empty line; 7 leaves half a unit
    // and is refused.
    if (data == nullptr || size < tagSize || size > maxBytes || (size - tagSize) % 2 != 0)
        return std::nullopt;

    const auto* bytes = static_cast<const unsigned char*> (data);
    if (std::memcmp (bytes, tag, tagSize) != 0)
        return std::nullopt;

    const size_t chars = (size - tagSize) / 2;
    juce::HeapBlock<juce::CharPointer_UTF16::CharType> text (chars + 1);
    for (size_t i = 0; i < chars; ++i)
    {
        const auto unit = static_cast<uint16_t> (bytes[tagSize + 2 * i] | (bytes[tagSize + 2 * i + 1] << 8));
        // The string is built up to the first zero, so a NUL here would cut the line short.
        if (unit == 0)
            return std::nullopt;
        text[i] = static_cast<juce::CharPointer_UTF16::CharType> (unit);
    }
    text[chars] = 0;
    for (size_t i = 0; i < chars; ++i)
    {
        const auto unit = static_cast<uint16_t> (text[i]);
        const bool high = unit >= 0xd800 && unit <= 0xdbff;
        const bool low = unit >= 0xdc00 && unit <= 0xdfff;
        // A high half skips its partner below, so a low half met here stands alone.
        if (low)
            return std::nullopt;
        if (high)
        {
            const auto next = i + 1 < chars ? static_cast<uint16_t> (text[i + 1]) : 0;
            if (next < 0xdc00 || next > 0xdfff)
                return std::nullopt;
            ++i;
        }
    }
    return juce::String (juce::CharPointer_UTF16 (text.get()));
}
