/*
 * Replaces the program's global allocation functions with counting versions over malloc, then
 * renders a song and requires the count to stand still. The test builds and loads the module,
 * allocates the output and starts the song first, and only then takes the count that the rendering
 * loop is measured against.
 */
#include "PlayerFixture.h"
#include "music/XmMixer.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Counts every allocation of the test program, so the rendering path can show it
// makes none.
namespace
{
    // Constant-initialised, so it is ready for allocations made while other files' globals are
    // constructed; atomic because any thread may allocate.
    std::atomic<long> allocations { 0 };
}

void* operator new (std::size_t size)
{
    ++allocations;
    // malloc (0) may return null, which would be taken for a failure here, so an empty request
    // asks for one byte.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    // Forwards instead of counting, so an array allocation counts once.
    return operator new (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

TEST (XmRealTime, RenderingBlocksAllocatesNothing)
{
    XmBuilder b;
    b.channels = 4;
    b.speed = 2;
    auto& ins = b.addInstrument (steadySample (9000, 100));
    ins.volumeEnvelope = { { 0, 64 }, { 6, 20 }, { 12, 50 } };
    ins.volumeType = 5;
    ins.volumeLoopStart = 1;
    ins.volumeLoopEnd = 2;
    ins.vibratoDepth = 8;
    ins.vibratoRate = 20;
    // Only even rows get notes. The last argument wraps at 256: row 38 gives 266, passed as 10.
    for (int row = 0; row < 64; row += 2)
        for (int c = 0; c < 4; ++c)
            b.cell (0, row, c) = noteCell ((uint8_t) (C4 + row % 12 + c), 1, (uint8_t) (row % 16), (uint8_t) (row * 7));
    auto song = loadModule (b);
    ASSERT_NE (song, nullptr);

    xm::XmOutput output;
    ASSERT_TRUE (output.allocate());
    xm::startSong (*song);
    output.song = song.get();
    const long before = allocations.load();
    for (int i = 0; i < 500; ++i)   // ten seconds: every row, effect and loop turn
        output.fillBlock();
    EXPECT_EQ (allocations.load() - before, 0);
    long sum = 0;
    for (int i = 0; i < xm::bufferLength * 2; ++i)
        sum += std::abs (output.samples[i]);
    // Guards against an empty pass: a renderer that produced only silence could also allocate
    // nothing.
    EXPECT_GT (sum, 0);
}
