/*
 * Fills a buffer from the system generator, part by part.
 */
#include "platform/RandomBytes.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

RandomBytes& RandomBytes::get() { return Seam<RandomBytes, WindowsRandomBytes>::get(); }

bool WindowsRandomBytes::fill (void* buffer, size_t size)
{
    auto* bytes = static_cast<PUCHAR> (buffer);
    for (size_t done = 0; done < size;)
    {
        // The call takes a 32-bit length; 2.5 MiB goes as 1, 1 and 0.5 MiB. A size of 0 succeeds
        // untouched.
        const auto part = static_cast<ULONG> (std::min<size_t> (size - done, 1u << 20));
        if (BCryptGenRandom (nullptr, bytes + done, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0)
            return false;
        done += part;
    }
    return true;
}
