// The GRAVLOK.32 signature and the test of one file for it.
//
// The library keeps the signature with its first byte one less than the true value, so
// the library's own image never matches; Windows loading the library corrects it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class GravlokSignature
{
public:
    static constexpr std::size_t length = 128;

    // DLL_PROCESS_ATTACH only: the first byte goes up by one, wrapping.
    static void correctAtLoad() noexcept;

    // Whether the file is a Windows executable that carries the signature. The file is
    // opened for exclusive reading and examined through a read-only mapping of all of it;
    // a file that cannot be opened or mapped counts as clean.
    static bool isInfected (const std::wstring& path);

    // The same test on bytes already in memory.
    static bool isExecutable (const unsigned char* data, std::uint64_t size) noexcept;
    static bool containsSignature (const unsigned char* data, std::uint64_t size) noexcept;

private:
    static unsigned char bytes[length];
};
