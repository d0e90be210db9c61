#pragma once

#include "dsp/VarnDspModule.h"
#include "dsp/simd/SimdVector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

// Scalar recursions (the bells, the stabiliser's full step) would otherwise
// be packed into vector registers, which only lengthens their sample-to-
// sample dependency chains. The functions that run the bells carry this; the
// stabiliser's loop between ticks is written with vectors of its own.
#if defined(__GNUC__) && ! defined(__clang__)
 #define K19VARN_SCALAR_LOOP __attribute__ ((optimize ("no-tree-slp-vectorize")))
#else
 #define K19VARN_SCALAR_LOOP
#endif

/**
    The clipper's stabiliser: the near-ceiling detector, the engage ramp, the
    envelope, the rise window, the slew recursion and the spring. Scalar
    recursions, one sample after the other; only the slew targets they read
    are worked out ahead by the vector kernels.
*/
namespace Varn::Clipper
{
// Near-ceiling detector thresholds and the level above which rises count.
inline constexpr double kEngageOn = 0.70795;   // -3.0 dBFS
inline constexpr double kEngageOff = 0.66834;  // -3.5 dBFS
inline constexpr double kRiseFloor = 0.353975; // -9 dBFS

// A rise of less than 1 dB/ms gives no slew reduction: 20000 log10 (ratio)
// stays below 1 up to 1.000115; this floor keeps a safe distance from that.
inline constexpr double kSlewRatioFloor = 1.0001;

// ln (10) / 20: a reduction of d dB is a gain of exp (-d kLn10Over20).
inline constexpr double kLn10Over20 = 0.11512925464970228420;

// The slew reduction never exceeds 3 dB.
inline constexpr double kSlewCapDb = 3.0;

// Rise of a over the value written a window length ago, in dB (0..6); only
// once the window has been filled and only for loud, rising samples. Both
// sides of a ratio are floored at 1e-9 (-180 dBFS), here and in the slew.
inline double riseOverWindow (double a, double old, bool windowFilled) noexcept
{
    if (windowFilled && a > kRiseFloor && a > old)
        return std::min (6.0, 20.0 * std::log10 (std::max (1.0e-9, a) / std::max (1.0e-9, old)));
    return 0.0;
}

// Slew target in dB (0..3) of magnitude a after previous: what the vector
// kernels work out for whole vectors, and for the samples left over.
inline double slewTargetOf (double a, double previous, double scale, double cap) noexcept
{
    if (! (a > kRiseFloor && a > previous))
        return 0.0;

    const double ratio = std::max (1.0e-9, a) / std::max (1.0e-9, previous);
    if (ratio >= cap)
        return kSlewCapDb;
    if (ratio > kSlewRatioFloor)
        return std::min (kSlewCapDb, scale * std::max (0.0, 1000.0 * 20.0 * std::log10 (ratio) - 1.0));
    return 0.0;
}

// The gain of the spring's reduction, worked out when the spring moves.
inline double springGainOf (double springDb) noexcept
{
    return std::exp (-springDb * kLn10Over20);
}

// Steps 2 to 7 for a stretch: the detector, the engage ramp, the envelope,
// the rise window, the slew recursion and the spring. Reads each sample's
// magnitude and slew target; leaves its engage amount, its slew reduction
// in dB (over the target) and the gain of the spring's reduction.
struct Stabiliser
{
    double attack, release, slewDecay, stiffness, damp, pull, dt, rampStep;
    int interval, length;
    double* window;

    double springDb, springVelocity, slewDb, envelope, engageAmount;
    bool engaged;
    int64_t windowCount;
    int windowPos, phase;
    double lastTrackedAbs;
    int restartedAt; // sample of the stretch where the spring's clock last restarted, or -1
    double springGain;
};

// Lanes channels side by side: their recursions are independent, so one
// channel's dependency chain hides the other's latency. Each lane does
// exactly what a lone channel does. Fused rounds the recursions' multiply-
// adds once (the instruction sets with FMA), which shortens their chains.
//
// The ring of past magnitudes is written once per stretch: the samples a
// lane tracks are collected in order, and a spring tick that needs the
// entry written a window length ago finds it in the ring (written before
// this stretch) or among those collected.
//
// Between the spring's ticks the lanes run a loop that calls nothing, so
// their state stays in registers; a sample with a tick, or where a lane
// leaves rest (which restarts its spring's clock), takes the full step.
template <int Lanes, bool Fused>
K19VARN_INLINE void stabiliseStretch (Stabiliser* const* lanes, VarnDspModule::Scratch* const* io, int n) noexcept
{
    using Simd::multiplyAdd;
    const Stabiliser& config = *lanes[0];
    const double attack = config.attack, release = config.release, slewDecay = config.slewDecay;
    const double keep = 1.0 - attack, slewRest = 1.0 - slewDecay;
    const double rampStep = config.rampStep;
    const int interval = config.interval;
    const int length = config.length;

    constexpr auto numLanes = static_cast<std::size_t> (Lanes);
    VarnDspModule::Scratch* scratch[numLanes]; // one pointer reaches all of a lane's arrays
    int untilTick[numLanes], restartedAt[numLanes], numTracked[numLanes];
    for (int c = 0; c < Lanes; ++c)
    {
        const Stabiliser& s = *lanes[c];
        scratch[c] = io[c];
        untilTick[c] = s.phase == 0 ? 0 : interval - s.phase;
        restartedAt[c] = -1;
        numTracked[c] = 0;
    }

    // Steps 3, 4, 6 of a tracking lane, shared by both loops.
    auto envelopeAndSlew = [&] (Stabiliser& s, double m, double t) noexcept {
        // 4. Envelope. e + (m - e) k is written e (1 - k) + m k, and the slew
        // recursion below likewise: rounded differently (by an ulp or so),
        // but with a shorter dependency chain from one sample to the next.
        if (m > s.envelope)
            s.envelope = multiplyAdd<Fused> (s.envelope, keep, m * attack);
        else
            s.envelope *= release;

        // 6. Slew reduction: the larger of the target and the decayed value
        // is the target when it rises above the reduction.
        s.slewDb = std::max (t, multiplyAdd<Fused> (s.slewDb, slewDecay, t * slewRest));
    };

    // 3. Engage ramp; returns whether the lane tracks (steps 4 to 7) this sample.
    auto ramp = [rampStep] (Stabiliser& s) noexcept {
        if (s.engaged)
        {
            s.engageAmount = std::min (1.0, s.engageAmount + rampStep); // at 1 the sum is capped back to 1
            return true;
        }
        if (s.engageAmount > 0.0)
        {
            s.engageAmount -= rampStep;
            if (s.engageAmount > 0.0)
                return true;
            s.engageAmount = s.springDb = s.springVelocity = s.slewDb = s.envelope = 0.0;
            s.springGain = 1.0;
        }
        return false;
    };

    for (int i = 0; i < n;)
    {
        // The loop between ticks. Both lanes are the two halves of one vector
        // (a lone lane fills both), so every decision is a comparison and a
        // blend rather than a branch that the program's waveform would make
        // unpredictable, and one instruction advances both recursions. A
        // sample where a lane leaves rest (which restarts its spring's clock)
        // or comes to rest takes the full step instead.
        int end = n;
        for (int c = 0; c < Lanes; ++c)
            end = std::min (end, i + untilTick[c]);

        if (end > i)
        {
            using V = Simd::Vec<2>;
            using M = Simd::Mask<2>;
            Stabiliser& s0 = *lanes[0];
            Stabiliser& s1 = *lanes[Lanes - 1];
            auto& sc0 = *scratch[0];
            auto& sc1 = *scratch[Lanes - 1];

            V amount { s0.engageAmount, s1.engageAmount };
            V env { s0.envelope, s1.envelope };
            V slew { s0.slewDb, s1.slewDb };
            M engaged { s0.engaged ? -1 : 0, s1.engaged ? -1 : 0 };
            int tracked0 = numTracked[0], tracked1 = numTracked[Lanes - 1];

            const V on = Simd::broadcast<2> (kEngageOn), off = Simd::broadcast<2> (kEngageOff);
            const V step = Simd::broadcast<2> (rampStep), one = Simd::broadcast<2> (1.0), zero {};
            const V keepV = Simd::broadcast<2> (keep), attackV = Simd::broadcast<2> (attack), releaseV = Simd::broadcast<2> (release);
            const V decayV = Simd::broadcast<2> (slewDecay), slewRestV = Simd::broadcast<2> (slewRest);

            // Within this loop a lane never leaves rest or comes to it (either
            // ends the loop), so whether it tracks is fixed at the start: it
            // tracks exactly when it is ramping then.
            const M track = amount > zero;
            const int first = i;

            // Lanes that both track take no blend for the states they keep.
            auto between = [&] (auto bothTrack) K19VARN_INLINE_LAMBDA {
                constexpr bool all = decltype (bothTrack)::value;
                double* tracked0At = sc0.tracked.data() + tracked0;
                double* tracked1At = sc1.tracked.data() + tracked1;
                const int step0 = all || track[0] != 0, step1 = all || track[1] != 0;

                for (; i < end; ++i)
                {
                    const double m0 = sc0.magnitudes[(size_t) (8 + i)], m1 = sc1.magnitudes[(size_t) (8 + i)];
                    const V m { m0, m1 };

                    // 2. Near-ceiling detector with hysteresis
                    const M nowEngaged = m >= (engaged ? off : on);

                    // 3. Engage ramp. A tracking lane stays so while it is engaged
                    // or its ramp stays above 0; a lane at rest stays so while it
                    // is not engaged. A change either way takes the full step.
                    const V down = amount - step;
                    const M staysActive = nowEngaged | (down > zero);
                    if (Simd::anyTrue<2> (all ? ~staysActive : track ^ staysActive))
                        break;

                    engaged = nowEngaged;
                    const V ramped = nowEngaged ? Simd::min<2> (one, amount + step) : down;

                    // 4. Envelope, 6. slew reduction (see envelopeAndSlew)
                    const V t { sc0.slewTarget[(size_t) i], sc1.slewTarget[(size_t) i] };
                    const V nextEnv = m > env ? Simd::multiplyAdd<2, Fused> (env, keepV, m * attackV) : env * releaseV;
                    const V nextSlew = Simd::max<2> (t, Simd::multiplyAdd<2, Fused> (slew, decayV, t * slewRestV));
                    if constexpr (all)
                    {
                        amount = ramped;
                        env = nextEnv;
                        slew = nextSlew;
                    }
                    else
                    {
                        amount = track ? ramped : amount;
                        env = track ? nextEnv : env;
                        slew = track ? nextSlew : slew;
                    }

                    // 5. Rise window: every magnitude is written, only tracked ones are kept.
                    *tracked0At = m0;
                    tracked0At += step0;
                    sc0.engage[(size_t) i] = amount[0];
                    sc0.slewTarget[(size_t) i] = slew[0]; // the target is replaced by the reduction
                    if constexpr (Lanes == 2)
                    {
                        *tracked1At = m1;
                        tracked1At += step1;
                        sc1.engage[(size_t) i] = amount[1];
                        sc1.slewTarget[(size_t) i] = slew[1];
                    }
                }
                tracked0 = (int) (tracked0At - sc0.tracked.data());
                tracked1 = (int) (tracked1At - sc1.tracked.data());
            };

            if (track[0] != 0 && track[1] != 0)
                between (std::true_type {});
            else
                between (std::false_type {});

            // The spring only moves on ticks, which this loop leaves out.
            for (int c = 0; c < Lanes; ++c)
            {
                Stabiliser& s = *lanes[c];
                std::fill (scratch[c]->springGain.data() + first, scratch[c]->springGain.data() + i, s.springGain);
                s.engageAmount = amount[c];
                s.envelope = env[c];
                s.slewDb = slew[c];
                s.engaged = engaged[c] != 0;
                numTracked[c] = c == 0 ? tracked0 : tracked1;
                untilTick[c] -= i - first;
            }
            if (i >= n)
                break;
        }
        // The full step for sample i: ticks, restarts and all.
        for (int c = 0; c < Lanes; ++c)
        {
            Stabiliser& s = *lanes[c];
            auto& sc = *scratch[c];
            const double m = sc.magnitudes[(size_t) (8 + i)];

            // 2. Near-ceiling detector with hysteresis
            if (s.engaged)
            {
                s.engaged = m >= kEngageOff;
            }
            else if (m >= kEngageOn)
            {
                // Leaving rest starts the spring's clock, so the ticks fall on
                // the same samples of the program however long it was idle.
                if (s.engageAmount <= 0.0)
                {
                    untilTick[c] = 0;
                    restartedAt[c] = i;
                }
                s.engaged = true;
            }

            if (ramp (s))
            {
                // 5. Rise window
                const int count = ++numTracked[c];
                sc.tracked[(size_t) (count - 1)] = m;

                envelopeAndSlew (s, m, sc.slewTarget[(size_t) i]);

                // 7. Spring, at about 1 kHz
                if (untilTick[c] == 0)
                {
                    const double envDb = 20.0 * std::log10 (std::max (1.0e-12, s.envelope)); // floor -240 dBFS
                    if (envDb > -40.0)
                    {
                        const double old = count >= length ? sc.tracked[(size_t) (count - length)] : s.window[(s.windowPos + count) % length];
                        const double riseDb = riseOverWindow (m, old, s.windowCount + count >= length);
                        const double force = std::max (envDb, 0.0) + riseDb - s.springDb;
                        const double acceleration = s.stiffness * (s.slewDb - s.springDb) - s.damp * s.springVelocity + s.pull * force;
                        s.springVelocity += acceleration * s.dt;
                        s.springDb += s.springVelocity * s.dt;
                        if (s.springDb < 0.0)
                        {
                            s.springDb = 0.0;
                            if (s.springVelocity < 0.0)
                                s.springVelocity = 0.0;
                        }
                        s.springGain = springGainOf (s.springDb);
                    }
                }
            }

            sc.engage[(size_t) i] = s.engageAmount;
            sc.slewTarget[(size_t) i] = s.slewDb;
            sc.springGain[(size_t) i] = s.springGain;
            untilTick[c] = untilTick[c] == 0 ? interval - 1 : untilTick[c] - 1;
        }
        ++i;
    }

    for (int c = 0; c < Lanes; ++c)
    {
        // The collected magnitudes into the ring, in order; of more than a
        // window's worth only the last window survives.
        Stabiliser& s = *lanes[c];
        const int count = numTracked[c];
        const int kept = std::min (count, length);
        const int pos = (int) ((s.windowPos + (int64_t) (count - kept)) % length);
        const double* const from = scratch[c]->tracked.data() + (count - kept);
        const int beforeWrap = std::min (kept, length - pos);
        std::copy_n (from, beforeWrap, s.window + pos);
        std::copy_n (from + beforeWrap, kept - beforeWrap, s.window);

        s.windowCount += count;
        s.windowPos = (int) ((s.windowPos + (int64_t) count) % length);
        s.phase = untilTick[c] == 0 ? 0 : interval - untilTick[c];
        s.restartedAt = restartedAt[c];
        if (count > 0)
            s.lastTrackedAbs = scratch[c]->tracked[(size_t) (count - 1)];
    }
}
} // namespace Varn::Clipper
