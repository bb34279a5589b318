/*
 * Checks an ECDSA signature in three steps: hash the message with SHA-256, import the raw public
 * point as a CNG key, and let CNG compare the signature with the digest. A failure at any step
 * returns false, so a caller cannot tell a bad signature from a system error. Small owner structs
 * release the CNG handles on every return path.
 */
#include "platform/EcdsaP256.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    bool succeeded (NTSTATUS status) { return status >= 0; }

    // Owns the provider handle. Copying is deleted because two copies would close the same handle
    // twice.
    struct Algorithm
    {
        explicit Algorithm (LPCWSTR id) { ok = succeeded (BCryptOpenAlgorithmProvider (&handle, id, nullptr, 0)); }
        ~Algorithm() { if (ok) BCryptCloseAlgorithmProvider (handle, 0); }
        Algorithm (const Algorithm&) = delete;
        Algorithm& operator= (const Algorithm&) = delete;
        BCRYPT_ALG_HANDLE handle = nullptr;
        bool ok = false;
    };

    // Declared after the Algorithm in verify(), so the key is destroyed before its provider is
    // closed; Hash relies on the same order in sha256().
    struct Key
    {
        ~Key() { if (handle != nullptr) BCryptDestroyKey (handle); }
        BCRYPT_KEY_HANDLE handle = nullptr;
    };

    struct Hash
    {
        ~Hash() { if (handle != nullptr) BCryptDestroyHash (handle); }
        BCRYPT_HASH_HANDLE handle = nullptr;
    };

    // BCryptCreateHash, as BCryptHash (one call) needs Windows 10.
    bool sha256 (const void* message, size_t messageBytes, UCHAR (&digest)[32])
    {
        Algorithm algorithm (BCRYPT_SHA256_ALGORITHM);
        Hash hash;
        if (! algorithm.ok || ! succeeded (BCryptCreateHash (algorithm.handle, &hash.handle, nullptr, 0, nullptr, 0, 0)))
            return false;
        auto* bytes = static_cast<PUCHAR> (const_cast<void*> (message));
        // An empty message skips the loop and yields the digest of no bytes. Longer ones go in by
        // pieces of at most 1 GiB, as the length CNG takes has 32 bits.
        for (size_t done = 0; done < messageBytes;)
        {
            const auto part = static_cast<ULONG> (std::min<size_t> (messageBytes - done, 1u << 30));
            if (! succeeded (BCryptHashData (hash.handle, bytes + done, part, 0)))
                return false;
            done += part;
        }
        return succeeded (BCryptFinishHash (hash.handle, digest, sizeof (digest), 0));
    }
}

bool EcdsaP256::verify (const uint8_t (&publicPoint)[publicPointBytes], const void* message, size_t messageBytes,
                        const uint8_t (&signature)[signatureBytes])
{
    UCHAR digest[32];
    if (! sha256 (message, messageBytes, digest))
        return false;

    Algorithm algorithm (BCRYPT_ECDSA_P256_ALGORITHM);
    if (! algorithm.ok)
        return false;

    // CNG's public key blob is the header followed directly by X and Y: 8 + 64 = 72 bytes.
    std::vector<UCHAR> blob (sizeof (BCRYPT_ECCKEY_BLOB) + publicPointBytes);
    BCRYPT_ECCKEY_BLOB header {};
    header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
    // The length of one coordinate, 32, not of the whole point.
    header.cbKey = coordinateBytes;
    std::memcpy (blob.data(), &header, sizeof (header));
    std::memcpy (blob.data() + sizeof (header), publicPoint, publicPointBytes);

    Key key;
    if (! succeeded (BCryptImportKeyPair (algorithm.handle, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key.handle,
                                          blob.data(), static_cast<ULONG> (blob.size()), 0)))
        return false;

    // CNG's parameter is not const, so it gets a copy.
    UCHAR signatureCopy[signatureBytes];
    std::memcpy (signatureCopy, signature, signatureBytes);
    // Stricter than succeeded(): just STATUS_SUCCESS, which is 0, counts as a valid signature.
    return BCryptVerifySignature (key.handle, nullptr, digest, sizeof (digest), signatureCopy, signatureBytes, 0) == 0;
}
