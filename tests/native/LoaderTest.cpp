/*
 * Builds small XM modules in memory, passes them through the player's loader and checks the song
 * that comes out. The tests set fields on an XmBuilder, loadModule turns it into bytes and hands
 * back an owning pointer, and the expectations read the song's fields directly. A null pointer is
 * how the loader refuses a module, so tests that go on to read a song assert that it is not null
 * first. References taken into a song, such as its samples and cells, are valid only while that
 * pointer lives.
 */
#include "PlayerFixture.h"

#include <algorithm>

TEST (XmLoader, TakesTheHeaderFieldsAndOrderTable)
{
    XmBuilder b;
    b.channels = 5;
    b.speed = 4;
    b.bpm = 150;
    b.linear = false;
    b.orders = { 0, 2, 1 };
    b.restart = 1;
    b.patterns.resize (2);
    auto song = loadModule (b);
    ASSERT_NE (song, nullptr);
    EXPECT_EQ (song->songLength, 3);
    EXPECT_EQ (song->restartPosition, 1);
    EXPECT_EQ (song->channelCount, 5);
    EXPECT_EQ (song->defaultSpeed, 4);
    EXPECT_EQ (song->defaultBpm, 150);
    EXPECT_FALSE (song->isLinear());
    EXPECT_EQ (song->orderTable[1], 2);
    EXPECT_EQ (song->initialGlobalVolume, 64);
    // Order 1 names pattern 2, which is not stored: an empty 64-row pattern.
    EXPECT_EQ (song->patternsUsed, 3);
    ASSERT_EQ (song->patterns.size(), 3u);
    EXPECT_EQ (song->patterns[2].rowCount, 64);
    // Cells lie in one flat array, row after row, with one cell per channel: 64 rows of 5 channels
    // give 320.
    EXPECT_EQ (song->patterns[2].cells.size(), 64u * 5);
    // loadModule calls nothing but the loader, so the loader itself must have installed the tick
    // handler.
    EXPECT_EQ (song->tickHandler, &xm::advanceTick);
}

TEST (XmLoader, DecodesPackedAndPlainCellsAlike)
{
    // Both encodings are held to the same expected values, so a difference between the two
    // decoding paths fails here.
    for (bool packed : { true, false })
    {
        XmBuilder b;
        b.patterns[0].rows = 4;
        b.patterns[0].packed = packed;
        // Values go in the order note, instrument, volume, effect, parameter.
        b.cell (0, 0, 0) = { 12, 3, 0x40, 0x0A, 0x0F };
        b.cell (0, 1, 1) = { 97, 0, 0, 0, 0 };
        b.cell (0, 2, 0) = { 0, 200, 0, 0x0F, 0x03 };
        b.cell (0, 3, 1) = { 120, 1, 0, 0, 0 };
        auto song = loadModule (b);
        ASSERT_NE (song, nullptr) << packed;
        // The index is row * channels + channel. With two channels, row 1 channel 1 is cells[3],
        // row 2 channel 0 is cells[4] and row 3 channel 1 is cells[7].
        const auto& cells = song->patterns[0].cells;
        EXPECT_EQ (cells[0].note, 12);
        EXPECT_EQ (cells[0].instrument, 3);
        EXPECT_EQ (cells[0].volume, 0x40);
        EXPECT_EQ (cells[0].effect, 0x0A);
        EXPECT_EQ (cells[0].parameter, 0x0F);
        EXPECT_EQ (cells[3].note, xm::keyOffNote);    // 97 is key-off
        EXPECT_EQ (cells[4].instrument, 0);           // above 128: none
        // Dropping the instrument must not drop the rest of the cell: the effect beside it
        // survives.
        EXPECT_EQ (cells[4].effect, 0x0F);
        EXPECT_EQ (cells[7].note, 0);                 // beyond the 96 notes: none
    }
}

TEST (XmLoader, EmptyPackedPatternStaysEmpty)
{
    XmBuilder b;
    b.patterns[0].rows = 16;
    b.patterns[0].storeEmpty = true;
    // Pattern 1 follows the pattern without cell data. Had the loader decoded cells for pattern 0,
    // it would have eaten these bytes and note 30 would not be found in its place.
    b.patterns.push_back ({});
    b.cell (1, 0, 0) = { 30, 1, 0, 0, 0 };
    b.orders = { 0, 1 };
    auto song = loadModule (b);
    ASSERT_NE (song, nullptr);
    EXPECT_EQ (song->patterns[0].rowCount, 16);
    EXPECT_EQ (song->patterns[1].cells[0].note, 30);   // nothing was read for pattern 0
}

TEST (XmLoader, InstrumentsWithNoSamplesOrTooMany)
{
    XmBuilder b;
    b.instruments.push_back ({});                     // no samples
    b.addInstrument (steadySample());
    auto song = loadModule (b);
    ASSERT_NE (song, nullptr);
    ASSERT_EQ (song->instruments.size(), 2u);
    EXPECT_EQ (song->instruments[0].sampleCount, 0);
    // Unused slots point at one shared empty sample, never at null, so the comparison is by
    // address. The same holds below for the slots past the count of an instrument that has
    // samples.
    for (auto* slot : song->instruments[0].samples)
        EXPECT_EQ (slot, &xm::emptySample());
    EXPECT_EQ (song->instruments[1].sampleCount, 1);
    EXPECT_EQ (song->instruments[1].samples[1], &xm::emptySample());

    XmBuilder tooMany;
    XmTestInstrument ins;
    // Seventeen samples are one more than the loader takes. Cutting the same instrument to 16
    // further down makes it load, which pins the limit from both sides.
    for (int i = 0; i < 17; ++i)
        ins.samples.push_back (steadySample (100, 4));
    tooMany.instruments.push_back (ins);
    EXPECT_EQ (loadModule (tooMany), nullptr);
    tooMany.instruments[0].samples.resize (16);
    EXPECT_NE (loadModule (tooMany), nullptr);
}

TEST (XmLoader, SampleDataAndLoops)
{
    // Inputs are in bytes, as the module stores them, while the expected length and loop are in
    // samples: a 16-bit loop from byte 8 for 16 bytes becomes start 4, length 8.
    struct Case
    {
        const char* name;
        std::vector<int16_t> values;
        bool sixteen;
        uint8_t loopType;
        int64_t lengthBytes, loopStartBytes, loopLengthBytes;
        uint32_t length, loopStart, loopLength;
        uint8_t loopMode;
    };
    std::vector<int16_t> ramp (16);
    // Runs from -2000 to 1840 with no value repeated, so data read from a shifted place cannot
    // match by chance.
    for (int i = 0; i < 16; ++i) ramp[(size_t) i] = (int16_t) (i * 256 - 2000);
    const std::vector<int16_t> thousand (500, 300);
    // The 8-bit values are multiples of 256, so storing their high byte loses nothing. A loop from
    // byte 20 for 100 bytes starts at sample 10 and would run 50 on; it is cut to 16 - 10 = 6.
    // Without a loop, start is 0 and the loop length equals the sample length, which puts the loop
    // end at the end of the data.
    const Case cases[] = {
        { "8-bit, no loop", { 2560, 1792, 2048 }, false, 0, -1, -1, -1, 3, 0, 3, xm::loopNone },
        { "forward 4 to 12", ramp, true, 1, -1, 8, 16, 16, 4, 8, xm::loopForward },
        { "ping-pong 4 to 12", ramp, true, 2, -1, 8, 16, 16, 4, 8, xm::loopPingPong },
        { "both bits: ping-pong", ramp, true, 3, -1, 8, 16, 16, 4, 8, xm::loopPingPong },
        { "16-bit, loop length 0", thousand, true, 1, 1000, 0, 0, 500, 0, 500, xm::loopNone },
        { "loop beyond the data ends with it", ramp, true, 1, -1, 20, 100, 16, 10, 6, xm::loopForward },
        { "loop starting beyond the data: none", ramp, true, 1, -1, 40, 8, 16, 0, 16, xm::loopNone },
    };
    for (const auto& c : cases)
    {
        XmBuilder b;
        XmTestSample s;
        s.values = c.values;
        s.sixteenBit = c.sixteen;
        s.loopType = c.loopType;
        s.lengthBytes = c.lengthBytes;
        s.loopStartBytes = c.loopStartBytes;
        s.loopLengthBytes = c.loopLengthBytes;
        b.addInstrument (s);
        auto song = loadModule (b);
        ASSERT_NE (song, nullptr) << c.name;
        const auto& sample = *song->instruments[0].samples[0];
        EXPECT_EQ (sample.length, c.length) << c.name;
        EXPECT_EQ (sample.loopStart, c.loopStart) << c.name;
        EXPECT_EQ (sample.loopLength, c.loopLength) << c.name;
        EXPECT_EQ (sample.loopMode, c.loopMode) << c.name;
        EXPECT_EQ (sample.bits, 16) << c.name;
        const auto end = sample.loopEnd();
        // The loop guard takes the place of the sample at the loop end.
        for (uint32_t i = 0; i < sample.length; ++i)
        {
            // For the loop from 4 to 12, data[12] holds the guard and is skipped. When the end
            // equals the length, the guard lies after the data and nothing is skipped.
            if (i == end)
                continue;
            ASSERT_EQ (sample.data[i], c.values[i]) << c.name << " at " << i;
        }
        // Interpolation at the last loop frame reads one value further. A forward loop must find
        // its first value there, a ping-pong loop its last one again, and a sample without a loop
        // silence.
        if (c.loopMode == xm::loopForward)
            EXPECT_EQ (sample.data[end], sample.data[sample.loopStart]) << c.name;
        else if (c.loopMode == xm::loopPingPong)
            EXPECT_EQ (sample.data[end], sample.data[end - 1]) << c.name;
        else
            EXPECT_EQ (sample.data[end], 0) << c.name;
        // Eight values of padding follow the data and must be zero, except for a guard among them.
        // With end 12 and length 16 the check starts at 16; with end 16 it starts at 17, past the
        // guard.
        for (uint32_t i = std::max (end + 1, sample.length); i < sample.length + 8; ++i)
            EXPECT_EQ (sample.data[i], 0) << c.name;
        // The mixer's float pairs follow the final data, loop guard included.
        ASSERT_NE (sample.mixPairs, nullptr) << c.name;
        for (uint32_t i = 0; i < sample.length + 8; ++i)
        {
            // Each pair is a value and the step to the next one. The last padding value has no
            // successor, so zero stands in and the read stays inside the array.
            const int next = i + 1 < sample.length + 8 ? sample.data[i + 1] : 0;
            ASSERT_EQ (sample.mixPairs[2 * i], (float) sample.data[i]) << c.name << " at " << i;
            ASSERT_EQ (sample.mixPairs[2 * i + 1], (float) (next - sample.data[i])) << c.name << " at " << i;
        }
    }
}

// 16-bit data of an odd byte length: the last byte belongs to no sample, but the
// samples and the instrument stored after it must still be read from their places.
TEST (XmLoader, OddLengthSixteenBitDataSkipsItsLastByte)
{
    const std::vector<int16_t> oddValues { 1200, -3400, 5600 };
    const std::vector<int16_t> eightBitValues { 2560, 1792, 2048, -512 };
    const std::vector<int16_t> nextValues { 7, -9, 11, 30000, -30000 };
    // Three samples make 7 bytes, and none makes a single byte: a length that is not zero yet
    // holds no whole sample.
    for (const int samplesInOddData : { 3, 0 })
    {
        const auto label = "16-bit data of " + std::to_string (2 * samplesInOddData + 1) + " bytes";
        XmBuilder b;
        XmTestSample odd;
        odd.values.assign (oddValues.begin(), oddValues.begin() + samplesInOddData);
        odd.lengthBytes = 2 * samplesInOddData + 1;
        // The byte is not zero, so it shows if it is taken for data: skipping 6 bytes of 7 would
        // make it the first delta of the 8-bit sample that follows.
        odd.trailingBytes = { 0xA5 };
        odd.volume = 50;
        XmTestSample eightBit;
        eightBit.values = eightBitValues;
        eightBit.sixteenBit = false;
        auto& first = b.addInstrument (odd);
        first.samples.push_back (eightBit);
        first.keymap[10] = 1;

        XmTestSample next;
        next.values = nextValues;
        // The loop covers values 1 to 3, so its end, 1 + 3 = 4, falls on the last of the five
        // values and the guard replaces that one.
        next.loopType = 1;
        next.loopStart = 1;
        next.loopLength = 3;
        next.volume = 33;
        next.finetune = -5;
        next.panning = 77;
        next.relativeNote = 3;
        auto& second = b.addInstrument (next);
        second.keymap[0] = 0;
        second.keymap[95] = 0;
        second.volumeEnvelope = { { 0, 64 }, { 7, 20 }, { 30, 5 } };
        second.volumeSustain = 1;
        second.volumeType = 3;
        second.vibratoType = 2;
        second.vibratoSweep = 9;
        second.vibratoDepth = 4;
        second.vibratoRate = 6;
        second.fadeout = 300;
        b.instruments.push_back ({});   // and a third one after it, with no samples

        auto song = loadModule (b);
        ASSERT_NE (song, nullptr) << label;
        ASSERT_EQ (song->instruments.size(), 3u) << label;
        const auto& oddSample = *song->instruments[0].samples[0];
        EXPECT_EQ (oddSample.length, (uint32_t) samplesInOddData) << label;
        EXPECT_EQ (oddSample.volume, 50) << label;
        for (int i = 0; i < samplesInOddData; ++i)
            EXPECT_EQ (oddSample.data[i], oddValues[(size_t) i]) << label << " at " << i;
        const auto& eightBitSample = *song->instruments[0].samples[1];
        ASSERT_EQ (eightBitSample.length, 4u) << label;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (eightBitSample.data[i], eightBitValues[(size_t) i]) << label << " at " << i;

        const auto& i2 = song->instruments[1];
        EXPECT_EQ (i2.sampleCount, 1) << label;
        EXPECT_EQ (i2.volumePoints, 3) << label;
        EXPECT_EQ (i2.volumeEnvelope[1].x, 7) << label;
        EXPECT_EQ (i2.volumeEnvelope[1].y, 20) << label;
        EXPECT_EQ (i2.volumeType, 3) << label;
        EXPECT_EQ (i2.volumeSustain, 1) << label;
        EXPECT_EQ (i2.vibratoType, 2) << label;
        EXPECT_EQ (i2.vibratoSweep, 9) << label;
        EXPECT_EQ (i2.vibratoDepth, 4) << label;
        EXPECT_EQ (i2.vibratoRate, 6) << label;
        // The loader stores twice the fadeout in the module: 300 becomes 600.
        EXPECT_EQ (i2.fadeout, 600) << label;
        const auto& s2 = *i2.samples[0];
        EXPECT_EQ (s2.length, 5u) << label;
        EXPECT_EQ (s2.loopStart, 1u) << label;
        EXPECT_EQ (s2.loopLength, 3u) << label;
        EXPECT_EQ (s2.loopMode, xm::loopForward) << label;
        EXPECT_EQ (s2.volume, 33) << label;
        EXPECT_EQ (s2.finetune, -5) << label;
        EXPECT_EQ (s2.panning, 77) << label;
        EXPECT_EQ (s2.relativeNote, 3) << label;
        for (int i = 0; i < 4; ++i)   // data[4] is the loop guard
            EXPECT_EQ (s2.data[i], nextValues[(size_t) i]) << label << " at " << i;
        EXPECT_EQ (song->instruments[2].sampleCount, 0) << label;
    }
}

TEST (XmLoader, RefusesWhatThePlayerCannotPlaySafely)
{
    // Every case starts from a fresh builder and makes one change, so a refusal can be put down to
    // that change alone.
    struct Case { const char* name; void (*change) (XmBuilder&); };
    const Case cases[] = {
        { "33 channels", [] (XmBuilder& b) { b.channelOverride = 33; } },
        { "no channels", [] (XmBuilder& b) { b.channelOverride = 0; } },
        { "257 orders", [] (XmBuilder& b) { b.songLengthOverride = 257; } },
        { "a pattern of 0 rows", [] (XmBuilder& b) { b.patterns[0].rows = 0; } },
        { "a pattern of 257 rows", [] (XmBuilder& b) { b.patterns[0].rows = 257; } },
        { "a sample longer than the module", [] (XmBuilder& b) {
              auto s = steadySample();
              // A claimed length larger than the whole module is refused, unlike a module merely
              // cut short inside its sample data, which still loads.
              s.lengthBytes = 0x7FFFFFF0;
              b.addInstrument (s); } },
    };
    for (const auto& c : cases)
    {
        XmBuilder b;
        c.change (b);
        EXPECT_EQ (loadModule (b), nullptr) << c.name;
    }
    const std::vector<uint8_t> notXm (400, 'x');
    EXPECT_EQ (loadModule (notXm), nullptr);
    // An empty vector may give a null data pointer, so the size must be checked before anything is
    // read.
    EXPECT_EQ (loadModule (std::vector<uint8_t> ()), nullptr);
}

TEST (XmLoader, KeepsEnvelopesWithinTheirPoints)
{
    XmBuilder b;
    auto& ins = b.addInstrument (steadySample());
    // Twelve points at x = 0, 10, up to 110. Point 3 has a level of 200, which the loader must
    // bring down to 64.
    for (int i = 0; i < 12; ++i)
        ins.volumeEnvelope.push_back ({ (uint16_t) (i * 10), (uint16_t) (i == 3 ? 200 : 40) });
    // Point 4 is at 40 and this one would be at 50. The loader must raise it to at least 40, so
    // that x never falls from one point to the next.
    ins.volumeEnvelope[5].first = 2;   // goes back in time
    // The header claims 40 points, but only 12 are to be kept.
    ins.volumePointsOverride = 40;
    ins.volumeSustain = 30;
    ins.volumeLoopStart = 2;
    ins.volumeLoopEnd = 50;
    // Asks for the envelope, its sustain and its loop. The last point is 11, so sustain point 30
    // and loop end 50 cannot be reached and only the on bit may remain.
    ins.volumeType = 7;
    ins.panningEnvelope = { { 0, 32 } };
    ins.panningType = 1;
    auto song = loadModule (b);
    ASSERT_NE (song, nullptr);
    const auto& i = song->instruments[0];
    EXPECT_EQ (i.volumePoints, 12);
    EXPECT_EQ (i.volumeType, xm::envelopeOn);          // sustain and loop beyond the points: off
    EXPECT_EQ (i.volumeEnvelope[3].y, 64);
    EXPECT_GE (i.volumeEnvelope[5].x, i.volumeEnvelope[4].x);
    EXPECT_EQ (i.panningType, 0);                       // one point is no envelope
}

TEST (XmLoader, TruncatedModulesFailCleanlyAtEveryHeader)
{
    XmBuilder b;
    b.patterns[0].rows = 8;
    b.cell (0, 0, 0) = noteCell (C4);
    // An instrument with no samples comes before one with a sample, so the cuts below fall inside
    // both kinds of instrument header.
    b.instruments.push_back ({});
    b.addInstrument (steadySample (1000, 32)).volumeEnvelope = { { 0, 64 }, { 10, 0 } };
    b.instruments[1].volumeType = 1;
    const auto full = b.build();
    ASSERT_NE (loadModule (full), nullptr);
    // The sample data is the last thing in the module, 32 samples of 2 bytes, so everything before
    // this offset is headers, patterns and envelopes.
    const size_t sampleData = full.size() - 64;   // the last 32 16-bit samples
    for (size_t cut = 0; cut < full.size(); ++cut)
    {
        const std::vector<uint8_t> part (full.begin(), full.begin() + (long) cut);
        auto song = loadModule (part);
        // A cut exactly at sampleData already loads: all headers are there, and only sample values
        // are lost.
        if (cut < sampleData)
            EXPECT_EQ (song, nullptr) << "cut at " << cut;
        else
            EXPECT_NE (song, nullptr) << "cut at " << cut;
    }
    // Cut inside the sample data: loads, the missing samples stay zero.
    const std::vector<uint8_t> part (full.begin(), full.begin() + (long) (sampleData + 10));
    auto song = loadModule (part);
    ASSERT_NE (song, nullptr);
    // The 10 bytes hold five deltas, 1000 and then four zeros, so data[4] is the last value that
    // was really read.
    EXPECT_EQ (song->instruments[1].samples[0]->data[4], 1000);
    // Missing deltas are zero, so the decoded level holds.
    EXPECT_EQ (song->instruments[1].samples[0]->data[20], 1000);
}
