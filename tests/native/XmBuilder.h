// Builds small XM modules in memory for the player's tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Fields stand in the order they are written. Zero means absent: the packed form leaves such a
// field out.
struct XmTestCell
{
    uint8_t note = 0, instrument = 0, volume = 0, effect = 0, parameter = 0;
};

struct XmTestSample
{
    // Held as 16-bit values even for an 8-bit sample, for which build() keeps the high byte.
    std::vector<int16_t> values;   // written delta-coded, 8- or 16-bit
    bool sixteenBit = true;
    uint32_t loopStart = 0, loopLength = 0;   // in samples
    uint8_t loopType = 0;                     // 0 none, 1 forward, 2 ping-pong
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
    // Overrides of the header fields, in bytes, for loader cases.
    int64_t lengthBytes = -1, loopStartBytes = -1, loopLengthBytes = -1;
    std::vector<uint8_t> trailingBytes;   // written after the data, e.g. the odd byte of 16-bit data
};

struct XmTestInstrument
{
    std::vector<XmTestSample> samples;
    // Changes the stored count and the header's size only. build() still writes a header and data
    // for each entry in samples, so a test can make the two disagree.
    int declaredSamples = -1;   // -1: the number of samples
    // Indexes samples from 0; left at zero, every note plays the first sample.
    uint8_t keymap[96] {};
    // Points as (tick, value). The file has room for 12 per envelope, and build() stores none
    // beyond that.
    std::vector<std::pair<uint16_t, uint16_t>> volumeEnvelope, panningEnvelope;
    uint8_t volumeSustain = 0, volumeLoopStart = 0, volumeLoopEnd = 0, volumeType = 0;
    uint8_t panningSustain = 0, panningLoopStart = 0, panningLoopEnd = 0, panningType = 0;
    uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    uint16_t fadeout = 0;
    int volumePointsOverride = -1;
};

struct XmTestPattern
{
    int rows = 64;
    std::vector<XmTestCell> cells;   // rows × channels, empty for all empty
    bool packed = true;              // use the packed form for every cell
    // Leaves out the cell data whatever cells holds; the pattern's header and row count are still
    // written.
    bool storeEmpty = false;         // packed size 0
};

class XmBuilder
{
public:
    int channels = 2;
    int speed = 6, bpm = 125;
    bool linear = true;
    int restart = 0;
    std::vector<uint8_t> orders { 0 };
    std::vector<XmTestPattern> patterns { XmTestPattern {} };
    std::vector<XmTestInstrument> instruments;
    // -1 writes the real number. Only the header field changes: the order table and the cells
    // still follow orders and channels.
    int songLengthOverride = -1, channelOverride = -1;

    // The first call sizes the grid from rows and channels, so set both before it; changing
    // channels later would shift the indexing. With 4 channels, row 2, channel 1 is cell 9. The
    // pattern must already exist.
    XmTestCell& cell (int pattern, int row, int channel)
    {
        auto& p = patterns[(size_t) pattern];
        if (p.cells.empty())
            p.cells.resize ((size_t) (p.rows * channels));
        return p.cells[(size_t) (row * channels + channel)];
    }

    // One instrument with one sample mapped to every note.
    XmTestInstrument& addInstrument (XmTestSample sample)
    {
        XmTestInstrument instrument;
        instrument.samples.push_back (std::move (sample));
        instruments.push_back (instrument);
        // The reference points into the vector, so finish with it before adding another
        // instrument, which may move them all.
        return instruments.back();
    }

    // Writes the file front to back: header and order table, then each pattern, then each
    // instrument with its sample headers and sample data. It changes no member, so one builder can
    // be adjusted and built again.
    std::vector<uint8_t> build() const
    {
        std::vector<uint8_t> out;
        auto put8 = [&] (int v) { out.push_back ((uint8_t) v); };
        // Low byte first, so 0x0104 is stored as 04 01. Negative values come out in two's
        // complement.
        auto put16 = [&] (int v) { put8 (v & 0xFF); put8 ((v >> 8) & 0xFF); };
        auto put32 = [&] (int64_t v) { put16 ((int) (v & 0xFFFF)); put16 ((int) ((v >> 16) & 0xFFFF)); };
        // Fills exactly n bytes, cutting longer text and padding shorter text with zeros, so the
        // fields after it keep their offsets.
        auto putText = [&] (const std::string& s, size_t n) { for (size_t i = 0; i < n; ++i) put8 (i < s.size() ? s[i] : 0); };

        putText ("Extended Module: ", 17);
        putText ("test", 20);
        put8 (0x1A);
        putText ("builder", 20);
        put16 (0x0104);
        // The header size counts from this field itself: 4 bytes, eight 16-bit fields and the
        // 256-byte order table make 276.
        put32 (276);
        put16 (songLengthOverride >= 0 ? songLengthOverride : (int) orders.size());
        put16 (restart);
        put16 (channelOverride >= 0 ? channelOverride : channels);
        put16 ((int) patterns.size());
        put16 ((int) instruments.size());
        put16 (linear ? 1 : 0);
        put16 (speed);
        put16 (bpm);
        for (size_t i = 0; i < 256; ++i)
            put8 (i < orders.size() ? orders[i] : 0);

        for (const auto& p : patterns)
        {
            std::vector<uint8_t> data;
            if (! p.storeEmpty)
            {
                for (int i = 0; i < p.rows * channels; ++i)
                {
                    const XmTestCell c = p.cells.empty() ? XmTestCell {} : p.cells[(size_t) i];
                    if (p.packed)
                    {
                        // The top bit marks a packed cell and the low five bits tell which fields
                        // follow. A cell with only note 49 and volume 0x40 becomes 85 31 40; an
                        // empty cell is the single byte 80.
                        uint8_t mask = 0x80;
                        if (c.note) mask |= 1;
                        if (c.instrument) mask |= 2;
                        if (c.volume) mask |= 4;
                        if (c.effect) mask |= 8;
                        if (c.parameter) mask |= 16;
                        data.push_back (mask);
                        if (c.note) data.push_back (c.note);
                        if (c.instrument) data.push_back (c.instrument);
                        if (c.volume) data.push_back (c.volume);
                        if (c.effect) data.push_back (c.effect);
                        if (c.parameter) data.push_back (c.parameter);
                    }
                    else
                    {
                        // No mask here: a reader tells the forms apart by the first byte's top
                        // bit, so the note must stay below 0x80.
                        data.insert (data.end(), { c.note, c.instrument, c.volume, c.effect, c.parameter });
                    }
                }
            }
            // Pattern header size, itself included: 4 + 1 + 2 + 2.
            put32 (9);
            put8 (0);
            put16 (p.rows);
            put16 ((int) data.size());
            out.insert (out.end(), data.begin(), data.end());
        }

        for (const auto& ins : instruments)
        {
            const int count = ins.declaredSamples >= 0 ? ins.declaredSamples : (int) ins.samples.size();
            // Without samples the header ends after the count: 4 + 22 + 1 + 2 = 29. With samples,
            // another 234 bytes follow up to the reserved field's end, making 263.
            put32 (count > 0 ? 263 : 29);
            putText ("instrument", 22);
            put8 (0);
            put16 (count);
            if (count > 0)
            {
                // Size of each sample header below: three 32-bit fields, six single bytes and a
                // 22-byte name.
                put32 (40);
                for (auto k : ins.keymap) put8 (k);
                for (const auto* env : { &ins.volumeEnvelope, &ins.panningEnvelope })
                    for (size_t i = 0; i < 12; ++i)
                    {
                        put16 (i < env->size() ? (*env)[i].first : 0);
                        put16 (i < env->size() ? (*env)[i].second : 0);
                    }
                put8 (ins.volumePointsOverride >= 0 ? ins.volumePointsOverride : (int) ins.volumeEnvelope.size());
                put8 ((int) ins.panningEnvelope.size());
                put8 (ins.volumeSustain); put8 (ins.volumeLoopStart); put8 (ins.volumeLoopEnd);
                put8 (ins.panningSustain); put8 (ins.panningLoopStart); put8 (ins.panningLoopEnd);
                put8 (ins.volumeType); put8 (ins.panningType);
                put8 (ins.vibratoType); put8 (ins.vibratoSweep); put8 (ins.vibratoDepth); put8 (ins.vibratoRate);
                put16 (ins.fadeout);
                putText ("", 22);   // reserved, to the 263-byte header
            }
            for (const auto& s : ins.samples)
            {
                // Lengths and loop points are stored in bytes: a loop start of 100 becomes 200 for
                // 16-bit data. The byte overrides are written unscaled.
                const int width = s.sixteenBit ? 2 : 1;
                put32 (s.lengthBytes >= 0 ? s.lengthBytes : (int64_t) s.values.size() * width);
                put32 (s.loopStartBytes >= 0 ? s.loopStartBytes : (int64_t) s.loopStart * width);
                put32 (s.loopLengthBytes >= 0 ? s.loopLengthBytes : (int64_t) s.loopLength * width);
                put8 (s.volume);
                put8 ((uint8_t) s.finetune);
                put8 (s.loopType | (s.sixteenBit ? 0x10 : 0));
                put8 (s.panning);
                put8 ((uint8_t) s.relativeNote);
                put8 (0);
                putText ("sample", 22);
            }
            // A second loop, because the format puts all of an instrument's sample headers before
            // the first sample's data.
            for (const auto& s : ins.samples)
            {
                // Each sample's deltas start from zero: 100, 300, 250 is stored as 100, 200, -50,
                // the last as 0xFFCE. The mask lets large steps wrap, and the reader's 16-bit sum
                // wraps back.
                int previous = 0;
                for (auto v : s.values)
                {
                    if (s.sixteenBit)
                    {
                        put16 ((v - previous) & 0xFFFF);
                    }
                    else
                    {
                        // Reduced before the difference is taken, so rounding errors cannot build
                        // up: 25600 becomes 100.
                        const int value8 = v >> 8;
                        put8 ((value8 - previous) & 0xFF);
                        previous = value8;
                        // Skips the 16-bit update below, which would put the unreduced value into
                        // previous.
                        continue;
                    }
                    previous = v;
                }
                out.insert (out.end(), s.trailingBytes.begin(), s.trailingBytes.end());
            }
        }
        return out;
    }
};
