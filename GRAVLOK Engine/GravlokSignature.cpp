#include "GravlokSignature.h"

// The tests of bytes in memory: no Windows header, so they also build for the host
// (the file test is in GravlokSignatureFile.cpp).
#include <cstring>

// Writable data, so DllMain can correct the first byte in place.
unsigned char GravlokSignature::bytes[GravlokSignature::length] = {
#include "GravlokStoredSignature.inc"
};

void GravlokSignature::correctAtLoad() noexcept
{
    bytes[0] = (unsigned char) (bytes[0] + 1);
}

namespace
{
    constexpr std::uint64_t dosHeaderSize = 64;
    constexpr std::uint64_t headerOffsetField = 0x3C;
    constexpr std::uint64_t peHeadersSize = 248;   // signature, file header, 32-bit optional header
    constexpr std::uint32_t peMagic = 0x00004550;  // "PE\0\0"

    std::uint32_t readLittleEndian32 (const unsigned char* p) noexcept
    {
        return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16)
             | ((std::uint32_t) p[3] << 24);
    }
}

bool GravlokSignature::isExecutable (const unsigned char* data, std::uint64_t size) noexcept
{
    if (size < dosHeaderSize || data[0] != 'M' || data[1] != 'Z')
        return false;

    // Counted in 64 bits: an offset near 4 GiB must not wrap round into the file.
    const std::uint64_t headerOffset = readLittleEndian32 (data + headerOffsetField);
    if (headerOffset + peHeadersSize > size)
        return false;

    return readLittleEndian32 (data + headerOffset) == peMagic;
}

bool GravlokSignature::containsSignature (const unsigned char* data, std::uint64_t size) noexcept
{
    if (size < length)
        return false;

    // The first byte is looked for first; only where it occurs is the rest compared.
    const unsigned char* const lastStart = data + (size - length);
    for (const unsigned char* p = data; p <= lastStart; ++p)
    {
        p = static_cast<const unsigned char*> (std::memchr (p, bytes[0], (std::size_t) (lastStart - p) + 1));
        if (p == nullptr)
            return false;
        if (std::memcmp (p, bytes, length) == 0)
            return true;
    }
    return false;
}
