/*
 * Carries out the commands of a pattern cell by changing the channel and, for some commands, the
 * song. Results go into period, volume and panning, or into the temporary periodDelta and
 * volumeDelta, and the update flags tell updateVoice() which of them to pass on. At the start of a
 * row, slides mostly just store their parameters in the channel while one-off commands act at
 * once; the tick functions then apply the slides and oscillations. The volume column runs before
 * the effect column, so the effect column has the last word on a value both of them set.
 */
#include "music/XmEngine.h"

#include <algorithm>
#include <cmath>

namespace xm
{
    namespace
    {
        int hi (uint8_t value) noexcept { return value >> 4; }
        int lo (uint8_t value) noexcept { return value & 0x0F; }

        // Size of the wave at position p, which runs from -32 to 31; the callers take the
        // direction from the sign of p. The sine gives 181 at p = 8. The ramp gives 32 at p = 4
        // and 7 at p = -1, because -8 & 255 is 248 and 255 - 248 is 7. Other waveforms are a
        // square at 255.
        int waveMagnitude (int waveform, int p) noexcept
        {
            switch (waveform)
            {
                case 0: return (int) (std::fabs (std::sin (2.0 * 3.141592 * p / 64.0)) * 256.0);
                case 1: return p >= 0 ? (8 * p) & 255 : 255 - ((8 * p) & 255);
                default: return 255;
            }
        }

        // Sets periodDelta instead of period, so the pitch swings around the note and returns to
        // it. With depth 8 at p = 8 the magnitude is 181: 1448 >> 5 is 45, and clearing the low
        // two bits gives 44. The delta is assigned, so autoVibrato(), which adds to it, has to run
        // later.
        void vibrato (XmChannel& channel) noexcept
        {
            const int p = channel.vibratoPosition;
            const int m = waveMagnitude (channel.waveControl & 3, p);
            const int d = ((m * channel.vibratoDepth) >> 5) & ~3;
            channel.periodDelta = p >= 0 ? -d : d;
            channel.flags |= updateFreq;
        }

        // Kept apart from vibrato() because the first tick of a row uses the current position
        // without moving on. Positions wrap within -32..31: 30 plus a speed of 4 is 34, which
        // becomes -30.
        void advanceVibrato (XmChannel& channel) noexcept
        {
            int p = channel.vibratoPosition + channel.vibratoSpeed;
            if (p > 31)
                p -= 64;
            channel.vibratoPosition = (int8_t) p;
        }

        // The delta is bounded so that volume plus delta does not pass 64 on the upper half of the
        // wave or fall below 0 on the lower half. Depth 4 with magnitude 181 gives 724 >> 6, or
        // 11. Unlike vibrato(), it moves its position on in the same call.
        void tremolo (XmChannel& channel) noexcept
        {
            const int waveform = (channel.waveControl >> 4) & 3;
            const int p = channel.tremoloPosition;
            const int m = waveMagnitude (waveform == 3 ? 0 : waveform, p);
            const int d = (channel.tremoloDepth * m) >> 6;
            if (p >= 0)
                channel.volumeDelta = std::min (d, 64 - channel.volume);
            else
                channel.volumeDelta = channel.volume - d < 0 ? -channel.volume : -d;
            int next = p + channel.tremoloSpeed;
            if (next > 31)
                next -= 64;
            channel.tremoloPosition = (int8_t) next;
            channel.flags |= updateVolume;
        }

        // Silences through volumeDelta, so the channel's own volume survives the off ticks.
        // Parameter 0x21 stores 3 on ticks and 2 off ticks: counts 0 to 2 sound, 3 and 4 are
        // silent, then the count returns to 0. It runs on the first tick of a row as well, so the
        // rhythm carries on across rows.
        void tremor (XmChannel& channel) noexcept
        {
            if (channel.tremorCounter >= channel.tremorOnTicks)
                channel.volumeDelta = -channel.volume;
            ++channel.tremorCounter;
            if (channel.tremorCounter >= channel.tremorOnTicks + channel.tremorOffTicks)
                channel.tremorCounter = 0;
            channel.flags |= updateVolume;
        }

        // Moves the period towards the target and stops exactly on it. With speed 8 the step is
        // 32: from 4600 to a target of 4540 it goes to 4568 and then to 4540, not 4536.
        void tonePortamento (XmChannel& channel) noexcept
        {
            const int speed = 4 * channel.tonePortaSpeed;
            if (channel.period < channel.tonePortaTarget)
                channel.period = std::min (channel.period + speed, channel.tonePortaTarget);
            else if (channel.period > channel.tonePortaTarget)
                channel.period = std::max (channel.period - speed, channel.tonePortaTarget);
            channel.flags |= updateFreq;
        }

        // A non-zero high nibble wins and the low one is ignored: 0x52 raises the volume by 5.
        void volumeSlide (XmChannel& channel, uint8_t memory) noexcept
        {
            if (hi (memory) != 0)
                channel.volume = std::min (channel.volume + hi (memory), 64);
            else
                channel.volume = std::max (channel.volume - lo (memory), 0);
            channel.flags |= updateVolume;
        }

        void slideVolumeBy (XmChannel& channel, int amount) noexcept
        {
            channel.volume = amount < 0 ? std::max (channel.volume + amount, 0) : std::min (channel.volume + amount, 64);
            channel.flags |= updateVolume;
        }

        // Finds the segment that holds the parameter and sets up the state there, so that
        // stepEnvelope() goes on from it. With points (0,64), (10,32) and (20,0), parameter 15
        // lies in the second segment: delta is -32 * 65536 / 10, five ticks of it bring the value
        // from 32 to 16, and nextPoint becomes 2.
        void setEnvelopePosition (XmChannel& channel, const XmInstrument& instrument, int parameter) noexcept
        {
            if ((instrument.volumeType & envelopeOn) == 0)
                return;
            const int count = instrument.volumePoints;
            const auto* points = instrument.volumeEnvelope;
            int i = 0;
            // A point beyond the stored ones ends the search.
            while (i + 1 < maxEnvelopePoints && i < count && parameter > points[i + 1].x)
                ++i;
            auto& envelope = channel.volumeEnvelope;
            envelope.nextPoint = i;
            // Past the last point, or with a single point, no segment is left: the last value is
            // held, and stopped ends the stepping.
            if (i >= count - 1)
            {
                envelope.value = points[std::max (count - 1, 0)].y;
                envelope.stopped = true;
                return;
            }
            envelope.stopped = false;
            envelope.tick = parameter;
            const int dx = points[i + 1].x - points[i].x;
            envelope.delta = dx != 0 ? ((points[i + 1].y - points[i].y) * 65536) / dx : 0;
            envelope.value16 = points[i].y * 65536 + (parameter - points[i].x) * envelope.delta;
            envelope.value = envelope.value16 >> 16;
            envelope.nextPoint = i + 1;
        }

        int retriggerVolume (int change, int volume) noexcept
        {
            switch (change)
            {
                case 1: return volume - 1;
                case 2: return volume - 2;
                case 3: return volume - 4;
                case 4: return volume - 8;
                case 5: return volume - 16;
                case 6: return volume * 2 / 3;
                case 7: return volume >> 1;
                case 9: return volume + 1;
                case 10: return volume + 2;
                case 11: return volume + 4;
                case 12: return volume + 8;
                case 13: return volume + 16;
                case 14: return volume * 3 / 2;
                case 15: return volume * 2;
                default: return volume;
            }
        }

        // The two kinds of period use opposite signs. updateVoice() adds the linear delta to the
        // exponent, so a positive 64 per semitone raises the pitch; an Amiga period shrinks as the
        // pitch rises, so the difference for a higher note is negative.
        int semitoneDelta (const XmSong& song, const XmChannel& channel, const XmSample& sample, int semitones) noexcept
        {
            if (song.isLinear())
                return 64 * semitones;
            return amigaPeriod (channel.realNote + semitones, sample.finetune) - amigaPeriod (channel.realNote, sample.finetune);
        }

        void extendedRowStart (EffectContext& c) noexcept
        {
            auto& ch = c.channel;
            const int y = lo (c.cell.parameter);
            switch (hi (c.cell.parameter))
            {
                case 1:
                    if (y != 0) ch.finePortaUpMemory = (uint8_t) y;
                    ch.period -= 4 * ch.finePortaUpMemory;
                    break;
                case 2:
                    if (y != 0) ch.finePortaDownMemory = (uint8_t) y;
                    ch.period += 4 * ch.finePortaDownMemory;
                    break;
                case 4: ch.waveControl = (uint8_t) ((ch.waveControl & 0xF0) | y); break;
                // The finetune is written into the sample itself, so it stays in force for later
                // notes on any channel that uses this sample.
                case 5:
                    // The shared empty sample stays as it is.
                    if (&c.sample != &emptySample())
                        c.sample.finetune = (int8_t) y;
                    break;
                // With 0 on row 4 and 2 on row 8, the count goes from 0 to 2 (back to row 4), from
                // 2 to 1 (back again), then from 1 to 0 and play goes on: rows 4 to 8 are heard
                // three times. nextOrder is left alone, which keeps the jump inside the pattern.
                case 6:
                    if (y == 0)
                        ch.patternLoopRow = c.song.row;
                    else
                    {
                        ch.patternLoopCount = ch.patternLoopCount == 0 ? y : ch.patternLoopCount - 1;
                        if (ch.patternLoopCount != 0)
                            c.song.nextRow = ch.patternLoopRow;
                    }
                    break;
                case 7: ch.waveControl = (uint8_t) ((ch.waveControl & 0x0F) | (y << 4)); break;
                case 8: ch.panning = 16 * y; ch.flags |= updatePan; break;
                case 10:
                    if (y != 0) ch.fineVolumeSlideMemory = (uint8_t) y;
                    slideVolumeBy (ch, ch.fineVolumeSlideMemory);
                    break;
                case 11:
                    if (y != 0) ch.fineVolumeSlideMemory = (uint8_t) y;
                    slideVolumeBy (ch, -ch.fineVolumeSlideMemory);
                    break;
                // A delayed note: processRow() has already applied it, so the values saved before
                // it are put back and the flags cleared. extendedTick() starts the note on tick y.
                case 13:
                    ch.flags &= (uint8_t) ~(updateFreq | updateVolume | updatePan | updateTrigger);
                    ch.volume = ch.rowVolume;
                    ch.period = ch.rowPeriod;
                    ch.panning = ch.rowPanning;
                    break;
                // Counted in ticks: at speed 6 a parameter of 2 adds 12, so advanceTick() holds
                // the row for 18 ticks.
                case 14: c.song.patternDelay = y * c.song.speed; break;
                default: break;
            }
        }

        void extendedTick (EffectContext& c) noexcept
        {
            auto& ch = c.channel;
            const int y = lo (c.cell.parameter);
            const int tick = c.song.tick;
            switch (hi (c.cell.parameter))
            {
                case 9:
                    if (y != 0 && tick % y == 0)
                        ch.flags |= updateTrigger | updateFreq | updateVolume;
                    break;
                case 12:
                    // The cut sets the volume itself to 0 and lets the voice run on, so a later
                    // volume command can make the note heard again.
                    if (tick == y)
                    {
                        ch.volume = 0;
                        ch.flags |= updateVolume;
                    }
                    break;
                case 13:
                    if (tick == y)
                    {
                        // applyInstrument() resets the volume to the sample's own, so the volume
                        // column has to be applied after it. notePeriod still holds the pitch
                        // worked out at the start of the row.
                        applyInstrument (ch, c.sample);
                        ch.period = ch.notePeriod;
                        ch.flags |= updateFreq;
                        if (c.cell.volume != 0)
                            applyVolumeColumn (c);
                        ch.flags |= updateTrigger;
                    }
                    else
                    {
                        ch.flags &= (uint8_t) ~(updateFreq | updateVolume | updatePan | updateTrigger);
                    }
                    break;
                default: break;
            }
        }
    }

    void applyVolumeColumn (EffectContext& c) noexcept
    {
        auto& ch = c.channel;
        const uint8_t v = c.cell.volume;
        const int y = lo (v);
        // 0x10 to 0x50 stand for volumes 0 to 64, so 0x30 sets 32. 0x51 to 0x5F match no case
        // below and do nothing.
        if (v >= 0x10 && v <= 0x50)
        {
            ch.volume = v - 16;
            ch.flags |= updateVolume;
            return;
        }
        switch (hi (v))
        {
            case 0x6: case 0x8: slideVolumeBy (ch, -y); break;
            case 0x7: case 0x9: slideVolumeBy (ch, y); break;
            case 0xA: ch.vibratoSpeed = (uint8_t) y; break;
            case 0xB: ch.vibratoDepth = (uint8_t) y; break;
            case 0xC: ch.panning = 16 * y; ch.flags |= updatePan; break;
            case 0xD: ch.panning -= y; ch.flags |= updatePan; break;
            case 0xE: ch.panning += y; ch.flags |= updatePan; break;
            case 0xF:
                if (y != 0)
                    ch.tonePortaSpeed = (uint8_t) (16 * y);
                ch.tonePortaTarget = ch.notePeriod;
                ch.flags &= (uint8_t) ~updateTrigger;
                break;
            default: break;
        }
    }

    // Repeats only the commands that go on during a row. The slides 0x8 and 0x9, plain volumes,
    // the vibrato speed and a set panning have done their work on the first tick.
    void volumeColumnTick (EffectContext& c) noexcept
    {
        auto& ch = c.channel;
        const uint8_t v = c.cell.volume;
        const int y = lo (v);
        switch (hi (v))
        {
            case 0x6: slideVolumeBy (ch, -y); break;
            case 0x7: slideVolumeBy (ch, y); break;
            case 0xB:
                ch.vibratoDepth = (uint8_t) y;
                vibrato (ch);
                advanceVibrato (ch);
                break;
            case 0xD: ch.panning -= y; ch.flags |= updatePan; break;
            case 0xE: ch.panning += y; ch.flags |= updatePan; break;
            case 0xF: tonePortamento (ch); break;
            default: break;
        }
    }

    void effectRowStart (EffectContext& c) noexcept
    {
        auto& ch = c.channel;
        auto& song = c.song;
        const uint8_t param = c.cell.parameter;
        const int x = hi (param), y = lo (param);
        switch (c.cell.effect)
        {
            case 1: if (param != 0) ch.portaUpMemory = param; break;
            case 2: if (param != 0) ch.portaDownMemory = param; break;
            // processRow() has left the old period in place and put the new note in notePeriod,
            // which becomes the target here. Without a trigger the running sample glides to it; a
            // row with no note keeps heading for the last one.
            case 3:
                if (param != 0) ch.tonePortaSpeed = param;
                ch.tonePortaTarget = ch.notePeriod;
                ch.flags &= (uint8_t) ~(updateFreq | updateTrigger);
                break;
            case 4:
                if (x != 0) ch.vibratoSpeed = (uint8_t) x;
                if (y != 0) ch.vibratoDepth = (uint8_t) y;
                vibrato (ch);
                break;
            case 5:
                ch.tonePortaTarget = ch.notePeriod;
                if (param != 0) ch.volumeSlideMemory = param;
                ch.flags &= (uint8_t) ~(updateFreq | updateTrigger);
                break;
            case 6:
                if (param != 0) ch.volumeSlideMemory = param;
                vibrato (ch);
                break;
            case 7:
                if (x != 0) ch.tremoloSpeed = (uint8_t) x;
                if (y != 0) ch.tremoloDepth = (uint8_t) y;
                break;
            case 8: ch.panning = param; ch.flags |= updatePan; break;
            case 9:
            {
                // The offset counts in steps of 256: parameter 0x10 starts at position 4096. At or
                // past the end of the sample no note is started.
                if (param != 0) ch.sampleOffsetMemory = param;
                const auto offset = (uint32_t) (256 * ch.sampleOffsetMemory);
                if (offset >= c.sample.loopEnd())
                {
                    ch.flags &= (uint8_t) ~updateTrigger;
                    ch.flags |= updateStop;
                }
                else
                {
                    // Waits in the voice until updateVoice() triggers the note; the copy to the
                    // twin voice there takes it along.
                    ch.voice->startOffset = offset;
                }
                break;
            }
            case 10: if (param != 0) ch.volumeSlideMemory = param; break;
            // The flag tells a pattern break in a later channel of the same row to keep this order
            // and change only the row.
            case 11:
                song.nextOrder = param < song.songLength ? param : 0;
                song.nextRow = 0;
                c.jumpedThisRow = true;
                break;
            case 12: ch.volume = param; ch.flags |= updateVolume; break;
            // The parameter is read as two decimal digits: 0x32 means row 32, not 50. Rows above
            // 63 become 0, and advanceTick() checks the rest against the pattern's real length.
            case 13:
                song.nextRow = 10 * x + y > 63 ? 0 : 10 * x + y;
                if (! c.jumpedThisRow)
                    song.nextOrder = song.order + 1;
                if (song.nextOrder >= song.songLength)
                    song.nextOrder = 0;
                break;
            case 14: extendedRowStart (c); break;
            // Below 32 the parameter is the number of ticks per row, from 32 up the beats per
            // minute.
            case 15:
                if (param < 32)
                    song.speed = param;
                else
                    setBpm (song, param);
                break;
            case 16: song.globalVolume = std::min<int> (param, 64); ch.flags |= updateVolume; break;
            case 17: if (param != 0) song.globalVolumeSlideMemory = param; break;
            case 21: setEnvelopePosition (ch, c.instrument, param); break;
            case 25:
                if (param != 0)
                {
                    ch.panningSlideMemory = param;
                    ch.flags |= updatePan;
                }
                break;
            case 27:
                if (param != 0)
                {
                    ch.retriggerVolumeChange = (uint8_t) x;
                    ch.retriggerInterval = (uint8_t) y;
                }
                break;
            case 29:
                if (param != 0)
                {
                    ch.tremorOnTicks = (uint8_t) (x + 1);
                    ch.tremorOffTicks = (uint8_t) (y + 1);
                }
                tremor (ch);
                break;
            // The nibble is used as it is, so these steps are a quarter of the fine slides in
            // extendedRowStart(), which multiply it by 4.
            case 33:
                if (x == 1)
                {
                    if (y != 0) ch.extraFineUpMemory = (uint8_t) y;
                    ch.period -= ch.extraFineUpMemory;
                }
                else if (x == 2)
                {
                    if (y != 0) ch.extraFineDownMemory = (uint8_t) y;
                    ch.period += ch.extraFineDownMemory;
                }
                break;
            default: break;
        }
    }

    // Runs on the ticks after the first, with both deltas just cleared by processTick(). The
    // volume column has run before, so an effect that sets periodDelta replaces the volume
    // column's vibrato.
    void effectTick (EffectContext& c) noexcept
    {
        auto& ch = c.channel;
        auto& song = c.song;
        const uint8_t param = c.cell.parameter;
        switch (c.cell.effect)
        {
            // Cycles through the note, the high nibble and the low nibble: 0x47 plays 0, +4 and +7
            // semitones on ticks 3, 4 and 5.
            case 0:
                if (param != 0)
                {
                    const int phase = song.tick % 3;
                    const int semitones = phase == 1 ? hi (param) : phase == 2 ? lo (param) : 0;
                    if (semitones != 0)
                        ch.periodDelta = semitoneDelta (song, ch, c.sample, semitones);
                    ch.flags |= updateFreq;
                }
                break;
            case 1:
                // The pitch rises as the period falls; the floor of 56 keeps the period above
                // zero.
                ch.period = std::max (ch.period - 4 * ch.portaUpMemory, 56);
                ch.periodDelta = 0;
                ch.flags |= updateFreq;
                break;
            case 2:
                ch.period += 4 * ch.portaDownMemory;
                ch.periodDelta = 0;
                ch.flags |= updateFreq;
                break;
            case 3:
                ch.periodDelta = 0;
                tonePortamento (ch);
                break;
            case 4:
                vibrato (ch);
                advanceVibrato (ch);
                break;
            case 5:
                ch.periodDelta = 0;
                tonePortamento (ch);
                volumeSlide (ch, ch.volumeSlideMemory);
                break;
            case 6:
                vibrato (ch);
                advanceVibrato (ch);
                volumeSlide (ch, ch.volumeSlideMemory);
                break;
            case 7: tremolo (ch); break;
            case 10: volumeSlide (ch, ch.volumeSlideMemory); break;
            case 14: extendedTick (c); break;
            case 17:
            {
                const auto memory = (uint8_t) song.globalVolumeSlideMemory;
                if (hi (memory) != 0)
                    song.globalVolume = std::min (song.globalVolume + hi (memory), 64);
                else
                    song.globalVolume = std::max (song.globalVolume - lo (memory), 0);
                break;
            }
            case 25:
            {
                const auto memory = ch.panningSlideMemory;
                if (hi (memory) != 0)
                    ch.panning = std::min (ch.panning + hi (memory), 255);
                else
                    ch.panning = std::max (ch.panning - lo (memory), 0);
                ch.flags |= updatePan;
                break;
            }
            // Volume change 14 turns 48 into 72, hence the clamp to 64. An interval of 0 is ruled
            // out before it could divide by zero.
            case 27:
                if (ch.retriggerInterval != 0 && song.tick % ch.retriggerInterval == 0)
                {
                    if (ch.retriggerVolumeChange != 0)
                    {
                        ch.volume = std::clamp (retriggerVolume (ch.retriggerVolumeChange, ch.volume), 0, 64);
                        ch.flags |= updateVolume;
                    }
                    ch.flags |= updateTrigger;
                }
                break;
            case 29: tremor (ch); break;
            default: break;
        }
    }
}
