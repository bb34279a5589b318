/*
 * Holds the signature library's two decisions against deliberately simple versions of them and
 * reports the first difference as text. The simple versions must stay independent of the library,
 * or a shared mistake would go unseen.
 */
#include "OutsideInputChecks.h"
#include "GravlokSignature.h"

#include <cstring>
#include <mutex>

namespace
{
    // The signature as the library holds it after loading.
    unsigned char signature[GravlokSignature::length] = {
#include "GravlokStoredSignature.inc"
    };

    uint32_t le32 (const uint8_t* p) { return (uint32_t) p[0] | (uint32_t) p[1] << 8 | (uint32_t) p[2] << 16 | (uint32_t) p[3] << 24; }

    bool plainIsExecutable (const uint8_t* data, size_t size)
    {
        if (size < 64 || data[0] != 'M' || data[1] != 'Z')
            return false;
        // Held in 64 bits so that adding 248 to an offset near 0xFFFFFFFF cannot wrap round and
        // pass the size test.
        const uint64_t offset = le32 (data + 60);
        if (offset + 248 > size)
            return false;
        return data[offset] == 'P' && data[offset + 1] == 'E' && data[offset + 2] == 0 && data[offset + 3] == 0;
    }

    bool plainContainsSignature (const uint8_t* data, size_t size)
    {
        // The length is added to i, not taken from size, which would wrap for input shorter than
        // the signature.
        for (size_t i = 0; i + GravlokSignature::length <= size; ++i)
            if (std::memcmp (data + i, signature, GravlokSignature::length) == 0)
                return true;
        return false;
    }
}

std::string OutsideInputChecks::peHeader (const uint8_t* data, size_t size)
{
    static std::once_flag loaded;
    // The process checks many inputs, and a second run would raise the first byte again.
    std::call_once (loaded, [] {
        GravlokSignature::correctAtLoad();
        signature[0] = (unsigned char) (signature[0] + 1);
    });

    if (GravlokSignature::isExecutable (data, size) != plainIsExecutable (data, size))
        return "the executable test decides differently";
    if (GravlokSignature::containsSignature (data, size) != plainContainsSignature (data, size))
        return "the signature search decides differently";
    return {};
}
