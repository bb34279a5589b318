/*
 * Reads an extended module through the ModuleFileOps callbacks and builds an XmSong from it.
 * loadXmSong opens the source, measures it and hands a Reader to readModule, which takes the song
 * header, then the patterns, then the instruments with their samples. The order is fixed, because
 * each stage starts at the position where the one before it stopped. Counts and indexes are
 * checked or clamped as they are read, and sample sizes are charged to one budget the size of the
 * module. A failed check travels up as false, and loadXmSong then deletes the half-built song and
 * returns null.
 */
#include "music/XmLoader.h"
#include "music/ModuleFile.h"
#include "music/XmEngine.h"
#include "music/XmMixer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace xm
{
    // One object serves all the slots that point here, so a write through one slot would show in
    // all the others.
    XmSample& emptySample() noexcept
    {
        static XmSample sample;
        return sample;
    }

    XmInstrument& emptyInstrument() noexcept
    {
        static XmInstrument instrument;
        return instrument;
    }

    namespace
    {
        constexpr char signature[] = "Extended Module: ";
        constexpr int maxRows = 256;
        constexpr int maxPatterns = 256;
        constexpr int maxInstruments = 128;

        // Builds the value from single bytes, so it needs no alignment and gives the same result
        // on any host: bytes 0x34, 0x12 give 0x1234.
        uint16_t le16 (const uint8_t* p) noexcept { return (uint16_t) (p[0] | (p[1] << 8)); }
        uint32_t le32 (const uint8_t* p) noexcept
        {
            // Each byte is widened to unsigned before its shift; a top byte of 0x80 or more
            // shifted as a plain int would land in the sign bit.
            return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
        }

        // One reading pass; every header read must deliver all its bytes.
        struct Reader
        {
            ModuleFileOps& ops;
            void* handle;
            // Size of the whole module in bytes, the starting value of the sample budget.
            int64_t fileSize;

            // A short count is a failure, so callers never use a partly filled buffer.
            bool read (void* destination, size_t count) { return ops.read (destination, count, handle) == count; }
            void seek (int64_t offset, int origin) { ops.seek (handle, offset, origin); }
            int64_t tell() { return ops.tell (handle); }

            bool readByte (uint8_t& value) { return read (&value, 1); }

            // A header skipped past the end of the module is as truncated as one cut short.
            bool skipTo (int64_t position)
            {
                // The seek's own result is not used; the position is asked for afterwards and must
                // equal the target.
                ops.seek (handle, position, 0);
                return position >= 0 && tell() == position;
            }
        };

        // Expects the position at a pattern header and leaves it after the last cell. A false
        // return may leave the pattern partly filled, which is harmless only because the whole
        // song is then dropped.
        bool readPattern (Reader& in, const XmSong& song, XmPattern& pattern)
        {
            uint8_t header[9];
            if (! in.read (header, 4) || ! in.read (header + 4, 1) || ! in.read (header + 5, 2) || ! in.read (header + 7, 2))
                return false;
            pattern.rowCount = le16 (header + 5);
            const auto packedSize = le16 (header + 7);
            if (pattern.rowCount < 1 || pattern.rowCount > maxRows)
                return false;
            // Cells lie row after row, channelCount to a row, so 64 rows of 8 channels make 512.
            // All start blank, because packed cells fill in only the fields they carry.
            pattern.cells.assign ((size_t) pattern.rowCount * (size_t) song.channelCount, XmCell {});
            // A size of zero means a blank pattern with no cell bytes after its header, so reading
            // on would eat into the next pattern.
            if (packedSize == 0)
                return true;

            for (auto& cell : pattern.cells)
            {
                uint8_t b;
                if (! in.readByte (b))
                    return false;
                // With the top bit set, the low five bits tell which fields follow, in the order
                // note, instrument, volume, effect, parameter. 0x83 is followed by a note and an
                // instrument, and 0x80 alone is an empty cell. The conditions are evaluated left
                // to right, which keeps the reads in file order.
                if ((b & 0x80) != 0)
                {
                    if (((b & 0x01) && ! in.readByte (cell.note))
                        || ((b & 0x02) && ! in.readByte (cell.instrument))
                        || ((b & 0x04) && ! in.readByte (cell.volume))
                        || ((b & 0x08) && ! in.readByte (cell.effect))
                        || ((b & 0x10) && ! in.readByte (cell.parameter)))
                        return false;
                }
                else
                {
                    // With the top bit clear, the byte is already the note, and the other four
                    // fields follow without gaps.
                    cell.note = b;
                    uint8_t rest[4];
                    if (! in.read (rest, 4))
                        return false;
                    cell.instrument = rest[0];
                    cell.volume = rest[1];
                    cell.effect = rest[2];
                    cell.parameter = rest[3];
                }
                if (cell.note == 97)
                    cell.note = keyOffNote;
                else if (cell.note > 97 && cell.note != keyOffNote)
                    cell.note = 0;   // not a note: the keymap has 96 entries
                // This limits the number to 128, not to the song's own instrumentCount, so a cell
                // may still name an instrument the song does not hold.
                if (cell.instrument > 128)
                    cell.instrument = 0;
            }
            return true;
        }

        // Keeps an envelope's counts and indexes within its 12 stored points, its values
        // within 0 to 64 and its ticks non-decreasing, so every segment ends.
        void clampEnvelope (EnvelopePoint* points, uint8_t& count, uint8_t& sustain,
                            uint8_t& loopStart, uint8_t& loopEnd, uint8_t& type)
        {
            count = std::min<uint8_t> (count, maxEnvelopePoints);
            // Covers all 12 stored points, not just the first count. Each tick is compared with
            // its already raised predecessor, so ticks 0, 10, 5, 8 become 0, 10, 10, 10.
            for (int i = 0; i < maxEnvelopePoints; ++i)
            {
                points[i].y = std::min<uint16_t> (points[i].y, 64);
                if (i > 0 && points[i].x < points[i - 1].x)
                    points[i].x = points[i - 1].x;
            }
            // A segment needs two points, so an envelope with fewer is switched off with all its
            // flags.
            if (count < 2)
                type = 0;
            // Only the flag is cleared here and for the loop below; the index keeps its bad value,
            // so code must test the flag before using the index.
            if (sustain >= count)
                type &= (uint8_t) ~envelopeSustain;
            if (loopStart >= count || loopEnd >= count || loopStart > loopEnd)
                type &= (uint8_t) ~envelopeLoop;
        }

        // Expects the position at an instrument's start and leaves it behind its last sample's
        // data. The file stores all sample headers first and then all sample data, hence the two
        // loops over the samples. sampleBudget is shared by all instruments and shrinks with each
        // sample.
        bool readInstrument (Reader& in, XmInstrument& instrument, int64_t& sampleBudget)
        {
            const auto start = in.tell();
            uint8_t field[4];
            if (! in.read (field, 4))
                return false;
            const auto headerSize = (int64_t) le32 (field);
            // The count sits 27 bytes in: 4 bytes of header size, then 23 bytes that are not used
            // here.
            if (! in.skipTo (start + 4 + 23))
                return false;
            uint8_t countBytes[2];
            if (! in.read (countBytes, 2))
                return false;
            const int count = le16 (countBytes);
            // Rejected rather than clamped: the sample arrays have a fixed size, and skipping
            // headers would lose the place of the data behind them.
            if (count > maxSamplesPerInstrument)
                return false;

            instrument.sampleCount = count;
            // Slots past the stored count keep this placeholder, so no slot is null.
            for (auto*& slot : instrument.samples)
                slot = &emptySample();
            // Without samples, the keymap and envelopes are not read; the header size alone leads
            // to the next instrument.
            if (count == 0)
                return in.skipTo (start + headerSize);

            uint8_t points[96];
            uint8_t tail[16];
            // The four bytes read into field only move the position on. The 48 bytes after the
            // keymap are 12 points of 4 bytes, a 16-bit tick and then a 16-bit value.
            if (! in.read (field, 4) || ! in.read (instrument.keymap, 96) || ! in.read (points, 48))
                return false;
            for (int i = 0; i < maxEnvelopePoints; ++i)
                instrument.volumeEnvelope[i] = { le16 (points + 4 * i), le16 (points + 4 * i + 2) };
            if (! in.read (points, 48))
                return false;
            for (int i = 0; i < maxEnvelopePoints; ++i)
                instrument.panningEnvelope[i] = { le16 (points + 4 * i), le16 (points + 4 * i + 2) };
            if (! in.read (tail, 16))
                return false;
            instrument.volumePoints = tail[0];
            instrument.panningPoints = tail[1];
            instrument.volumeSustain = tail[2];
            instrument.volumeLoopStart = tail[3];
            instrument.volumeLoopEnd = tail[4];
            instrument.panningSustain = tail[5];
            instrument.panningLoopStart = tail[6];
            instrument.panningLoopEnd = tail[7];
            instrument.volumeType = tail[8];
            instrument.panningType = tail[9];
            instrument.vibratoType = tail[10];
            instrument.vibratoSweep = tail[11];
            instrument.vibratoDepth = tail[12];
            instrument.vibratoRate = tail[13];
            // The rate is kept doubled, so a stored 0x0400 becomes 0x0800.
            instrument.fadeout = (uint16_t) (le16 (tail + 14) * 2);
            clampEnvelope (instrument.volumeEnvelope, instrument.volumePoints, instrument.volumeSustain,
                           instrument.volumeLoopStart, instrument.volumeLoopEnd, instrument.volumeType);
            clampEnvelope (instrument.panningEnvelope, instrument.panningPoints, instrument.panningSustain,
                           instrument.panningLoopStart, instrument.panningLoopEnd, instrument.panningType);
            // The fields read so far end 241 bytes into the instrument. The stored header size,
            // not that count, decides where the sample headers begin, so extra header bytes are
            // passed over.
            if (! in.skipTo (start + headerSize))
                return false;

            // The data's length in the file, in bytes: an odd byte after 16-bit data is
            // dropped from the sample but still skipped, or every later sample and the
            // next instrument would be read one byte off.
            uint32_t storedBytes[maxSamplesPerInstrument] {};
            for (int s = 0; s < count; ++s)
            {
                uint8_t header[17];
                if (! in.read (header, 17))
                    return false;
                auto* sample = new (std::nothrow) XmSample();
                if (sample == nullptr)
                    return false;
                // ownedSamples holds the ownership and samples a plain pointer to the same object.
                // Handing it over at once means a later failure frees it with the instrument.
                instrument.ownedSamples[s].reset (sample);
                instrument.samples[s] = sample;

                uint32_t length = le32 (header);
                uint32_t loopStart = le32 (header + 4);
                uint32_t loopLength = le32 (header + 8);
                sample->volume = header[12];
                sample->finetune = (int8_t) header[13];
                sample->loopMode = loopNone;
                sample->bits = 8;
                const auto type = header[14];
                if (type & 1) sample->loopMode = loopForward;
                // Tested after the forward bit, so a type with both bits set plays as ping-pong.
                if (type & 2) sample->loopMode = loopPingPong;
                if (type & 0x10) sample->bits = 16;
                sample->panning = header[15];
                sample->relativeNote = (int8_t) header[16];
                if (! in.skipTo (in.tell() + 23))
                    return false;

                // Every sample's data must fit in the module: a length beyond it is a
                // corrupt header, not a truncated file.
                sampleBudget -= (int64_t) length;
                // The budget also bounds what the samples may allocate. In a module of 1000 bytes,
                // samples of 600 and 500 bytes leave 400 and then -100, and the load fails.
                if (sampleBudget < 0)
                    return false;
                storedBytes[s] = length;

                // The header counts bytes, while the fields of XmSample count samples: 1001 bytes
                // of 16-bit data make 500 samples. storedBytes was saved before this step and
                // keeps the 1001.
                if (sample->bits == 16)
                {
                    length /= 2;
                    loopStart /= 2;
                    loopLength /= 2;
                }
                if (sample->loopMode == loopNone)
                {
                    loopStart = 0;
                    loopLength = length;
                }
                // A loop reaching beyond the data ends where the data does.
                if (loopStart >= length)
                    loopLength = 0;
                else
                    loopLength = (uint32_t) std::min<uint64_t> (loopLength, (uint64_t) length - loopStart);
                // In a sample of 1000, a loop at 800 with length 400 was cut to 200 and stays. One
                // starting at 1000 was cut to 0, and the sample then plays unlooped over its full
                // length.
                if (loopLength == 0)
                {
                    loopStart = 0;
                    loopLength = length;
                    sample->loopMode = loopNone;
                }
                sample->length = length;
                sample->loopStart = loopStart;
                sample->loopLength = loopLength;
                if (length > 0)
                {
                    // The eight extra entries, zeroed like the rest, leave room for the write at
                    // data[end] below, where end can equal the length.
                    sample->data.reset (new (std::nothrow) int16_t[(size_t) length + 8] ());
                    if (sample->data == nullptr)
                        return false;
                }
            }

            // Data blocks follow in header order, so each pass must consume exactly
            // storedBytes[s], even for a sample that ends up empty.
            for (int s = 0; s < count; ++s)
            {
                auto& sample = *instrument.samples[s];
                if (sample.length == 0)
                {
                    in.seek (storedBytes[s], 1);   // a lone byte of 16-bit data
                    continue;
                }
                auto* data = sample.data.get();
                // Missing data at the end of a truncated module stays zero.
                std::vector<uint8_t> bytes (storedBytes[s], 0);
                // The count is deliberately not checked. The stored values are differences, so
                // bytes that never arrive act as zero steps and the wave holds its last level.
                in.ops.read (bytes.data(), bytes.size(), in.handle);
                if (sample.bits == 8)
                {
                    // The byte goes into the upper half, so the running sum below wraps just as an
                    // 8-bit sum would: 0x7F00 plus 0x0200 gives 0x8100, a negative sample.
                    for (uint32_t i = 0; i < sample.length; ++i)
                        data[i] = (int16_t) (uint16_t) (bytes[i] << 8);
                }
                else
                {
                    for (uint32_t i = 0; i < sample.length; ++i)
                        data[i] = (int16_t) le16 (bytes.data() + 2 * i);
                }
                // From here the data is 16-bit whatever the file held, so this must come after the
                // branch that reads the stored width.
                sample.bits = 16;
                uint16_t sum = 0;
                for (uint32_t i = 0; i < sample.length; ++i)
                {
                    // Turns differences into levels: 5, 3, -2 become 5, 8, 6. The unsigned sum
                    // wraps at 65536, which the format relies on.
                    sum = (uint16_t) (sum + (uint16_t) data[i]);
                    data[i] = (int16_t) sum;
                }
                // The entry just past the loop gets the sample that comes next in play order: the
                // last one again when ping-pong turns round, the loop's first when a forward loop
                // wraps. It must wait until decoding is done, since it may overwrite real data
                // behind the loop, and come before the mix pairs are made.
                const auto end = sample.loopEnd();
                if (sample.loopMode == loopPingPong)
                    data[end] = data[end - 1];
                else if (sample.loopMode == loopForward)
                    data[end] = data[sample.loopStart];
                // Only where the mixer reads them; without them it takes the 16-bit path.
                if (mixerReadsFloatPairs)
                    sample.makeMixPairs();
            }
            return true;
        }

        bool readModule (Reader& in, XmSong& song)
        {
            // loadXmSong left the position at the end when it measured the size.
            in.seek (0, 0);
            char magic[17];
            // Compares 17 characters; the array's terminating zero is not part of the file.
            if (! in.read (magic, 17) || std::memcmp (magic, signature, 17) != 0)
                return false;
            song.tickHandler = advanceTick;
            song.initialGlobalVolume = 64;

            in.seek (60, 0);
            uint8_t header[276];
            if (! in.read (header, 4) || ! in.read (header + 4, 6) || ! in.read (header + 10, 2) || ! in.read (header + 12, 264))
                return false;
            // Counted from byte 60, where this field itself lies, so the patterns start at 60 plus
            // this size.
            const auto headerSize = (int64_t) le32 (header);
            // Stored values of 0x8000 and up turn negative in these casts, which the checks below
            // for values under zero catch.
            song.songLength = (int16_t) le16 (header + 4);
            song.restartPosition = (int16_t) le16 (header + 6);
            song.channelCount = (int16_t) le16 (header + 8);
            const int storedPatterns = le16 (header + 10);
            song.instrumentCount = (int16_t) le16 (header + 12);
            song.flags = le16 (header + 14);
            song.defaultSpeed = (int16_t) le16 (header + 16);
            song.defaultBpm = (int16_t) le16 (header + 18);
            std::memcpy (song.orderTable, header + 20, 256);

            if (song.songLength < 0 || song.songLength > 256
                || song.channelCount < 1 || song.channelCount > maxChannels
                || storedPatterns > maxPatterns
                || song.instrumentCount < 0 || song.instrumentCount > maxInstruments
                || song.defaultSpeed < 0 || song.defaultBpm < 0)
                return false;
            // A bad restart position does not fail the load; it falls back to the top. An empty
            // song also ends up with 0.
            if (song.restartPosition < 0 || song.restartPosition >= song.songLength)
                song.restartPosition = 0;
            if (! in.skipTo (60 + headerSize))
                return false;

            // One more than the highest pattern named in the played part of the order table:
            // orders 0, 3, 1 give 4. Entries past songLength do not count.
            song.patternsUsed = 0;
            for (int i = 0; i < song.songLength; ++i)
                song.patternsUsed = std::max (song.patternsUsed, song.orderTable[i] + 1);
            // Stored patterns that no order names must still be read, because the instruments lie
            // behind them.
            song.patterns.resize ((size_t) std::max (song.patternsUsed, storedPatterns));

            for (int p = 0; p < storedPatterns; ++p)
                if (! readPattern (in, song, song.patterns[(size_t) p]))
                    return false;
            // Orders may name patterns the file does not store. With 4 used and 2 stored, patterns
            // 2 and 3 become blank ones of 64 rows, so each order finds a pattern to play.
            for (size_t p = (size_t) storedPatterns; p < song.patterns.size(); ++p)
            {
                song.patterns[p].rowCount = 64;
                song.patterns[p].cells.assign (64 * (size_t) song.channelCount, XmCell {});
            }

            song.instruments.resize ((size_t) song.instrumentCount);
            int64_t sampleBudget = in.fileSize;
            for (auto& instrument : song.instruments)
                if (! readInstrument (in, instrument, sampleBudget))
                    return false;
            return true;
        }
    }

    // Gives the caller ownership of a fully loaded song, to be released with deleteXmSong, or null
    // when the callbacks are incomplete, the source does not open or the module is rejected.
    XmSong* loadXmSong()
    {
        auto& ops = moduleFileOps();
        if (! ops.isComplete())
            return nullptr;
        auto* song = new (std::nothrow) XmSong();
        if (song == nullptr)
            return nullptr;
        auto* handle = ops.open ("");
        if (handle == nullptr)
        {
            delete song;
            return nullptr;
        }
        // Going to the end and asking for the position yields the size that Reader carries.
        ops.seek (handle, 0, 2);
        Reader in { ops, handle, ops.tell (handle) };
        const bool loaded = readModule (in, *song);
        // Closed before the result is looked at, so a rejected module releases its handle too.
        ops.close (handle);
        if (! loaded)
        {
            deleteXmSong (song);
            return nullptr;
        }
        return song;
    }

    // Null is accepted, as delete ignores it. The samples go with the song, while voices in
    // xmTables() hold plain pointers to samples, so none may be mixed from this song afterwards.
    void deleteXmSong (XmSong* song) noexcept
    {
        delete song;
    }
}
