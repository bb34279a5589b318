// SHA-1 and MD5 of a stream of bytes taken in piece by piece, by the system's CNG
// provider (bcrypt.dll): for contents too large to hold at once.
#pragma once

#include <juce_core/juce_core.h>
#include <memory>

class ContentHash
{
public:
    enum class Algorithm { sha1, md5 };

    explicit ContentHash (Algorithm algorithm);
    ~ContentHash();

    void add (const void* bytes, size_t size);
    // Lower-case hex of everything added; empty when the system could not hash it.
    // Once per object.
    juce::String finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    JUCE_DECLARE_NON_COPYABLE (ContentHash)
};
