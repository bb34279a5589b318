/*
 * Computes SHA-1 digests with one of two interchangeable compression functions, chosen once per
 * object in the constructor. update() counts the message length, sends whole blocks straight from
 * the caller's memory to the compression and keeps the remainder in a block buffer. finish() pads
 * that remainder, compresses it and writes the chaining values out as big-endian bytes. Both
 * compressions take the chain in the same plain word order, so the streaming code does not depend
 * on which one runs. After finish() the state is zeroed, and reset() must come before the next
 * message.
 */
#include "scanning/Sha1.h"

#include <algorithm>
#include <atomic>
#include <cpuid.h>
#include <cstring>
#include <immintrin.h>
#include <utility>

namespace
{
constexpr uint32_t initialChain[5] = { 0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u };

// n must lie in 1..31: at 0 or 32 one of the shifts would be by the full width, which is
// undefined.
inline uint32_t rol (uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Assembled byte by byte, so p needs no alignment and the host's byte order does not matter.
inline uint32_t loadBigEndian (const uint8_t* p)
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
}

inline void storeBigEndian (uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t) (v >> 24);
    p[1] = (uint8_t) (v >> 16);
    p[2] = (uint8_t) (v >> 8);
    p[3] = (uint8_t) v;
}

//==============================================================================
// Portable compression: all 80 rounds written out, the variables renamed instead of
// shifted, the schedule kept in a 16-word ring.

#define KX_SHA1_NEXT_W(i) (w[(i) & 15] = rol (w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))

// Takes the bit of c where b is 1 and that of d where b is 0, without needing a complement.
#define KX_SHA1_CH(b, c, d)     ((d) ^ ((b) & ((c) ^ (d))))
#define KX_SHA1_PARITY(b, c, d) ((b) ^ (c) ^ (d))
#define KX_SHA1_MAJ(b, c, d)    (((b) & (c)) | ((d) & ((b) | (c))))

// The new a is built in e's variable and b is rotated in place. The next round names the variables
// one position on, (e, a, b, c, d), instead of moving five values.
#define KX_SHA1_ROUND(f, k, a, b, c, d, e, word) \
    e += rol (a, 5) + f (b, c, d) + (word) + (k); \
    b = rol (b, 30);

#define KX_SHA1_R0(a, b, c, d, e, i) KX_SHA1_ROUND (KX_SHA1_CH,     0x5A827999u, a, b, c, d, e, w[i])
// From round 16 on the word comes from the ring. For i = 16 the slots 13, 8, 2 and 0 are combined,
// and the result replaces slot 0, which no later round needs in its old form.
#define KX_SHA1_R1(a, b, c, d, e, i) KX_SHA1_ROUND (KX_SHA1_CH,     0x5A827999u, a, b, c, d, e, KX_SHA1_NEXT_W (i))
#define KX_SHA1_R2(a, b, c, d, e, i) KX_SHA1_ROUND (KX_SHA1_PARITY, 0x6ED9EBA1u, a, b, c, d, e, KX_SHA1_NEXT_W (i))
#define KX_SHA1_R3(a, b, c, d, e, i) KX_SHA1_ROUND (KX_SHA1_MAJ,    0x8F1BBCDCu, a, b, c, d, e, KX_SHA1_NEXT_W (i))
#define KX_SHA1_R4(a, b, c, d, e, i) KX_SHA1_ROUND (KX_SHA1_PARITY, 0xCA62C1D6u, a, b, c, d, e, KX_SHA1_NEXT_W (i))

// After five rounds the names are back in their starting places, so these groups can follow one
// another unchanged.
#define KX_SHA1_FIVE(R, i) \
    R (a, b, c, d, e, (i))     \
    R (e, a, b, c, d, (i) + 1) \
    R (d, e, a, b, c, (i) + 2) \
    R (c, d, e, a, b, (i) + 3) \
    R (b, c, d, e, a, (i) + 4)

void compressPortable (uint32_t* chain, const uint8_t* data, size_t numBlocks)
{
    uint32_t w[16];

    for (; numBlocks > 0; --numBlocks, data += Sha1::blockSize)
    {
        for (int i = 0; i < 16; ++i)
            w[i] = loadBigEndian (data + 4 * i);

        uint32_t a = chain[0], b = chain[1], c = chain[2], d = chain[3], e = chain[4];

        // Rounds 0 to 15 use the block's own words. Sixteen is not a multiple of five, so rounds
        // 15 to 19 are written singly to switch to the ring in the middle of a group.
        KX_SHA1_FIVE (KX_SHA1_R0, 0)
        KX_SHA1_FIVE (KX_SHA1_R0, 5)
        KX_SHA1_FIVE (KX_SHA1_R0, 10)
        KX_SHA1_R0 (a, b, c, d, e, 15)
        KX_SHA1_R1 (e, a, b, c, d, 16)
        KX_SHA1_R1 (d, e, a, b, c, 17)
        KX_SHA1_R1 (c, d, e, a, b, 18)
        KX_SHA1_R1 (b, c, d, e, a, 19)

        KX_SHA1_FIVE (KX_SHA1_R2, 20)
        KX_SHA1_FIVE (KX_SHA1_R2, 25)
        KX_SHA1_FIVE (KX_SHA1_R2, 30)
        KX_SHA1_FIVE (KX_SHA1_R2, 35)

        KX_SHA1_FIVE (KX_SHA1_R3, 40)
        KX_SHA1_FIVE (KX_SHA1_R3, 45)
        KX_SHA1_FIVE (KX_SHA1_R3, 50)
        KX_SHA1_FIVE (KX_SHA1_R3, 55)

        KX_SHA1_FIVE (KX_SHA1_R4, 60)
        KX_SHA1_FIVE (KX_SHA1_R4, 65)
        KX_SHA1_FIVE (KX_SHA1_R4, 70)
        KX_SHA1_FIVE (KX_SHA1_R4, 75)

        chain[0] += a;
        chain[1] += b;
        chain[2] += c;
        chain[3] += d;
        chain[4] += e;
    }

    Sha1::wipe (w, sizeof (w));
}

#undef KX_SHA1_FIVE
#undef KX_SHA1_R0
#undef KX_SHA1_R1
#undef KX_SHA1_R2
#undef KX_SHA1_R3
#undef KX_SHA1_R4
#undef KX_SHA1_ROUND
#undef KX_SHA1_MAJ
#undef KX_SHA1_PARITY
#undef KX_SHA1_CH
#undef KX_SHA1_NEXT_W

//==============================================================================
// SHA extensions: four rounds per sha1rnds4. The message vectors rotate through four
// registers; vector g (words 4g..4g+3) is finished two groups before it is needed.
// Only these functions are compiled for the extensions, so the rest of the program
// runs on any x86-64 processor.

#define KX_SHA_TARGET __attribute__ ((target ("sha,sse4.1")))

// Does rounds 4g to 4g+3 and prepares later message vectors on the way. The two e registers swap
// roles by parity: one feeds this group, the other saves abcd for the next. For g = 5, m[1] is the
// message, e[1] the input, e[0] the save, and g / 5 = 1 selects the second round function.
template <int g>
KX_SHA_TARGET __attribute__ ((always_inline)) inline void shaGroup (__m128i& abcd, __m128i (&e)[2], __m128i (&m)[4],
                                                                     const uint8_t* data, __m128i byteSwap)
{
    __m128i& current = m[g % 4];

    // Reversing all 16 bytes turns the words to host order and also puts the first one into the
    // top lane, where sha1rnds4 expects it.
    if constexpr (g < 4)
        current = _mm_shuffle_epi8 (_mm_loadu_si128 ((const __m128i*) (data + 16 * g)), byteSwap);

    __m128i& roundInput = e[g % 2];

    // The first group has the real e in the top lane, so it is just added. Later groups find an
    // earlier a there, which sha1nexte must rotate by 30 first.
    if constexpr (g == 0)
        roundInput = _mm_add_epi32 (roundInput, current);
    else
        roundInput = _mm_sha1nexte_epu32 (roundInput, current);

    // Must come before abcd is overwritten: the next group's e is derived from this value.
    e[(g + 1) % 2] = abcd;
    abcd = _mm_sha1rnds4_epu32 (abcd, roundInput, g / 5);

    // A vector is built in three steps over three groups: number 4 gets msg1 in group 1, the xor
    // in group 2 and msg2 here in group 3. The upper bounds stop the work at vector 19, the last
    // one used.
    if constexpr (g >= 3 && g + 1 < 20)
        m[(g + 1) % 4] = _mm_sha1msg2_epu32 (m[(g + 1) % 4], current);
    if constexpr (g >= 2 && g + 2 < 20)
        m[(g + 2) % 4] = _mm_xor_si128 (m[(g + 2) % 4], current);
    if constexpr (g >= 1 && g + 3 < 20)
        m[(g + 3) % 4] = _mm_sha1msg1_epu32 (m[(g + 3) % 4], current);
}

// A fold over the comma operator runs the groups strictly from first to last, which the shared
// registers require.
template <int... groups>
KX_SHA_TARGET __attribute__ ((always_inline)) inline void shaAllGroups (std::integer_sequence<int, groups...>,
                                                                         __m128i& abcd, __m128i (&e)[2], __m128i (&m)[4],
                                                                         const uint8_t* data, __m128i byteSwap)
{
    (shaGroup<groups> (abcd, e, m, data, byteSwap), ...);
}

KX_SHA_TARGET void compressShaExtensions (uint32_t* chain, const uint8_t* data, size_t numBlocks)
{
    const __m128i byteSwap = _mm_set_epi64x (0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);

    // sha1rnds4 keeps a in the top lane: reverse the word order of a..d.
    __m128i abcd = _mm_shuffle_epi32 (_mm_loadu_si128 ((const __m128i*) chain), 0x1B);
    __m128i e[2] = { _mm_set_epi32 ((int) chain[4], 0, 0, 0), _mm_setzero_si128() };
    __m128i m[4];

    for (; numBlocks > 0; --numBlocks, data += Sha1::blockSize)
    {
        const __m128i abcdBefore = abcd;
        const __m128i eBefore = e[0];

        shaAllGroups (std::make_integer_sequence<int, 20>(), abcd, e, m, data, byteSwap);

        // e[0] holds a..d from before the last group, whose a rotated is the new e.
        e[0] = _mm_sha1nexte_epu32 (e[0], eBefore);
        abcd = _mm_add_epi32 (abcd, abcdBefore);
    }

    _mm_storeu_si128 ((__m128i*) chain, _mm_shuffle_epi32 (abcd, 0x1B));
    chain[4] = (uint32_t) _mm_extract_epi32 (e[0], 3);

    Sha1::wipe (m, sizeof (m));
    Sha1::wipe (e, sizeof (e));
}

#undef KX_SHA_TARGET

// A static inside a function is set up on first use, so hashing works even while other global
// objects are still being constructed.
std::atomic<Sha1::Implementation>& defaultImplementation()
{
    static std::atomic<Sha1::Implementation> value { Sha1::Implementation::automatic };
    return value;
}
} // namespace

//==============================================================================
bool Sha1::processorHasShaExtensions()
{
    // Asked once and remembered. The byte shuffle needs SSSE3 and the lane extraction SSE4.1, so
    // the SHA bit alone is not enough.
    static const bool available = []
    {
        unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;

        if (__get_cpuid (1, &eax, &ebx, &ecx, &edx) == 0)
            return false;

        const bool ssse3 = (ecx & (1u << 9)) != 0;
        const bool sse41 = (ecx & (1u << 19)) != 0;

        if (__get_cpuid_count (7, 0, &eax, &ebx, &ecx, &edx) == 0)
            return false;

        const bool sha = (ebx & (1u << 29)) != 0;
        return ssse3 && sse41 && sha;
    }();

    return available;
}

void Sha1::setDefaultImplementation (Implementation i) { defaultImplementation() = i; }
Sha1::Implementation Sha1::getDefaultImplementation() { return defaultImplementation(); }

// The default may itself be automatic; it then falls through to the processor test, as does an
// explicit wish for the extensions.
Sha1::Implementation Sha1::resolve (Implementation wanted)
{
    if (wanted == Implementation::automatic)
        wanted = defaultImplementation();

    if (wanted == Implementation::portable)
        return Implementation::portable;

    return processorHasShaExtensions() ? Implementation::shaExtensions : Implementation::portable;
}

// compress reads implementation, which works because the class declares implementation first;
// swapping the two members would read an unset value.
Sha1::Sha1 (Implementation wanted)
    : implementation (resolve (wanted)),
      compress (implementation == Implementation::shaExtensions ? compressShaExtensions : compressPortable)
{
    std::memset (result, 0, sizeof (result));
    reset();
}

Sha1::~Sha1()
{
    wipeInputState();
    wipe (result, sizeof (result));
}

void Sha1::reset()
{
    std::memcpy (chain, initialChain, sizeof (chain));
    lengthLow = lengthHigh = 0;
    std::memset (block, 0, sizeof (block));
}

// Example: with 10 bytes buffered, 200 more first fill the block with 54, then two whole blocks
// (128) are compressed in place, and 18 stay buffered.
void Sha1::update (const void* data, size_t numBytes)
{
    if (numBytes == 0)
        return;

    auto* input = static_cast<const uint8_t*> (data);
    // The fill level is not stored but follows from the length, so it must be read before the
    // length grows. The low word is enough, since 2^32 bits are a whole number of blocks.
    size_t used = (lengthLow >> 3) & (blockSize - 1);

    const uint64_t bits = (((uint64_t) lengthHigh << 32) | lengthLow) + ((uint64_t) numBytes << 3);
    lengthLow = (uint32_t) bits;
    lengthHigh = (uint32_t) (bits >> 32);

    if (used > 0)
    {
        const size_t take = std::min (blockSize - used, numBytes);
        std::memcpy (block + used, input, take);
        used += take;
        input += take;
        numBytes -= take;

        if (used < blockSize)
            return;

        compress (chain, block, 1);
    }

    if (const size_t wholeBlocks = numBytes / blockSize; wholeBlocks > 0)
    {
        compress (chain, input, wholeBlocks);
        input += wholeBlocks * blockSize;
        numBytes -= wholeBlocks * blockSize;
    }

    if (numBytes > 0)
        std::memcpy (block, input, numBytes);
}

Sha1::Digest Sha1::finish()
{
    size_t used = (lengthLow >> 3) & (blockSize - 1);
    block[used++] = 0x80;

    // The last 8 bytes are reserved for the length. A remainder of 55 bytes plus the 0x80 marker
    // just fits; with 56 the marker ends at 57, and a further block is needed.
    if (used > blockSize - 8)
    {
        std::memset (block + used, 0, blockSize - used);
        compress (chain, block, 1);
        used = 0;
    }

    std::memset (block + used, 0, blockSize - 8 - used);
    storeBigEndian (block + blockSize - 8, lengthHigh);
    storeBigEndian (block + blockSize - 4, lengthLow);
    compress (chain, block, 1);

    for (size_t i = 0; i < 5; ++i)
        storeBigEndian (result + 4 * i, chain[i]);

    Digest digest;
    std::memcpy (digest.data(), result, digestSize);
    wipeInputState();
    return digest;
}

// Leaves the chain at zero, not at SHA-1's starting values, so hashing on without reset() gives
// wrong digests.
void Sha1::wipeInputState() noexcept
{
    wipe (chain, sizeof (chain));
    wipe (block, sizeof (block));
    lengthLow = lengthHigh = 0;
    wipe (&lengthLow, sizeof (lengthLow));
    wipe (&lengthHigh, sizeof (lengthHigh));
}

Sha1::Digest Sha1::of (const void* data, size_t numBytes, Implementation wanted)
{
    Sha1 sha (wanted);
    sha.update (data, numBytes);
    return sha.finish();
}

juce::String Sha1::toHexString (const Digest& digest)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    char text[digestSize * 2 + 1];

    for (size_t i = 0; i < digestSize; ++i)
    {
        // High half first: the byte 0x4F becomes "4F".
        text[2 * i] = hexDigits[digest[i] >> 4];
        text[2 * i + 1] = hexDigits[digest[i] & 15];
    }

    text[digestSize * 2] = 0;
    return juce::String (text);
}

void Sha1::wipe (void* data, size_t numBytes) noexcept
{
    std::memset (data, 0, numBytes);
    // The memory counts as read afterwards, so the stores stay even in a dying object.
    __asm__ __volatile__ ("" : : "r"(data) : "memory");
}
