// ECDSA over the NIST P-256 curve with SHA-256, verified by Windows' own CNG
// (bcrypt.dll; Wine implements it with GnuTLS). Nothing of the arithmetic is ours.
#pragma once

#include <cstddef>
#include <cstdint>

namespace EcdsaP256
{
    constexpr size_t coordinateBytes = 32;
    // The public point as X then Y, each big-endian.
    constexpr size_t publicPointBytes = 2 * coordinateBytes;
    // A signature as r then s, each big-endian (IEEE P1363, as CNG takes it).
    constexpr size_t signatureBytes = 2 * coordinateBytes;

    // True only when `signature` is a valid signature by the key `publicPoint` over the
    // SHA-256 digest of `message`. A point CNG refuses verifies nothing.
    bool verify (const uint8_t (&publicPoint)[publicPointBytes], const void* message, size_t messageBytes,
                 const uint8_t (&signature)[signatureBytes]);
}
