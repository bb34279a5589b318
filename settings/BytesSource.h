// Hands JUCE's XML parser the very bytes it is given, in place: the bytes that were
// measured before are the ones parsed, and the parser may open no other file.
#pragma once

#include <juce_core/juce_core.h>

class BytesSource : public juce::InputSource
{
public:
    // The bytes stay the caller's and must outlive the parse.
    BytesSource (const void* bytes, size_t byteCount) : data (bytes), size (byteCount) {}

    juce::InputStream* createInputStream() override { return new juce::MemoryInputStream (data, size, false); }
    juce::InputStream* createInputStreamFor (const juce::String&) override { return nullptr; }
    juce::int64 hashCode() const override { return (juce::int64) size; }

private:
    const void* data;
    size_t size;
};
