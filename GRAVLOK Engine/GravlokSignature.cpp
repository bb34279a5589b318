#include "GravlokSignature.h"
#include "platform/UniqueHandle.h"

#include <windows.h>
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

bool GravlokSignature::isInfected (const std::wstring& path)
{
    // Exclusive access: a file that another program has open is left alone, and no one
    // can shorten the file under the mapping.
    const UniqueHandle file (CreateFileW (path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (! file)
        return false;

    bool infected = false;
    // An empty file cannot be mapped; that ends the test here.
    if (const UniqueHandle mapping { CreateFileMappingW (file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr) })
    {
        if (const void* view = MapViewOfFile (mapping.get(), FILE_MAP_READ, 0, 0, 0))
        {
            LARGE_INTEGER size {};
            if (GetFileSizeEx (file.get(), &size) && size.QuadPart > 0)
            {
                const auto* data = static_cast<const unsigned char*> (view);
                const auto length64 = (std::uint64_t) size.QuadPart;
                infected = isExecutable (data, length64) && containsSignature (data, length64);
            }
            UnmapViewOfFile (view);
        }
    }
    return infected;
}
