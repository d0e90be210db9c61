#pragma once

#include "dsp/VarnDspModule.h"
#include "dsp/simd/SimdVector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The stabiliser's state would otherwise be packed into vector registers,
// which only lengthens its sample-to-sample dependency chain. Functions that
// run stabiliseStretch carry this.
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
        return 3.0;
    if (ratio > kSlewRatioFloor)
        return std::min (3.0, scale * std::max (0.0, 1000.0 * 20.0 * std::log10 (ratio) - 1.0));
    return 0.0;
}

// Steps 2 to 7 for a stretch: the detector, the engage ramp, the envelope,
// the rise window, the slew recursion and the spring. Leaves the engage
// amount and the total reduction in dB of every sample.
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
};

// Lanes channels side by side: their recursions are independent, so one
// channel's dependency chain hides the other's latency. Each lane does
// exactly what a lone channel does.
template <int Lanes>
K19VARN_INLINE void stabiliseStretch (Stabiliser* const* lanes, VarnDspModule::Scratch* const* io, int n) noexcept
{
    const Stabiliser& config = *lanes[0];
    const double attack = config.attack, release = config.release, slewDecay = config.slewDecay;
    const double keep = 1.0 - attack, slewRest = 1.0 - slewDecay;
    const double stiffness = config.stiffness, damp = config.damp, pull = config.pull, dt = config.dt;
    const double rampStep = config.rampStep;
    const int interval = config.interval;
    const int length = config.length;

    constexpr auto numLanes = static_cast<std::size_t> (Lanes);
    double* window[numLanes];
    VarnDspModule::Scratch* scratch[numLanes];
    double springDb[numLanes], springVelocity[numLanes], slewDb[numLanes], envelope[numLanes], engageAmount[numLanes], lastTrackedAbs[numLanes];
    bool engaged[numLanes];
    int64_t windowCount[numLanes];
    int windowPos[numLanes], phase[numLanes], restartedAt[numLanes];

    for (int c = 0; c < Lanes; ++c)
    {
        const Stabiliser& s = *lanes[c];
        window[c] = s.window;
        scratch[c] = io[c];
        springDb[c] = s.springDb;
        springVelocity[c] = s.springVelocity;
        slewDb[c] = s.slewDb;
        envelope[c] = s.envelope;
        engageAmount[c] = s.engageAmount;
        engaged[c] = s.engaged;
        windowCount[c] = s.windowCount;
        windowPos[c] = s.windowPos;
        phase[c] = s.phase;
        restartedAt[c] = -1;
        lastTrackedAbs[c] = s.lastTrackedAbs;
    }

    for (int i = 0; i < n; ++i)
    {
        // Unrolled, so every lane's state stays in registers.
#if defined(__clang__)
 #pragma unroll
#elif defined(__GNUC__)
 #pragma GCC unroll 4
#endif
        for (int c = 0; c < Lanes; ++c)
        {
            const double m = scratch[c]->magnitudes[(size_t) (8 + i)];

            // 2. Near-ceiling detector with hysteresis
            if (! engaged[c] && m >= kEngageOn)
            {
                // Leaving rest starts the spring's clock, so the ticks fall on
                // the same samples of the program however long it was idle.
                if (engageAmount[c] <= 0.0)
                {
                    phase[c] = 0;
                    restartedAt[c] = i;
                }
                engaged[c] = true;
            }
            else if (engaged[c] && m < kEngageOff)
                engaged[c] = false;

            // 3. Engage ramp
            bool track = true;
            if (engaged[c])
            {
                if (engageAmount[c] < 1.0)
                    engageAmount[c] = std::min (1.0, engageAmount[c] + rampStep);
            }
            else if (engageAmount[c] > 0.0)
            {
                engageAmount[c] -= rampStep;
                if (engageAmount[c] <= 0.0)
                {
                    engageAmount[c] = springDb[c] = springVelocity[c] = slewDb[c] = envelope[c] = 0.0;
                    track = false;
                }
            }
            else
            {
                track = false;
            }

            if (track)
            {
                // 4. Envelope. e + (m - e) k is written e (1 - k) + m k, and the slew
                // recursion below likewise: rounded differently (by an ulp or so),
                // but with a shorter dependency chain from one sample to the next.
                envelope[c] = m > envelope[c] ? envelope[c] * keep + m * attack : envelope[c] * release;

                // 5. Rise window
                window[c][windowPos[c]] = m;
                if (++windowPos[c] >= length)
                    windowPos[c] = 0;
                ++windowCount[c];
                lastTrackedAbs[c] = m;

                // 6. Slew reduction: the larger of the target and the decayed value
                // is the target when it rises above the reduction.
                const double t = scratch[c]->slewTarget[(size_t) i];
                slewDb[c] = std::max (t, slewDb[c] * slewDecay + t * slewRest);

                // 7. Spring, at about 1 kHz
                if (phase[c] == 0)
                {
                    const double envDb = 20.0 * std::log10 (std::max (1.0e-12, envelope[c])); // floor -240 dBFS
                    if (envDb > -40.0)
                    {
                        const double riseDb = riseOverWindow (m, window[c][windowPos[c]], windowCount[c] >= length);
                        const double force = std::max (envDb, 0.0) + riseDb - springDb[c];
                        const double acceleration = stiffness * (slewDb[c] - springDb[c]) - damp * springVelocity[c] + pull * force;
                        springVelocity[c] += acceleration * dt;
                        springDb[c] += springVelocity[c] * dt;
                        if (springDb[c] < 0.0)
                        {
                            springDb[c] = 0.0;
                            if (springVelocity[c] < 0.0)
                                springVelocity[c] = 0.0;
                        }
                    }
                }
            }

            scratch[c]->engage[(size_t) i] = engageAmount[c];
            scratch[c]->reductionDb[(size_t) i] = springDb[c] + slewDb[c];
            if (++phase[c] >= interval)
                phase[c] = 0;
        }
    }

    for (int c = 0; c < Lanes; ++c)
    {
        Stabiliser& s = *lanes[c];
        s.springDb = springDb[c];
        s.springVelocity = springVelocity[c];
        s.slewDb = slewDb[c];
        s.envelope = envelope[c];
        s.engaged = engaged[c];
        s.engageAmount = engageAmount[c];
        s.windowCount = windowCount[c];
        s.windowPos = windowPos[c];
        s.phase = phase[c];
        s.restartedAt = restartedAt[c];
        s.lastTrackedAbs = lastTrackedAbs[c];
    }
}
} // namespace Varn::Clipper
