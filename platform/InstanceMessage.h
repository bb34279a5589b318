// The bytes a second start sends to the running copy: a tag, then its command line
// as UTF-16LE. Anything else is not a request and is dropped unread.
#pragma once

#include <juce_core/juce_core.h>
#include <optional>

namespace InstanceMessage
{
    // Longer than any command line Windows can start a program with.
    constexpr int maxCommandLineChars = 32767;
    constexpr size_t tagSize = 4;
    constexpr size_t maxBytes = tagSize + 2 * maxCommandLineChars;

    // The reply that tells the sender its request was taken.
    constexpr char acceptedReply[] = { 'K', 'X', 'O', 'K' };

    // Empty when the line is too long to send.
    juce::MemoryBlock encode (const juce::String& commandLine);
    // Nothing for a wrong tag, an odd or oversized length, or a NUL inside the text.
    std::optional<juce::String> decode (const void* data, size_t size);
}
