/*
 * Turns the song's cells into the state of the mixer's voices, one tick at a time. startSong()
 * must come first: it gives the channels their voices and puts the song at its first row.
 * advanceTick() then runs processRow() on a row's first tick and processTick() on the others; both
 * walk the channels, step the envelopes, run the effects and let updateVoice() turn the flagged
 * changes into volume, panning and step. Channels and voices live in one shared set of tables, so
 * one song plays at a time, and a restart must not overlap with rendering.
 */
#include "music/XmEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace xm
{
    namespace
    {
        XmTables tables;
        const XmCell emptyCell {};
        // An order entry that names no pattern still lasts this many rows, each read as emptyCell.
        constexpr int missingPatternRows = 64;

        int patternRows (const XmSong& song, int order) noexcept
        {
            const auto* pattern = patternAt (song, order);
            return pattern != nullptr ? pattern->rowCount : missingPatternRows;
        }

        // Cells lie row after row: with 8 channels, row 3 and channel 2 are at 3 * 8 + 2 = 26.
        const XmCell& cellAt (const XmSong& song, int channel) noexcept
        {
            const auto* pattern = patternAt (song, song.order);
            if (pattern == nullptr || song.row < 0 || song.row >= pattern->rowCount)
                return emptyCell;
            return pattern->cells[(size_t) song.row * (size_t) song.channelCount + (size_t) channel];
        }

        // Moves one envelope on by a tick in 16.16 fixed point. With points (0,64) and (10,32),
        // reaching the first sets delta to -32 * 65536 / 10 and the value to 64; the next tick
        // adds delta and gives 60 after the shift; tick 10 reaches the last point and stops at 32.
        void stepEnvelope (const EnvelopePoint* points, int count, int sustain, int loopStart, int loopEnd,
                           uint8_t type, bool keyOff, EnvelopeState& envelope, uint8_t& flags, uint8_t flag) noexcept
        {
            int i = envelope.nextPoint;
            if (i < count && i < maxEnvelopePoints)
            {
                // At or past the point (ticks may repeat in a module): the point is reached.
                if (envelope.tick >= points[i].x)
                {
                    // The loop is tested before the last point, so an envelope whose loop ends on
                    // its last point goes round instead of stopping.
                    if ((type & envelopeLoop) != 0 && i == loopEnd)
                    {
                        i = loopStart;
                        envelope.tick = points[i].x;
                    }
                    if (i >= count - 1)
                    {
                        envelope.value = points[i].y;
                        envelope.stopped = true;
                        flags |= flag;
                        return;
                    }
                    // Returns without moving tick on, so the same point is met on each tick until
                    // the key is released.
                    if ((type & envelopeSustain) != 0 && i == sustain && ! keyOff)
                    {
                        envelope.value = points[i].y;
                        envelope.nextPoint = i;
                        flags |= flag;
                        return;
                    }
                    const int dx = points[i + 1].x - points[i].x;
                    envelope.delta = dx != 0 ? ((points[i + 1].y - points[i].y) * 65536) / dx : 0;
                    envelope.value16 = points[i].y * 65536;
                    envelope.nextPoint = i + 1;
                }
                else
                {
                    envelope.value16 += envelope.delta;
                }
            }
            envelope.value = envelope.value16 >> 16;
            ++envelope.tick;
            flags |= flag;
        }

        void stepEnvelopes (XmChannel& channel, const XmInstrument& instrument) noexcept
        {
            if ((instrument.volumeType & envelopeOn) != 0 && ! channel.volumeEnvelope.stopped)
                stepEnvelope (instrument.volumeEnvelope, instrument.volumePoints, instrument.volumeSustain,
                              instrument.volumeLoopStart, instrument.volumeLoopEnd, instrument.volumeType,
                              channel.keyOff, channel.volumeEnvelope, channel.flags, updateVolume);
        }

        void stepPanningEnvelope (XmChannel& channel, const XmInstrument& instrument) noexcept
        {
            if ((instrument.panningType & envelopeOn) != 0 && ! channel.panningEnvelope.stopped)
                stepEnvelope (instrument.panningEnvelope, instrument.panningPoints, instrument.panningSustain,
                              instrument.panningLoopStart, instrument.panningLoopEnd, instrument.panningType,
                              channel.keyOff, channel.panningEnvelope, channel.flags, updatePan);
        }

        // fadeoutVolume starts at 65536 in applyInstrument(); a fadeout of 512 takes it to 0 in
        // 128 ticks.
        void applyFadeout (XmChannel& channel, const XmInstrument& instrument) noexcept
        {
            channel.fadeoutVolume = std::max (0, channel.fadeoutVolume - instrument.fadeout);
            channel.flags |= updateVolume;
        }

        // Adds to whatever delta the effects have left, which is why it runs after them. The wave
        // spans -64 to 64 over 256 positions, and the sweep lets it grow from nothing: depth 8 at
        // the peak gives 512, and 5 of 20 sweep ticks make that 128, or 2 after the shift; the
        // full swing is 8.
        void autoVibrato (XmChannel& channel, const XmInstrument& instrument) noexcept
        {
            const int p = channel.autoVibratoPosition;
            int w;
            switch (instrument.vibratoType)
            {
                case 0:  w = (int) (64.0 * std::sin (2.0 * 3.141592 * p / 256.0)); break;
                case 1:  w = p < 128 ? 64 : -64; break;
                case 2:  w = (128 - ((p + 128) % 256)) >> 1; break;
                case 3:  w = (128 - ((384 - p) % 256)) >> 1; break;
                default: w = 0; break;
            }
            int a = instrument.vibratoDepth * w;
            if (instrument.vibratoSweep != 0)
                a = a * channel.autoVibratoSweep / instrument.vibratoSweep;
            a >>= 6;
            channel.periodDelta += a;
            channel.autoVibratoSweep = std::min<int> (channel.autoVibratoSweep + 1, instrument.vibratoSweep);
            channel.autoVibratoPosition += instrument.vibratoRate;
            if (channel.autoVibratoPosition > 255)
                channel.autoVibratoPosition -= 256;
            channel.flags |= updateFreq;
        }

        // Voices come in pairs maxChannels apart, and this maps either one to the other; it
        // depends on index, which startSong() sets.
        XmVoice& twinOf (XmVoice& voice) noexcept
        {
            return tables.voices[voice.index < maxChannels ? voice.index + maxChannels : voice.index - maxChannels];
        }

        void setTargets (XmVoice& voice, int finalPanning) noexcept
        {
            voice.leftTarget = voice.volume * finalPanning / 255;
            voice.rightTarget = voice.volume * (255 - finalPanning) / 255;
        }
    }

    XmTables& xmTables() noexcept
    {
        return tables;
    }

    const XmPattern* patternAt (const XmSong& song, int order) noexcept
    {
        if (order < 0 || order > 255)
            return nullptr;
        const auto number = (size_t) song.orderTable[order];
        return number < song.patterns.size() ? &song.patterns[number] : nullptr;
    }

    // Sets sample to something usable in each case: a missing instrument, a note outside the
    // keymap and an empty slot all end at emptySample(), so callers dereference it unchecked. The
    // sample is writable, which the finetune effect needs.
    XmInstrument& selectInstrument (const XmSong& song, const XmChannel& channel, XmSample*& sample) noexcept
    {
        if (channel.instrumentIndex < song.instrumentCount)
        {
            auto& instrument = const_cast<XmInstrument&> (song.instruments[channel.instrumentIndex]);
            const int slot = channel.noteIndex < 96 ? instrument.keymap[channel.noteIndex] : maxSamplesPerInstrument;
            sample = slot < maxSamplesPerInstrument ? instrument.samples[slot] : &emptySample();
            if (sample == nullptr)
                sample = &emptySample();
            return instrument;
        }
        sample = &emptySample();
        return emptyInstrument();
    }

    // At 125 beats per minute there are 2 * 125 / 5 = 50 ticks a second, so a tick lasts 44100 /
    // 50 = 882 samples. The two minimums keep the divisor and the tick length above zero.
    void setBpm (XmSong& song, int bpm) noexcept
    {
        song.bpm = bpm;
        const float f = 2.0f * (float) std::max (bpm, 1) / 5.0f;
        song.samplesPerTick = std::max (1, (int) (44100.0f / f));
    }

    // Twelve notes up halve the period: note 48 gives 13.375 * 128 = 1712. finetune moves it by
    // 128ths of the way to the neighbouring note: 64 takes half of 1712 - 1615 off and gives 1664.
    // Note 0 has no lower neighbour and uses the distance to the next note up.
    int amigaPeriod (int note, int finetune) noexcept
    {
        auto p = [] (int k) { return (int) (13.375 * std::pow (2.0, (132 - k) / 12.0)); };
        if (finetune < 0 && note != 0)
            return p (note) - (std::abs (finetune) * (p (note) - p (note - 1))) / 128;
        return p (note) - (finetune * (p (note) - p (note + 1))) / 128;
    }

    // A semitone is 64 units of period or 128 steps of finetune. Note 48 gives 4608, the period
    // that updateVoice() turns into 8363 Hz.
    int linearPeriod (int note, int finetune) noexcept
    {
        return 7680 - 64 * note - finetune / 2;
    }

    void startSong (XmSong& song) noexcept
    {
        for (int i = 0; i < voiceCount; ++i)
        {
            tables.voices[i] = XmVoice {};
            tables.voices[i].index = i;
        }
        song.globalVolume = song.initialGlobalVolume;
        song.speed = song.defaultSpeed;
        song.tick = song.row = song.order = song.patternDelay = song.samplesLeftInTick = 0;
        // -1 means that no effect has chosen the next position.
        song.nextRow = song.nextOrder = -1;
        setBpm (song, song.defaultBpm);
        for (int i = 0; i < song.channelCount && i < maxChannels; ++i)
        {
            tables.channels[i] = XmChannel {};
            tables.channels[i].voice = &tables.voices[i];
        }
    }

    // Effects write nextRow and nextOrder while a row is processed, and both take hold here when
    // the next row begins. A pattern loop sets only nextRow, so the order stays.
    void advanceTick (XmSong& song)
    {
        if (song.tick == 0)
        {
            if (song.nextOrder >= 0)
                song.order = song.nextOrder;
            if (song.nextRow >= 0)
                song.row = song.nextRow;
            song.nextOrder = song.nextRow = -1;
            // A break or loop may name a row the pattern does not have.
            if (song.row >= patternRows (song, song.order))
                song.row = 0;
            processRow (song);
            // No effect has chosen a row: go to the next one or, past the pattern's end, to row 0
            // of the next order. After the last order the song goes on at restartPosition.
            if (song.nextRow == -1)
            {
                song.nextRow = song.row + 1;
                if (song.nextRow >= patternRows (song, song.order))
                {
                    song.nextOrder = song.order + 1 >= song.songLength ? song.restartPosition : song.order + 1;
                    song.nextRow = 0;
                }
            }
        }
        else
        {
            processTick (song);
        }
        // Read after the row has run, so a speed or delay set on the row counts for that same row.
        if (++song.tick >= song.speed + song.patternDelay)
            song.tick = song.patternDelay = 0;
    }

    void processRow (XmSong& song) noexcept
    {
        bool jumpedThisRow = false;
        for (int c = 0; c < song.channelCount; ++c)
        {
            auto& channel = tables.channels[c];
            const auto& cell = cellAt (song, c);
            // With a tone slide the channel keeps its instrument and note index, so the sample
            // that is sounding stays selected; the new note only changes realNote and notePeriod.
            const bool tonePorta = cell.effect == 3 || cell.effect == 5;
            const bool hasNote = cell.note != 0 && cell.note != keyOffNote;
            if (cell.instrument != 0 && ! tonePorta)
                channel.instrumentIndex = (uint8_t) (cell.instrument - 1);
            if (hasNote && ! tonePorta)
                channel.noteIndex = (uint8_t) (cell.note - 1);

            XmSample* sample = nullptr;
            auto& instrument = selectInstrument (song, channel, sample);

            // Saved before the note changes anything; a delayed note puts them back until its tick
            // comes.
            channel.rowVolume = channel.volume;
            channel.rowPeriod = channel.period;
            channel.rowPanning = channel.panning;
            // A tremolo that ends leaves its last delta in the volume.
            if (channel.previousEffect == 7 && cell.effect != 7)
                channel.volume += channel.volumeDelta;
            channel.previousEffect = cell.effect;
            channel.volumeDelta = 0;
            channel.flags = 0;

            if (hasNote)
            {
                channel.realNote = (uint8_t) (cell.note + sample->relativeNote - 1);
                channel.notePeriod = song.isLinear() ? linearPeriod (channel.realNote, sample->finetune)
                                                     : amigaPeriod (channel.realNote, sample->finetune);
                if (! tonePorta)
                    channel.period = channel.notePeriod;
                channel.flags = updateTrigger;
            }
            channel.flags |= updateFreq | updateVolume;
            channel.periodDelta = 0;

            // An instrument number without a note resets volume and envelopes but sets no trigger,
            // so the sample plays on.
            if (cell.instrument != 0)
                applyInstrument (channel, *sample);

            EffectContext context { song, channel, cell, *sample, instrument, jumpedThisRow };
            if (cell.volume != 0)
                applyVolumeColumn (context);
            // Comes after applyInstrument(), which clears keyOff; the other way round, a key-off
            // on a row with an instrument would be lost.
            if (cell.note == keyOffNote || cell.effect == 20)
                channel.keyOff = true;

            stepEnvelopes (channel, instrument);
            // Without a volume envelope a released note falls silent at once instead of fading.
            if ((instrument.volumeType & envelopeOn) == 0 && channel.keyOff)
                channel.volumeEnvelope.value = 0;
            stepPanningEnvelope (channel, instrument);
            if (channel.keyOff)
                applyFadeout (channel, instrument);

            effectRowStart (context);
            autoVibrato (channel, instrument);
            updateVoice (channel, *sample, song);
        }
    }

    void processTick (XmSong& song) noexcept
    {
        bool jumpedThisRow = false;
        for (int c = 0; c < song.channelCount; ++c)
        {
            auto& channel = tables.channels[c];
            const auto& cell = cellAt (song, c);
            XmSample* sample = nullptr;
            auto& instrument = selectInstrument (song, channel, sample);
            channel.volumeDelta = 0;
            channel.periodDelta = 0;
            channel.flags = 0;
            stepEnvelopes (channel, instrument);
            stepPanningEnvelope (channel, instrument);
            if (channel.keyOff)
                applyFadeout (channel, instrument);
            EffectContext context { song, channel, cell, *sample, instrument, jumpedThisRow };
            volumeColumnTick (context);
            effectTick (context);
            autoVibrato (channel, instrument);
            updateVoice (channel, *sample, song);
        }
    }

    // Starts the envelopes over at neutral values: 64 is full volume, 32 is no shift of the
    // panning, and value16 is the same in 16.16 form. The trigger flag is left to the caller. Wave
    // positions restart only for control values below 4.
    void applyInstrument (XmChannel& channel, const XmSample& sample) noexcept
    {
        channel.volume = sample.volume;
        channel.panning = sample.panning;
        channel.volumeEnvelope = EnvelopeState {};
        channel.volumeEnvelope.value = 64;
        channel.volumeEnvelope.value16 = 64 * 65536;
        channel.panningEnvelope = EnvelopeState {};
        channel.panningEnvelope.value = 32;
        channel.panningEnvelope.value16 = 32 * 65536;
        channel.keyOff = false;
        channel.fadeoutVolume = 65536;
        channel.autoVibratoPosition = 0;
        channel.autoVibratoSweep = 0;
        if ((channel.waveControl & 0x0F) < 4)
            channel.vibratoPosition = 0;
        if ((channel.waveControl >> 4) < 4)
            channel.tremoloPosition = 0;
        channel.tremorCounter = 0;
        channel.flags |= updateVolume | updatePan;
    }

    void updateVoice (XmChannel& channel, XmSample& sample, const XmSong& song) noexcept
    {
        // A sum of 0 would divide by zero in the Amiga branch below; without the flag the voice
        // keeps its old step.
        if (channel.period + channel.periodDelta == 0)
            channel.flags &= (uint8_t) ~updateFreq;

        if ((channel.flags & updateTrigger) != 0)
        {
            auto* voice = channel.voice;
            if (voice->sample != nullptr)
            {
                // The old note fades out through the mixer's ramp on its own voice.
                auto& twin = twinOf (*voice);
                const int twinIndex = twin.index;
                // The copy carries panning, step and startOffset over to the new voice. index must
                // be put back, since twinOf() finds the partner by it.
                twin = *voice;
                twin.index = twinIndex;
                voice->volume = voice->leftTarget = voice->rightTarget = 0;
                channel.voice = &twin;
            }
            auto& v = *channel.voice;
            v.sample = &sample;
            if (v.startOffset >= sample.loopEnd())
                v.startOffset = 0;
            v.position = v.startOffset;
            v.fraction = 0;
            v.direction = 1;
            v.startOffset = 0;
            v.currentLeft = v.currentRight = 0;
            v.rampFramesLeft = 0;
        }

        auto& voice = *channel.voice;
        if ((channel.flags & updateVolume) != 0)
        {
            // With volume 64, envelope 64, fadeout 65536 and global volume 64, the product times
            // 255 over 2 to the 35th is 127.5, so the voice gets 127. The product does not fit in
            // 32 bits, which the float takes care of.
            const int envelope = std::clamp (channel.volumeEnvelope.value, 0, 64);
            float v = (float) (channel.volume + channel.volumeDelta);
            v = v * (float) envelope;
            v = v * (float) channel.fadeoutVolume;
            v = v * (float) song.globalVolume;
            v = v * 255.0f;
            v = v / 34359738368.0f;
            voice.volume = std::max (0, (int) v);
            setTargets (voice, voice.panning);
        }
        if ((channel.flags & updatePan) != 0)
        {
            const int p = channel.panning;
            // t shrinks from 4 in the middle to 0 at the edges, where the envelope no longer moves
            // the sound. Panning 128 with envelope 48 gives 128 + 4 * 16 = 192.
            const int t = (128 - std::abs (p - 128)) / 32;
            const int envelope = std::clamp (channel.panningEnvelope.value, 0, 64);
            voice.panning = std::clamp (p + t * (envelope - 32), 0, 255);
            setTargets (voice, voice.panning);
        }
        if ((channel.flags & updateFreq) != 0)
        {
            double frequency;
            // 768 units are an octave, and period 4608 without a delta is 8363 Hz. The delta is
            // added to the exponent, so a positive one raises the pitch here but lowers it in the
            // Amiga branch, where period 1712 gives 8362 Hz.
            if (song.isLinear())
                frequency = std::trunc (8363.0 * std::exp2 ((4608 - channel.period + channel.periodDelta) / 768.0));
            else
                frequency = (double) (14317056 / (channel.period + channel.periodDelta));
            // Far beyond any note: keeps the step within what the mixer can advance by.
            frequency = std::clamp (frequency, 100.0, 1.0e8);
            // step is 32.32 fixed point: whole samples per output frame in the high half, the
            // fraction in the low half. At an output rate of 44100, 66150 Hz gives 1 and
            // 0x80000000.
            const auto hz = (uint64_t) frequency;
            voice.step = ((hz / outputRate) << 32) | (((hz % outputRate) << 32) / outputRate);
        }
        if ((channel.flags & updateStop) != 0)
        {
            voice.position = voice.fraction = 0;
            voice.startOffset = 0;
        }
    }
}
