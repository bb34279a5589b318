#include "PlayerFixture.h"
#include "music/XmMixer.h"

#include <cstring>

namespace
{
    struct MixFixture
    {
        xm::XmSample sample;
        xm::XmVoice voice;
        std::vector<float> out;

        MixFixture (std::vector<int16_t> values, uint8_t mode, uint32_t loopStart, uint32_t loopLength)
        {
            sample.length = (uint32_t) values.size();
            sample.data.reset (new int16_t[values.size() + 8] ());
            std::memcpy (sample.data.get(), values.data(), values.size() * 2);
            sample.loopMode = mode;
            sample.loopStart = loopStart;
            sample.loopLength = loopLength;
            if (mode == xm::loopPingPong)
                sample.data[sample.loopEnd()] = sample.data[sample.loopEnd() - 1];
            else if (mode == xm::loopForward)
                sample.data[sample.loopEnd()] = sample.data[loopStart];
            // As the loader does, so the AVX2 loop (which reads these) is the one tested.
            EXPECT_TRUE (sample.makeMixPairs());
            voice.sample = &sample;
            voice.step = (uint64_t) 1 << 32;   // one sample a frame
            voice.leftTarget = voice.rightTarget = 255;
            voice.lastLeftTarget = voice.lastRightTarget = 255;
            voice.currentLeft = voice.currentRight = 255 * 256;
        }

        std::vector<float> mix (int frames)
        {
            out.assign ((size_t) frames * 2, 0.0f);
            xm::mixVoices (&voice, 1, out.data(), frames);
            std::vector<float> left;
            for (int i = 0; i < frames; ++i)
                left.push_back (out[(size_t) i * 2]);
            return left;
        }
    };
}

TEST (XmMixer, NonLoopingSampleStopsAtItsEnd)
{
    MixFixture f ({ 100, 200, 300, 400 }, xm::loopNone, 0, 4);
    const auto left = f.mix (8);
    EXPECT_EQ (left, (std::vector<float> { 100, 200, 300, 400, 0, 0, 0, 0 }));
    EXPECT_EQ (f.voice.sample, nullptr);
    EXPECT_EQ (f.voice.position, 0u);
}

TEST (XmMixer, LoopsForwardAndPingPong)
{
    MixFixture forward ({ 1, 2, 3, 4, 5, 6 }, xm::loopForward, 2, 4);
    EXPECT_EQ (forward.mix (12), (std::vector<float> { 1, 2, 3, 4, 5, 6, 3, 4, 5, 6, 3, 4 }));

    // The position is reflected about the loop end and start (less 2^-32), and the guard
    // after the end holds the last value: the turn plays it across the guard, the way
    // back reads each sample a hair before its position, and nothing outside the loop sounds.
    MixFixture pingPong ({ 1, 2, 3, 4, 5, 6 }, xm::loopPingPong, 2, 4);
    const auto turned = pingPong.mix (16);
    const std::vector<float> expectedTurn { 1, 2, 3, 4, 5, 6, 6, 6, 5, 4, 3, 4, 5, 6, 6, 6 };
    for (size_t i = 0; i < turned.size(); ++i)
        EXPECT_NEAR (turned[i], expectedTurn[i], 0.001) << i;
    EXPECT_EQ (pingPong.voice.direction, 2);

    // Halfway steps interpolate, and the turn lands between the same samples.
    MixFixture half ({ 0, 100, 200, 300 }, xm::loopPingPong, 0, 4);
    half.voice.step = (uint64_t) 1 << 31;
    const auto left = half.mix (10);
    const std::vector<float> expected { 0, 50, 100, 150, 200, 250, 300, 300, 300, 300 };
    ASSERT_EQ (left.size(), expected.size());
    for (size_t i = 0; i < left.size(); ++i)
        EXPECT_NEAR (left[i], expected[i], 0.01) << i;
}

namespace
{
    // A sample of varied values, long enough for the vector loops.
    std::vector<int16_t> variedValues (size_t n)
    {
        std::vector<int16_t> values (n);
        for (size_t i = 0; i < n; ++i)
            values[i] = (int16_t) ((i * 7919 + 13) % 65536 - 32768);
        return values;
    }

    struct LoopCase
    {
        const char* name;
        uint8_t mode;
        uint32_t loopStart, loopLength;
        uint64_t step;
        uint32_t startPosition;
    };

    const LoopCase loopCases[] = {
        { "forward loop", xm::loopForward, 100, 300, 0x1'3456'789Bull, 0 },
        { "forward loop, starting inside", xm::loopForward, 100, 300, 0x0'9ABC'DEF1ull, 250 },
        { "short forward loop, big step", xm::loopForward, 390, 7, 0x5'0000'0001ull, 395 },
        { "ping-pong loop", xm::loopPingPong, 100, 300, 0x1'3456'789Bull, 0 },
        { "no loop", xm::loopNone, 0, 400, 0x0'8000'0003ull, 0 },
    };
}

// The mix loops work on four or eight frames at a time; frame by frame they must give
// the same floats, forward and backward, whatever the position's fraction.
TEST (XmMixer, VectorLoopsMatchSingleFrames)
{
    for (const auto& c : loopCases)
    {
        MixFixture whole (variedValues (400), c.mode, c.loopStart, c.loopLength);
        MixFixture single (variedValues (400), c.mode, c.loopStart, c.loopLength);
        for (auto* f : { &whole, &single })
        {
            f->voice.step = c.step;
            f->voice.position = c.startPosition;
            f->voice.leftTarget = f->voice.lastLeftTarget = 200;
            f->voice.currentLeft = 200 * 256;
            f->voice.rightTarget = f->voice.lastRightTarget = 37;
            f->voice.currentRight = 37 * 256;
        }
        const int frames = 1000;
        whole.mix (frames);
        const auto wholeOut = whole.out;
        std::vector<float> singleOut;
        for (int i = 0; i < frames; ++i)
        {
            single.mix (1);
            singleOut.insert (singleOut.end(), single.out.begin(), single.out.end());
        }
        EXPECT_EQ (wholeOut, singleOut) << c.name;
        EXPECT_EQ (whole.voice.position, single.voice.position) << c.name;
        EXPECT_EQ (whole.voice.fraction, single.voice.fraction) << c.name;
    }
}

// A voice faded out to silence only moves on, through its loops, exactly as it would if
// it were heard.
TEST (XmMixer, SilentVoiceMovesOnAsAnAudibleOne)
{
    for (const auto& c : loopCases)
    {
        MixFixture silent (variedValues (400), c.mode, c.loopStart, c.loopLength);
        MixFixture heard (variedValues (400), c.mode, c.loopStart, c.loopLength);
        for (auto* f : { &silent, &heard })
        {
            f->voice.step = c.step;
            f->voice.position = c.startPosition;
        }
        silent.voice.leftTarget = silent.voice.rightTarget = 0;
        silent.voice.lastLeftTarget = silent.voice.lastRightTarget = 0;
        silent.voice.currentLeft = silent.voice.currentRight = 0;
        for (const int frames : { 884, 3, 1000, 57, 884 })
        {
            silent.mix (frames);
            EXPECT_EQ (silent.out, std::vector<float> (silent.out.size(), 0.0f)) << c.name;
            heard.mix (frames);
            EXPECT_EQ (silent.voice.sample == nullptr, heard.voice.sample == nullptr) << c.name;
            EXPECT_EQ (silent.voice.position, heard.voice.position) << c.name << " after " << frames;
            EXPECT_EQ (silent.voice.fraction, heard.voice.fraction) << c.name << " after " << frames;
            EXPECT_EQ (silent.voice.direction, heard.voice.direction) << c.name;
            EXPECT_EQ (silent.voice.rampFramesLeft, 0) << c.name;
        }
    }
}

TEST (XmMixer, RampsLast128Frames)
{
    MixFixture f (std::vector<int16_t> (1000, 1000), xm::loopForward, 0, 1000);
    f.voice.currentLeft = f.voice.currentRight = 0;   // a new note: up from silence
    f.voice.rampFramesLeft = 0;
    const auto left = f.mix (200);
    EXPECT_NEAR (left[0], 0.0f, 0.01);
    EXPECT_NEAR (left[64], 500.0f, 1.0);
    EXPECT_LT (left[127], 1000.0f);
    EXPECT_NEAR (left[127], 1000.0f * 127 / 128, 1.0);
    for (size_t i = 128; i < 200; ++i)
        EXPECT_FLOAT_EQ (left[i], 1000.0f) << i;
    EXPECT_EQ (f.voice.currentLeft, 255 * 256);

    // A target change fades to it over 128 frames, whatever the chunking.
    f.voice.leftTarget = 0;
    auto down = f.mix (100);
    down.resize (100);
    const auto rest = f.mix (100);
    EXPECT_NEAR (down[64], 500.0f, 1.5);
    EXPECT_NEAR (rest[27], 1000.0f / 128, 1.5);
    EXPECT_FLOAT_EQ (rest[28], 0.0f);
}

TEST (XmMixer, FullScaleSumsAreClampedNotWrapped)
{
    XmBuilder b;
    b.channels = 8;
    b.patterns[0].rows = 4;
    auto loud = steadySample (32767);
    b.addInstrument (loud);
    for (int c = 0; c < 8; ++c)
        b.cell (0, 0, c) = noteCell (C4);
    auto song = loadModule (b);
    const auto pcm = xm::renderXmSong (*song, 2000);
    EXPECT_EQ (pcm[1800 * 2], 32767);
    EXPECT_EQ (pcm[1800 * 2 + 1], 32767);

    for (auto& v : b.instruments[0].samples[0].values)
        v = -32768;
    auto negative = loadModule (b);
    const auto low = xm::renderXmSong (*negative, 2000);
    EXPECT_EQ (low[1800 * 2], -32768);
}

TEST (XmMixer, RenderPlaysTheSongFromItsStartEveryTime)
{
    XmBuilder b;
    b.channels = 1;
    b.addInstrument (steadySample (8000));
    b.cell (0, 0, 0) = noteCell (C4);
    b.cell (0, 4, 0) = noteCell (0, 0, 0x0C, 0x10);
    auto song = loadModule (b);
    const auto first = xm::renderXmSong (*song, 30000);
    const auto second = xm::renderXmSong (*song, 30000);
    EXPECT_EQ (first, second);
    // A single voice at full volume, centre panning: about a quarter of full scale.
    // (final volume 127, panning 128: targets 63 a side)
    EXPECT_EQ (first[1000 * 2], 8000 * 63 / 255 + 0);
    // Volume 16 from row 4 (4 rows of 6 ticks of 882 frames), after the 128-frame ramp:
    // final volume 31, targets 15.
    EXPECT_EQ (first[(4 * 6 * 882 + 200) * 2], 471);
    EXPECT_GT (first[(4 * 6 * 882 - 1) * 2], 1900);
}
