// Bytes from the system's cryptographic random source (BCryptGenRandom with the
// system-preferred generator): for keys, which a seeded generator must never make.
#pragma once

#include "platform/Seam.h"
#include <cstddef>

class RandomBytes
{
public:
    virtual ~RandomBytes() = default;
    // False when the system gave none; the buffer is then not to be used.
    virtual bool fill (void* buffer, size_t size) = 0;

    static RandomBytes& get();
    using ScopedFake = Seam<RandomBytes, class WindowsRandomBytes>::ScopedFake;
};

class WindowsRandomBytes : public RandomBytes
{
public:
    bool fill (void* buffer, size_t size) override;
};
