/*
 * Hashes bytes piece by piece through a CNG hash object. The ok flag links the steps: a failure in
 * the constructor or in add() clears it, later pieces are then skipped, and finish() returns an
 * empty string.
 */
#include "platform/ContentHash.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

struct ContentHash::Impl
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ULONG digestBytes = 0;
    bool ok = false;

    // The hash goes before the provider it was made from. The null checks cover a constructor that
    // failed halfway.
    ~Impl()
    {
        if (hash != nullptr)
            BCryptDestroyHash (hash);
        if (algorithm != nullptr)
            BCryptCloseAlgorithmProvider (algorithm, 0);
    }
};

ContentHash::ContentHash (Algorithm which) : impl (std::make_unique<Impl>())
{
    const auto* id = which == Algorithm::sha1 ? BCRYPT_SHA1_ALGORITHM : BCRYPT_MD5_ALGORITHM;
    // SHA-1 gives 20 bytes, so 40 hex digits; MD5 gives 16, so 32.
    impl->digestBytes = which == Algorithm::sha1 ? 20 : 16;
    impl->ok = BCryptOpenAlgorithmProvider (&impl->algorithm, id, nullptr, 0) >= 0
               && BCryptCreateHash (impl->algorithm, &impl->hash, nullptr, 0, nullptr, 0, 0) >= 0;
}

ContentHash::~ContentHash() = default;

void ContentHash::add (const void* bytes, size_t size)
{
    auto* data = static_cast<PUCHAR> (const_cast<void*> (bytes));
    for (size_t done = 0; impl->ok && done < size;)
    {
        // CNG takes a 32-bit length, so a larger size is split: 2.5 GiB goes in as 1, 1 and 0.5
        // GiB.
        const auto part = static_cast<ULONG> (std::min<size_t> (size - done, 1u << 30));
        impl->ok = BCryptHashData (impl->hash, data + done, part, 0) >= 0;
        done += part;
    }
}

juce::String ContentHash::finish()
{
    UCHAR digest[20] = {};
    if (! impl->ok || BCryptFinishHash (impl->hash, digest, impl->digestBytes, 0) < 0)
        return {};
    impl->ok = false;   // a finished hash takes nothing more
    return juce::String::toHexString (digest, (int) impl->digestBytes, 0);
}
