// Text the system hands back as UTF-16 with a length of its own.
#pragma once

#include <juce_core/juce_core.h>

// Exactly `units` UTF-16 code units from text, which need not end with a zero.
// (JUCE's String (text, maxChars) counts characters, not units: with a surrogate pair
// in the text, that form reads past the end by one unit per pair.)
inline juce::String stringFromUtf16Units (const wchar_t* text, size_t units)
{
    const juce::CharPointer_UTF16 start (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text));
    return juce::String (start, juce::CharPointer_UTF16 (start.getAddress() + units));
}
