// SHA-1 (FIPS 180-1) over a stream of bytes fed in pieces. The compression runs on
// the processor's SHA extensions when it has them, otherwise on portable code; both
// give the same digests. Everything derived from the input is overwritten once the
// digest is out and again when the object goes away.
#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <cstddef>
#include <cstdint>

class Sha1
{
public:
    enum class Implementation
    {
        automatic,      // SHA extensions when the processor has them, else portable
        portable,
        shaExtensions   // falls back to portable on a processor without them
    };

    static constexpr size_t digestSize = 20;
    static constexpr size_t blockSize = 64;
    using Digest = std::array<uint8_t, digestSize>;

    explicit Sha1 (Implementation wanted = Implementation::automatic);
    ~Sha1();

    Sha1 (const Sha1&) = delete;
    Sha1& operator= (const Sha1&) = delete;

    void reset();
    void update (const void* data, size_t numBytes);

    // Pads, produces the digest and wipes the chaining values, length and block
    // buffer. Call reset() before feeding another message.
    Digest finish();

    // The implementation this object actually runs (never automatic).
    Implementation getImplementation() const noexcept { return implementation; }

    // cpuid: SHA extensions together with SSSE3 and SSE4.1.
    static bool processorHasShaExtensions();

    // What `automatic` means for objects created from now on; lets tests and
    // benchmarks run the portable code on any processor. Not meant to be changed
    // while other threads hash.
    static void setDefaultImplementation (Implementation);
    static Implementation getDefaultImplementation();

    // One-shot digest of a buffer.
    static Digest of (const void* data, size_t numBytes, Implementation = Implementation::automatic);

    // 40 upper-case hexadecimal digits, no separators.
    static juce::String toHexString (const Digest&);

    // Overwrites memory in a way the optimiser may not drop.
    static void wipe (void* data, size_t numBytes) noexcept;

private:
    using CompressFunction = void (*) (uint32_t* chain, const uint8_t* blocks, size_t numBlocks);

    static Implementation resolve (Implementation wanted);
    void wipeInputState() noexcept;

    uint32_t chain[5];
    uint32_t lengthLow = 0, lengthHigh = 0;   // message length in bits
    uint8_t block[blockSize];
    uint8_t result[digestSize];
    Implementation implementation;
    CompressFunction compress;
};
