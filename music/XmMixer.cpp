#include "music/XmMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <emmintrin.h>

#ifdef KX_MIXER_AVX2
#include <immintrin.h>
#endif

namespace xm
{
    namespace
    {

        constexpr float fractionScale = 1.0f / 2147483648.0f;   // a fraction shifted right by 1, to [0, 1)

        // The two neighbouring samples at a position's whole part in one 32-bit load, as
        // the low lane of a vector: the first sample in the low half, the next in the high.
        __m128i samplePair (const int16_t* data, uint64_t pos) noexcept
        {
            int32_t pair;
            std::memcpy (&pair, data + (uint32_t) (pos >> 32), sizeof (pair));
            return _mm_cvtsi32_si128 (pair);
        }

#ifdef KX_MIXER_AVX2
        // Eight frames at a time with AVX2 where the processor has it (checked at run time,
        // the build itself targets plain x86-64): the same operations per frame, in the
        // same order, as the SSE2 loop below, so the output is the same to the bit.
        const bool avx2Available = []
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") != 0;
        }();

        // Two frames' (sample, next minus sample) pairs in one vector.
        __attribute__ ((target ("avx2"))) __m128 mixPairsOf (const float* pairs, uint64_t first, uint64_t second) noexcept
        {
            const __m128 low = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (pairs + 2 * (first >> 32))));
            return _mm_loadh_pi (low, reinterpret_cast<const __m64*> (pairs + 2 * (second >> 32)));
        }

        template <bool backward>
        __attribute__ ((target ("avx2"))) uint64_t renderSteadyAvx2 (const float* pairs, uint64_t pos, uint64_t step, float* out,
                                                                     int count, float left, float right) noexcept
        {
            const auto move = [] (uint64_t p, uint64_t by) { return backward ? p - by : p + by; };
            // The eight frames sit in the lanes in the order 0 1 4 5 | 2 3 6 7: interleaving
            // left and right within each 128-bit half then gives frames 0-3 and 4-7 as they
            // lie in the mix buffer. (Scalar loads beat the gather instruction here.)
            const auto fraction = [&] (uint64_t k) { return (int) (uint32_t) move (pos, k * step); };
            __m256i fractions = _mm256_set_epi32 (fraction (7), fraction (6), fraction (3), fraction (2),
                                                  fraction (5), fraction (4), fraction (1), fraction (0));
            const __m256i fractionStep = _mm256_set1_epi32 ((int) (uint32_t) (8 * step));
            const __m256 scale = _mm256_set1_ps (fractionScale);
            const __m256 gainL = _mm256_set1_ps (left), gainR = _mm256_set1_ps (right);
            for (int i = 0; i + 8 <= count; i += 8)
            {
                const auto at = [&] (uint64_t k) { return move (pos, k * step); };
                // Frames 0 1 | 2 3 and 4 5 | 6 7, each as (sample, difference) pairs; the
                // even floats are the samples, the odd ones the differences.
                const __m256 early = _mm256_insertf128_ps (_mm256_castps128_ps256 (mixPairsOf (pairs, pos, at (1))), mixPairsOf (pairs, at (2), at (3)), 1);
                const __m256 late = _mm256_insertf128_ps (_mm256_castps128_ps256 (mixPairsOf (pairs, at (4), at (5))), mixPairsOf (pairs, at (6), at (7)), 1);
                const __m256 s0 = _mm256_shuffle_ps (early, late, _MM_SHUFFLE (2, 0, 2, 0));
                const __m256 difference = _mm256_shuffle_ps (early, late, _MM_SHUFFLE (3, 1, 3, 1));
                const __m256 f = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_srli_epi32 (fractions, 1)), scale);
                const __m256 v = _mm256_add_ps (s0, _mm256_mul_ps (difference, f));
                const __m256 l = _mm256_mul_ps (v, gainL), r = _mm256_mul_ps (v, gainR);
                float* o = out + 2 * i;
                _mm256_storeu_ps (o, _mm256_add_ps (_mm256_loadu_ps (o), _mm256_unpacklo_ps (l, r)));
                _mm256_storeu_ps (o + 8, _mm256_add_ps (_mm256_loadu_ps (o + 8), _mm256_unpackhi_ps (l, r)));
                fractions = backward ? _mm256_sub_epi32 (fractions, fractionStep) : _mm256_add_epi32 (fractions, fractionStep);
                pos = move (pos, 8 * step);
            }
            return pos;
        }
#endif

        // Renders count frames one at a time, the ramp (if any) moving the gains each
        // frame; returns the position after them.
        template <bool backward, bool ramp>
        uint64_t renderFrames (const int16_t* data, uint64_t pos, uint64_t step, float* out, int count,
                               float& gainLeft, float& gainRight, float rampLeft, float rampRight) noexcept
        {
            float left = gainLeft, right = gainRight;
            for (int i = 0; i < count; ++i)
            {
                const auto whole = (uint32_t) (pos >> 32);
                const float s0 = data[whole];
                const float s1 = data[whole + 1];
                const float f = (float) ((uint32_t) pos >> 1) * fractionScale;
                const float s = s0 + (s1 - s0) * f;
                out[2 * i] += s * left;
                out[2 * i + 1] += s * right;
                if (ramp)
                {
                    left += rampLeft;
                    right += rampRight;
                }
                pos = backward ? pos - step : pos + step;
            }
            gainLeft = left;
            gainRight = right;
            return pos;
        }

        // Interpolates four frames from their (first, next) sample pairs and 32-bit position
        // fractions, and adds them, at their gains, to the four stereo frames at out.
        inline void mixFourFrames (__m128i pairs, __m128i fractions, __m128 gainL, __m128 gainR, float* out) noexcept
        {
            const __m128 scale = _mm_set1_ps (fractionScale);
            // Multiply-add of the 16-bit halves: the first sample alone, and the next minus
            // the first (exact as an integer, so the same as the difference of the floats).
            const __m128i firstOnly = _mm_set1_epi32 (1), nextMinusFirst = _mm_set1_epi32 (0x0001FFFF);
            const __m128 s0 = _mm_cvtepi32_ps (_mm_madd_epi16 (pairs, firstOnly));
            const __m128 difference = _mm_cvtepi32_ps (_mm_madd_epi16 (pairs, nextMinusFirst));
            const __m128 f = _mm_mul_ps (_mm_cvtepi32_ps (_mm_srli_epi32 (fractions, 1)), scale);
            const __m128 v = _mm_add_ps (s0, _mm_mul_ps (difference, f));
            const __m128 l = _mm_mul_ps (v, gainL), r = _mm_mul_ps (v, gainR);
            _mm_storeu_ps (out, _mm_add_ps (_mm_loadu_ps (out), _mm_unpacklo_ps (l, r)));
            _mm_storeu_ps (out + 4, _mm_add_ps (_mm_loadu_ps (out + 4), _mm_unpackhi_ps (l, r)));
        }

        // Four frames at a time (count a multiple of 4) at fixed gains; per frame the same
        // float operations in the same order as renderFrames.
        template <bool backward>
        uint64_t renderSteadySse2 (const int16_t* data, uint64_t pos, uint64_t step, float* out,
                                   int count, float left, float right) noexcept
        {
            const __m128 gainL = _mm_set1_ps (left), gainR = _mm_set1_ps (right);
            const uint64_t step2 = 2 * step, step3 = 3 * step, step4 = 4 * step;
            const auto move = [] (uint64_t p, uint64_t by) { return backward ? p - by : p + by; };
            // The four positions' fractions run in the vector: the low 32 bits of a
            // 32.32 sum are the sum of the low 32 bits.
            __m128i fractions = _mm_set_epi32 ((int) (uint32_t) move (pos, step3), (int) (uint32_t) move (pos, step2),
                                               (int) (uint32_t) move (pos, step), (int) (uint32_t) pos);
            const __m128i fractionStep = _mm_set1_epi32 ((int) (uint32_t) step4);
            for (int i = 0; i + 4 <= count; i += 4)
            {
                const __m128i pairs = _mm_unpacklo_epi64 (
                    _mm_unpacklo_epi32 (samplePair (data, pos), samplePair (data, move (pos, step))),
                    _mm_unpacklo_epi32 (samplePair (data, move (pos, step2)), samplePair (data, move (pos, step3))));
                mixFourFrames (pairs, fractions, gainL, gainR, out + 2 * i);
                fractions = backward ? _mm_sub_epi32 (fractions, fractionStep) : _mm_add_epi32 (fractions, fractionStep);
                pos = move (pos, step4);
            }
            return pos;
        }

        // Renders count frames under a volume ramp, four at a time where it can. Each
        // frame's gain is the previous one plus the step, added one after the other as in
        // renderFrames; only the mixing itself runs in the vector.
        template <bool backward>
        uint64_t renderRamp (const int16_t* data, uint64_t pos, uint64_t step, float* out, int count,
                             float& gainLeft, float& gainRight, float rampLeft, float rampRight) noexcept
        {
            const auto move = [] (uint64_t p, uint64_t by) { return backward ? p - by : p + by; };
            float left = gainLeft, right = gainRight;
            int i = 0;
            for (; i + 4 <= count; i += 4)
            {
                const float left1 = left + rampLeft, left2 = left1 + rampLeft, left3 = left2 + rampLeft;
                const float right1 = right + rampRight, right2 = right1 + rampRight, right3 = right2 + rampRight;
                const __m128 gainL = _mm_set_ps (left3, left2, left1, left), gainR = _mm_set_ps (right3, right2, right1, right);
                left = left3 + rampLeft;
                right = right3 + rampRight;
                const uint64_t p1 = move (pos, step), p2 = move (p1, step), p3 = move (p2, step);
                const __m128i pairs = _mm_unpacklo_epi64 (_mm_unpacklo_epi32 (samplePair (data, pos), samplePair (data, p1)),
                                                          _mm_unpacklo_epi32 (samplePair (data, p2), samplePair (data, p3)));
                const __m128i fractions = _mm_set_epi32 ((int) (uint32_t) p3, (int) (uint32_t) p2, (int) (uint32_t) p1, (int) (uint32_t) pos);
                mixFourFrames (pairs, fractions, gainL, gainR, out + 2 * i);
                pos = move (p3, step);
            }
            pos = renderFrames<backward, true> (data, pos, step, out + 2 * i, count - i, left, right, rampLeft, rampRight);
            gainLeft = left;
            gainRight = right;
            return pos;
        }

        // Renders count frames at fixed gains, in vectors wherever it can.
        template <bool backward>
        uint64_t renderSteady (const XmSample& sample, uint64_t pos, uint64_t step, float* out, int count,
                               float left, float right) noexcept
        {
            const int16_t* data = sample.data.get();
            int done = 0;
#ifdef KX_MIXER_AVX2
            if (avx2Available && sample.mixPairs != nullptr)
            {
                done = count / 8 * 8;
                pos = renderSteadyAvx2<backward> (sample.mixPairs.get(), pos, step, out, done, left, right);
            }
#endif
            const int fours = (count - done) / 4 * 4;
            pos = renderSteadySse2<backward> (data, pos, step, out + 2 * done, fours, left, right);
            done += fours;
            return renderFrames<backward, false> (data, pos, step, out + 2 * done, count - done, left, right, 0, 0);
        }

        // The per-frame gain step of a ramp from an 8.8 volume to a target. Most chunks of
        // a steady voice are already at their target: 0 then, without the two divisions.
        float rampStep (int target, int current) noexcept
        {
            const int change = target - current / 256;
            return change == 0 ? 0.0f : (float) change / 255.0f / (float) rampLength;
        }

        void stopVoice (XmVoice& voice) noexcept
        {
            voice.sample = nullptr;
            voice.position = 0;
            voice.fraction = 0;
        }

        bool isBelow (uint64_t pos, uint64_t limit) noexcept
        {
            // A backward run may step below 0; positions never come near 2^63.
            return (int64_t) (pos - limit) < 0;
        }

        // A voice that has faded out to silence on a forward loop only moves on; most of a
        // busy song's voices are such tails. Chunk by chunk its position would wrap at the
        // loop end each time, which lands on the same place as one modulo over the whole
        // run. Its ramp state becomes what each chunk's ramp check would leave (no ramp).
        bool skipSilentLoop (XmVoice& voice, const XmSample& sample, int frames) noexcept
        {
            const bool rampWouldRestart = voice.rampFramesLeft <= 0 || voice.lastLeftTarget != 0 || voice.lastRightTarget != 0;
            const bool silent = voice.leftTarget == 0 && voice.rightTarget == 0
                                && voice.currentLeft / 256 == 0 && voice.currentRight / 256 == 0 && rampWouldRestart;
            const uint64_t loopStart = (uint64_t) sample.loopStart << 32;
            const uint64_t loopEnd = (uint64_t) sample.loopEnd() << 32;
            const uint64_t pos = ((uint64_t) voice.position << 32) | voice.fraction;
            if (! silent || sample.loopMode != loopForward || voice.direction == 2 || voice.step == 0
                || loopEnd <= loopStart || pos < loopStart || pos >= loopEnd)
                return false;
            const uint64_t moved = pos - loopStart + voice.step * (uint64_t) frames;
            const uint64_t newPos = loopStart + moved % (loopEnd - loopStart);
            voice.position = (uint32_t) (newPos >> 32);
            voice.fraction = (uint32_t) newPos;
            voice.lastLeftTarget = voice.lastRightTarget = 0;
            voice.leftRampStep = voice.rightRampStep = 0;
            voice.rampFramesLeft = 0;
            return true;
        }

        void mixVoice (XmVoice& voice, float* out, int frames) noexcept
        {
            const auto& sample = *voice.sample;
            if (sample.data == nullptr || sample.length == 0)
            {
                stopVoice (voice);
                return;
            }
            if (skipSilentLoop (voice, sample, frames))
                return;
            const int16_t* data = sample.data.get();
            const uint64_t loopStart = (uint64_t) sample.loopStart << 32;
            const uint64_t loopEnd = (uint64_t) sample.loopEnd() << 32;
            const uint64_t loopLength = loopEnd - loopStart;
            const uint64_t length = (uint64_t) sample.length << 32;
            uint64_t pos = ((uint64_t) voice.position << 32) | voice.fraction;
            const uint64_t step = voice.step;

            while (frames > 0)
            {
                const bool backward = voice.direction == 2;
                uint64_t distance;
                if (! backward)
                {
                    const uint64_t boundary = pos >= loopEnd ? length : loopEnd;
                    distance = boundary > pos ? boundary - pos : 0;
                }
                else
                {
                    // Moving backward the loop start itself still plays.
                    distance = isBelow (pos, loopStart) ? 0 : pos - loopStart + 1;
                }
                int count = frames;
                bool atBoundary = false;
                if ((distance >> 32) < ((uint64_t) 1 << 24))
                {
                    const uint64_t s = step != 0 ? step : 0x017C6F8C;
                    // The division only where the boundary falls within the frames to do
                    // (rounded-up frames to it <= count exactly when distance <= count * s).
                    const bool withinReach = distance <= (uint64_t) count * s;
                    const uint64_t toBoundary = withinReach ? distance / s + (distance % s != 0 ? 1 : 0) : 0;
                    if (withinReach && toBoundary <= (uint64_t) count)
                    {
                        count = (int) toBoundary;
                        atBoundary = true;
                    }
                }

                if (voice.rampFramesLeft <= 0 || voice.leftTarget != voice.lastLeftTarget
                    || voice.rightTarget != voice.lastRightTarget)
                {
                    voice.lastLeftTarget = voice.leftTarget;
                    voice.lastRightTarget = voice.rightTarget;
                    voice.leftRampStep = rampStep (voice.leftTarget, voice.currentLeft);
                    voice.rightRampStep = rampStep (voice.rightTarget, voice.currentRight);
                    voice.rampFramesLeft = voice.leftRampStep != 0 || voice.rightRampStep != 0 ? rampLength : 0;
                }
                const bool ramping = voice.rampFramesLeft > 0;
                if (ramping && voice.rampFramesLeft < count)
                {
                    count = voice.rampFramesLeft;
                    atBoundary = false;
                }

                if (ramping)
                {
                    float left = (float) voice.currentLeft / 256.0f / 255.0f;
                    float right = (float) voice.currentRight / 256.0f / 255.0f;
                    pos = backward ? renderRamp<true> (data, pos, step, out, count, left, right, voice.leftRampStep, voice.rightRampStep)
                                   : renderRamp<false> (data, pos, step, out, count, left, right, voice.leftRampStep, voice.rightRampStep);
                    voice.currentLeft = (int) std::lround (left * 255.0f * 256.0f);
                    voice.currentRight = (int) std::lround (right * 255.0f * 256.0f);
                    voice.rampFramesLeft -= count;
                    if (voice.rampFramesLeft == 0)
                    {
                        voice.leftRampStep = voice.rightRampStep = 0;
                        voice.currentLeft = voice.leftTarget * 256;
                        voice.currentRight = voice.rightTarget * 256;
                    }
                }
                else if (voice.leftTarget == 0 && voice.rightTarget == 0)
                {
                    // Silent (a note fading out has reached 0): it only moves on.
                    pos = backward ? pos - step * (uint64_t) count : pos + step * (uint64_t) count;
                }
                else
                {
                    const float left = (float) voice.leftTarget / 255.0f;
                    const float right = (float) voice.rightTarget / 255.0f;
                    pos = backward ? renderSteady<true> (sample, pos, step, out, count, left, right)
                                   : renderSteady<false> (sample, pos, step, out, count, left, right);
                }
                out += 2 * count;
                frames -= count;

                if (atBoundary)
                {
                    if (sample.loopMode == loopForward)
                    {
                        if (pos >= loopEnd)
                            pos = loopStart + (pos - loopEnd) % loopLength;
                    }
                    else if (sample.loopMode == loopPingPong)
                    {
                        // Reflect about the end passed, and again about the other end
                        // while still outside; more than a round trip counts once.
                        for (;;)
                        {
                            if (voice.direction != 2)
                            {
                                if (pos < loopEnd)
                                    break;
                                const uint64_t over = (pos - loopEnd) % (2 * loopLength);
                                pos = loopEnd - 1 - over;
                                voice.direction = 2;
                            }
                            else
                            {
                                if (! isBelow (pos, loopStart))
                                    break;
                                const uint64_t under = (loopStart - 1 - pos) % (2 * loopLength);
                                pos = loopStart + under;
                                voice.direction = 1;
                            }
                        }
                    }
                    else
                    {
                        stopVoice (voice);
                        return;
                    }
                }
            }
            voice.position = (uint32_t) (pos >> 32);
            voice.fraction = (uint32_t) pos;
        }
    }

    void mixVoices (XmVoice* voices, int count, float* mix, int frames) noexcept
    {
        for (int v = 0; v < count; ++v)
            if (voices[v].sample != nullptr)
                mixVoice (voices[v], mix, frames);
    }

    bool XmOutput::allocate()
    {
        release();
        samples = new (std::nothrow) int16_t[(size_t) bufferLength * 2] ();
        static_assert (__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16, "the mix buffer is 16-byte aligned");
        mix = new (std::nothrow) float[(size_t) bufferLength * 2] ();
        if (! isAllocated())
        {
            release();
            return false;
        }
        return true;
    }

    void XmOutput::release() noexcept
    {
        delete[] samples;
        samples = nullptr;
        delete[] mix;
        mix = nullptr;
    }

    void XmOutput::fillBlock() noexcept
    {
        float* block = mix + (size_t) fillIndex * blockLength * 2;
        std::memset (block, 0, sizeof (float) * blockLength * 2);
        auto& tables = xmTables();
        int done = 0;
        while (done < blockLength)
        {
            if (song->samplesLeftInTick == 0)
            {
                song->tickHandler (*song);
                song->samplesLeftInTick = song->samplesPerTick;
            }
            const int n = std::min (song->samplesLeftInTick, blockLength - done);
            mixVoices (tables.voices, voiceCount, block + 2 * done, n);
            song->samplesLeftInTick -= n;
            done += n;
        }
        // Nearest, halves to even (the processor's default rounding), after clamping.
        int16_t* target = samples + (size_t) fillIndex * blockLength * 2;
        const __m128 low = _mm_set1_ps (-32768.0f), high = _mm_set1_ps (32767.0f);
        static_assert (blockLength * 2 % 8 == 0, "whole groups of eight");
        for (int i = 0; i < blockLength * 2; i += 8)
        {
            const __m128 a = _mm_min_ps (_mm_max_ps (_mm_loadu_ps (block + i), low), high);
            const __m128 b = _mm_min_ps (_mm_max_ps (_mm_loadu_ps (block + i + 4), low), high);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (target + i),
                              _mm_packs_epi32 (_mm_cvtps_epi32 (a), _mm_cvtps_epi32 (b)));
        }
        fillIndex = fillIndex + 1 == blockCount ? 0 : fillIndex + 1;
    }
}
