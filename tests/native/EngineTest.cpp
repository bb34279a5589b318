/*
 * Checks how the player turns module cells into rows, pitch, volume and voices, one tick at a
 * time. Most tests build a small module in memory, load it, advance it with a Stepper and compare
 * the song's channel and voice state after given ticks. Speed is the number of ticks in a row, so
 * tests that use speed 1 get one row per tick, while effects that work between row starts need a
 * higher speed. The voices sit in a table outside the song, reached through xmTables.
 */
#include "PlayerFixture.h"

#include <cmath>

namespace
{
    // One channel, one steady instrument, the given cells on rows 0, 1, ...
    XmBuilder oneChannel (std::vector<XmTestCell> rows, int speed = 6, bool linear = true, int patternRows = 16)
    {
        // Cells go to pattern 0, channel 0, one per row from the top; rows must not hold more
        // cells than patternRows. Rows without a cell keep the builder's own content.
        XmBuilder b;
        b.channels = 1;
        b.speed = speed;
        b.linear = linear;
        b.patterns[0].rows = patternRows;
        for (size_t r = 0; r < rows.size(); ++r)
            b.cell (0, (int) r, 0) = rows[r];
        b.addInstrument (steadySample());
        return b;
    }

    // Full scale: 64 gives 127.5, cut to 127. The divisor is 2 to the power of 35.
    int finalVolumeFor (int volume) { return (int) ((float) volume * 64.0f * 65536.0f * 64.0f * 255.0f / 34359738368.0f); }
}

TEST (XmEngine, BpmGivesSamplesPerTick)
{
    xm::XmSong song;
    // The frames are 44100 × 2.5 / bpm, cut to a whole number: 125 gives exactly 882, 145 gives
    // 760.3 and so 760.
    const std::pair<int, int> cases[] = { { 125, 882 }, { 145, 760 }, { 32, 3445 }, { 255, 432 } };
    for (auto [bpm, frames] : cases)
    {
        xm::setBpm (song, bpm);
        EXPECT_EQ (song.samplesPerTick, frames) << bpm;
    }
}

TEST (XmEngine, RowsFollowSpeedTempoAndJumps)
{
    struct Case
    {
        const char* name;
        std::vector<XmTestCell> cells;
        int speed;
        std::vector<int> rows;   // the row each tick plays, from the first tick
    };
    // A new speed counts from the row that sets it: F02 on row 1 gives that row two ticks, not
    // three. EE2 plays row 0 three times over, 3 × 2 = 6 ticks. E63 adds three repeats to the
    // first pass. Row 25 lies beyond the 16 rows oneChannel makes by default.
    const Case cases[] = {
        { "speed 3", {}, 3, { 0, 0, 0, 1, 1, 1, 2 } },
        { "F02 on row 1", { {}, noteCell (0, 0, 0x0F, 2) }, 3, { 0, 0, 0, 1, 1, 2, 2, 3 } },
        { "F00: every tick a row", { noteCell (0, 0, 0x0F, 0) }, 3, { 0, 1, 2, 3 } },
        { "EE2 delays row 0 by two rows", { noteCell (0, 0, 0x0E, 0xE2) }, 2, { 0, 0, 0, 0, 0, 0, 1, 1, 2 } },
        { "D70 breaks to row 0", { {}, noteCell (0, 0, 0x0D, 0x70) }, 1, { 0, 1, 0, 1, 0 } },
        { "D05 breaks to row 5", { {}, noteCell (0, 0, 0x0D, 0x05) }, 1, { 0, 1, 5, 6 } },
        { "D25 breaks beyond the pattern: row 0", { {}, noteCell (0, 0, 0x0D, 0x25) }, 1, { 0, 1, 0, 1 } },
        { "E60/E63 loops four times", { noteCell (0, 0, 0x0E, 0x60), noteCell (0, 0, 0x0E, 0x63) }, 1,
          { 0, 1, 0, 1, 0, 1, 0, 1, 2, 3 } },
    };
    for (const auto& c : cases)
    {
        // Every case loads its own song, so a speed or loop set by one case does not reach the
        // next.
        auto b = oneChannel (c.cells, c.speed);
        auto song = loadModule (b);
        // Ends the test on a failed load, as the next line dereferences the song.
        ASSERT_NE (song, nullptr);
        Stepper s (*song);
        for (size_t t = 0; t < c.rows.size(); ++t)
        {
            s.ticks (1);
            EXPECT_EQ (song->row, c.rows[t]) << c.name << ", tick " << t;
        }
    }
}

TEST (XmEngine, OrdersLoopAndJump)
{
    XmBuilder b;
    b.channels = 1;
    b.speed = 1;
    b.orders = { 0, 1, 2, 3 };
    // The song goes back to order 2 after order 3, not to the start. With one-row patterns at
    // speed 1 every tick is a new order.
    b.restart = 2;
    b.patterns.resize (4);
    for (auto& p : b.patterns)
        p.rows = 1;
    auto song = loadModule (b);
    Stepper s (*song);
    const int expected[] = { 0, 1, 2, 3, 2, 3, 2 };
    for (int order : expected)
    {
        s.ticks (1);
        EXPECT_EQ (song->order, order);
    }

    // B05 in a song of four orders jumps to order 0, row 0.
    b.restart = 0;
    // The jump stands on row 0 of the second order, so the third tick shows its result. If it were
    // ignored, that tick would play order 1, row 1.
    b.patterns[1].rows = 4;
    b.cell (1, 0, 0) = noteCell (0, 0, 0x0B, 5);
    auto jumping = loadModule (b);
    Stepper j (*jumping);
    j.ticks (3);
    EXPECT_EQ (jumping->order, 0);
    EXPECT_EQ (jumping->row, 0);
}

TEST (XmEngine, NotesSetPitchInBothTables)
{
    for (bool linear : { true, false })
    {
        auto song = loadModule (oneChannel ({ noteCell (C4), noteCell (C4 + 12) }, 1, linear));
        Stepper s (*song);
        s.ticks (1);
        // The Amiga table divides 14,317,056 by period 1712.
        EXPECT_EQ (s.voice (0).step, stepFor (linear ? 8363 : 8362)) << linear;
        s.ticks (1);
        // The step is a 32.32 fixed-point count of sample frames per output frame, so dividing by
        // 2 to the power of 32 gives the ratio. An octave up doubles it to about 0.379; the
        // tolerance takes in the rounding of both tables.
        EXPECT_NEAR ((double) s.voice (0).step / 4294967296.0, 2 * 8363 / 44100.0, 0.001) << linear;
    }
}

TEST (XmEngine, EffectsOnPitch)
{
    struct Case
    {
        const char* name;
        std::vector<XmTestCell> cells;
        bool linear;
        std::vector<int> periods;   // the period the voice plays after each tick
    };
    const int c4 = 4608;
    // In a linear song a semitone is 64 period units and a lower period sounds higher: arpeggio 4
    // and 7 give 256 and 448. Slides move 4 units per parameter step and leave out tick 0, so 102
    // moves 8 a tick. The extra fine slide moves single units, hence 8 + 3 = 11. The tone
    // portamento covers its octave of 768 in three steps of 256 and then stays there. In the Amiga
    // song an octave halves 1712 to 856.
    const Case cases[] = {
        { "arpeggio 047", { noteCell (C4, 1, 0, 0x47) }, true, { c4, c4 - 256, c4 - 448, c4, c4 - 256 } },
        { "portamento up 102", { noteCell (C4, 1, 1, 0x02) }, true, { c4, c4 - 8, c4 - 16, c4 - 24 } },
        { "portamento down 203", { noteCell (C4, 1, 2, 0x03) }, true, { c4, c4 + 12, c4 + 24 } },
        { "fine portamento E12, extra fine X1 3", { noteCell (C4, 1, 0x0E, 0x12), noteCell (0, 0, 33, 0x13) }, true,
          { c4 - 8, c4 - 8, c4 - 8, c4 - 8, c4 - 8, c4 - 8, c4 - 11 } },
        { "tone portamento to C-5 at 0x40", { noteCell (C4), noteCell (C4 + 12, 0, 3, 0x40) }, true,
          { c4, c4, c4, c4, c4, c4, c4, c4 - 256, c4 - 512, c4 - 768, c4 - 768 } },
        // sin is taken with pi as 3.141592, so its top is 255, not 256.
        { "vibrato 4 8F", { noteCell (C4, 1, 4, 0x8F) }, true, { c4, c4, c4 + 84, c4 + 116, c4 + 84 } },
        { "Amiga arpeggio 0C0", { noteCell (C4, 1, 0, 0xC0) }, false, { 1712, 856, 1712, 1712 } },
    };
    for (const auto& c : cases)
    {
        auto song = loadModule (oneChannel (c.cells, 6, c.linear));
        Stepper s (*song);
        for (size_t t = 0; t < c.periods.size(); ++t)
        {
            s.ticks (1);
            // A linear song's delta raises the pitch, an Amiga song's the period.
            const auto& ch = s.channel (0);
            EXPECT_EQ (c.linear ? ch.period - ch.periodDelta : ch.period + ch.periodDelta, c.periods[t]) << c.name << ", tick " << t;
        }
    }
}

TEST (XmEngine, EffectsOnVolume)
{
    struct Case
    {
        const char* name;
        std::vector<XmTestCell> cells;
        int ticks;
        int volume;   // channel volume + delta after the ticks
    };
    // A row has six ticks here. A08 leaves out tick 0, so it slides five times: 5 × 8 = 40. Volume
    // column 0x65 slides on all six: 6 × 5 = 30. Ticks count from 0, so the cases that act on tick
    // 3 are read after four ticks.
    const Case cases[] = {
        { "A08 over a row of six ticks", { noteCell (C4, 1, 0x0A, 0x08) }, 6, 64 - 40 },
        { "A08 then A00 keeps sliding", { noteCell (C4, 1, 0x0A, 0x08), noteCell (0, 0, 0x0A, 0) }, 12, 64 - 80 + 0 },
        { "volume column 0x65 on every tick", { noteCell (C4, 1, 0, 0, 0x65) }, 6, 64 - 30 },
        { "volume column 0x85 on tick 0 only", { noteCell (C4, 1, 0, 0, 0x85) }, 6, 64 - 5 },
        { "C20", { noteCell (C4, 1, 0x0C, 0x20) }, 1, 32 },
        { "volume column 0x30", { noteCell (C4, 1, 0, 0, 0x30) }, 1, 32 },
        { "EC3 cuts on tick 3", { noteCell (C4, 1, 0x0E, 0xC3) }, 4, 0 },
        { "EC0 does nothing", { noteCell (C4, 1, 0x0E, 0xC0) }, 6, 64 },
        { "EB4 fine slide down", { noteCell (C4, 1, 0x0E, 0xB4) }, 6, 60 },
        { "R13 lowers by one on tick 3", { noteCell (C4, 1, 27, 0x13) }, 4, 63 },
        { "T11 silent on its off ticks", { noteCell (C4, 1, 29, 0x11) }, 3, 0 },
    };
    for (const auto& c : cases)
    {
        auto song = loadModule (oneChannel (c.cells));
        Stepper s (*song);
        s.ticks (c.ticks);
        // The sum can fall below zero, as 64 - 80 does in the second case, so both sides are
        // compared with zero as the floor.
        EXPECT_EQ (std::max (0, s.channel (0).volume + s.channel (0).volumeDelta), std::max (0, c.volume)) << c.name;
    }
}

TEST (XmEngine, GlobalVolumeAndPanningReachTheVoice)
{
    auto song = loadModule (oneChannel ({ noteCell (C4, 1, 0x10, 0x20), noteCell (0, 0, 8, 0xFF), noteCell (0, 0, 8, 0x00) }, 1));
    Stepper s (*song);
    s.ticks (1);
    // Global volume 0x20 is half of the full 0x40: 127.5 / 2 is cut to 63, the same as 127 / 2 in
    // whole numbers.
    EXPECT_EQ (s.voice (0).volume, finalVolumeFor (64) / 2);
    s.ticks (1);
    // Panning 0xFF puts the whole volume on leftTarget and 0x00 puts it on rightTarget.
    EXPECT_EQ (s.voice (0).leftTarget, s.voice (0).volume);
    EXPECT_EQ (s.voice (0).rightTarget, 0);
    s.ticks (1);
    EXPECT_EQ (s.voice (0).leftTarget, 0);
    EXPECT_EQ (s.voice (0).rightTarget, s.voice (0).volume);
}

TEST (XmEngine, TonePortamentoDoesNotRetrigger)
{
    auto song = loadModule (oneChannel ({ noteCell (C4), noteCell (C4 + 5, 0, 3, 0x10) }, 1));
    Stepper s (*song);
    s.ticks (1);
    auto* first = s.channel (0).voice;
    // A position set by hand, so that a restarted sample would show as a change.
    first->position = 20;
    s.ticks (1);
    EXPECT_EQ (s.channel (0).voice, first);
    EXPECT_EQ (first->position, 20u);
    // At speed 1 the row has only tick 0, on which tone portamento does not slide, so the period
    // is still that of the first note.
    EXPECT_EQ (s.channel (0).period, 4608);
}

TEST (XmEngine, ANewNoteMovesToTheTwinVoice)
{
    auto song = loadModule (oneChannel ({ noteCell (C4), noteCell (C4 + 3) }, 1));
    Stepper s (*song);
    s.ticks (1);
    // A reference to the shared table, so the checks below see the state after each tick.
    auto& voices = xm::xmTables().voices;
    EXPECT_EQ (s.channel (0).voice, &voices[0]);
    voices[0].position = 12;
    s.ticks (1);
    // Voice 32 is the twin of voice 0. Using the other one lets the new note start while the old
    // one is still there to be faded out, which is why the old voice keeps its sample and position
    // but has both targets at zero.
    EXPECT_EQ (s.channel (0).voice, &voices[32]);
    EXPECT_EQ (voices[32].index, 32);
    EXPECT_EQ (voices[32].position, 0u);
    EXPECT_NE (voices[0].sample, nullptr);          // the old note runs on, fading
    EXPECT_EQ (voices[0].position, 12u);
    EXPECT_EQ (voices[0].leftTarget, 0);
    EXPECT_EQ (voices[0].rightTarget, 0);
}

TEST (XmEngine, SilentAndDelayedNotes)
{
    // An instrument beyond the count and a sample offset beyond the loop end start nothing.
    for (auto cell : { noteCell (C4, 9), noteCell (C4, 1, 9, 0x01) })
    {
        auto song = loadModule (oneChannel ({ cell }));
        Stepper s (*song);
        s.ticks (2);
        const auto* sample = s.voice (0).sample;
        // Either state counts as silent: no sample at all, or one with no length.
        EXPECT_TRUE (sample == nullptr || sample->length == 0) << (int) cell.instrument;
    }
    // ED3 starts the note on tick 3; at speed 3 it never starts.
    for (int speed : { 6, 3 })
    {
        auto song = loadModule (oneChannel ({ noteCell (C4, 1, 0x0E, 0xD3) }, speed));
        Stepper s (*song);
        // Three calls play ticks 0 to 2. The fourth is tick 3 at speed 6, but tick 0 of the next
        // row at speed 3, where the delayed note is lost.
        s.ticks (3);
        EXPECT_EQ (s.voice (0).sample, nullptr) << speed;
        s.ticks (1);
        EXPECT_EQ (s.voice (0).sample != nullptr, speed == 6) << speed;
    }
    // R80 never retriggers.
    auto song = loadModule (oneChannel ({ noteCell (C4, 1, 27, 0x80) }));
    Stepper s (*song);
    s.ticks (1);
    s.voice (0).position = 30;
    // These are the other five ticks of the same row, so no new row can touch the position.
    s.ticks (5);
    EXPECT_EQ (s.voice (0).position, 30u);
}

TEST (XmEngine, KeyOffEnvelopesAndFadeout)
{
    // Without a volume envelope key-off silences at once.
    {
        auto song = loadModule (oneChannel ({ noteCell (C4), noteCell (xm::keyOffNote, 0) }, 1));
        Stepper s (*song);
        s.ticks (2);
        EXPECT_EQ (s.voice (0).volume, 0);
    }
    // With one, the envelope holds at its sustain point until key-off, then runs to its end.
    XmBuilder b = oneChannel ({ noteCell (C4) }, 1, true, 64);
    auto& ins = b.instruments[0];
    ins.volumeEnvelope = { { 0, 64 }, { 4, 32 }, { 8, 16 } };
    ins.volumeSustain = 1;
    // Bit 0 turns the envelope on and bit 1 its sustain point, here the point at tick 4 with value
    // 32.
    ins.volumeType = 3;
    ins.fadeout = 0x100;
    b.cell (0, 10, 0) = { xm::keyOffNote, 0, 0, 0, 0 };
    auto song = loadModule (b);
    Stepper s (*song);
    s.ticks (3);
    // The third tick reads the envelope at position 2: from 64 to 32 in four ticks is 8 a tick, so
    // 64 - 2 × 8 = 48.
    EXPECT_EQ (s.channel (0).volumeEnvelope.value, 48);
    // Ten ticks in all have now played rows 0 to 9; the key-off on row 10 comes with the next one.
    s.ticks (7);
    EXPECT_EQ (s.channel (0).volumeEnvelope.value, 32);      // held
    EXPECT_EQ (s.channel (0).fadeoutVolume, 65536);
    s.ticks (1);
    // Each tick takes off twice the instrument's fadeout of 0x100, beginning with the key-off tick
    // itself, which makes eleven steps by the last check.
    EXPECT_EQ (s.channel (0).fadeoutVolume, 65536 - 0x200);
    s.ticks (10);
    EXPECT_EQ (s.channel (0).volumeEnvelope.value, 16);      // the last point's value
    EXPECT_TRUE (s.channel (0).volumeEnvelope.stopped);
    EXPECT_EQ (s.channel (0).fadeoutVolume, 65536 - 11 * 0x200);
}

TEST (XmEngine, EnvelopePositionStaysWithinItsPoints)
{
    XmBuilder b = oneChannel ({ noteCell (C4), noteCell (0, 0, 21, 6), noteCell (0, 0, 21, 250) }, 1);
    auto& ins = b.instruments[0];
    ins.volumeEnvelope = { { 0, 0 }, { 8, 64 }, { 16, 32 } };
    // Without the sustain bit nothing holds the envelope, so only the position effect on rows 1
    // and 2 decides what is read.
    ins.volumeType = 1;
    auto song = loadModule (b);
    Stepper s (*song);
    s.ticks (2);
    EXPECT_EQ (s.channel (0).volumeEnvelope.value, 48);      // set after the tick's step: 6 × 8
    s.ticks (1);
    // Position 250 lies far beyond the last point at 16: the envelope takes that point's value and
    // stops.
    EXPECT_EQ (s.channel (0).volumeEnvelope.value, 32);
    EXPECT_TRUE (s.channel (0).volumeEnvelope.stopped);
}
