#pragma once

// The clipper's vector passes, written once over the width. Only the files
// of the instruction sets include this: each runs the passes inside its own
// functions carrying its target attribute (GCC compiles an always-inline
// template for the instruction set of the function it lands in).

#include "dsp/ClipperCurves.h"
#include "dsp/Stabiliser.h"
#include "dsp/simd/ClipperKernels.h"

namespace Varn::Clipper
{
// Anything this loud (+6000 dBFS) is already far past every ceiling;
// limiting the driven sample here keeps the filters and the shaper
// arithmetic finite for any finite input (a NaN is taken as silence).
inline constexpr double kLargestDriven = 1.0e300;

// The vector passes work on whole vectors past n: the scratch buffers are
// padded to kStretch, a multiple of every width. Every lane's result
// depends on its own sample alone, never on where the vector starts, so
// how a host splits the program into blocks changes nothing.
template <int Width, bool Fused>
struct KernelSet
{
    using V = Simd::Vec<Width>;
    using M = Simd::Mask<Width>;

    // Driven sample (with the finite guard) and its magnitude; returns the
    // largest magnitude. The guard is only worked out for a stretch with a
    // sample past it, which no ordinary program has.
    static K19VARN_INLINE double drive (const double* in, int n, double gain, double* x, double* a) noexcept
    {
        const V largest = Simd::broadcast<Width> (kLargestDriven);
        V peak = {};
        M outside = {};
        int i = 0;
        for (; i + Width <= n; i += Width)
        {
            const V v = Simd::load<Width> (in + i) * gain;
            const V m = Simd::abs<Width> (v);
            outside |= ~(m <= largest); // NaN too
            Simd::store<Width> (x + i, v);
            Simd::store<Width> (a + i, m);
            peak = Simd::max<Width> (peak, m);
        }

        if (Simd::anyTrue<Width> (outside))
        {
            peak = V {};
            for (int j = 0; j < i; j += Width)
            {
                V v = Simd::load<Width> (x + j);
                V m = Simd::abs<Width> (v);
                const auto finite = m <= largest;
                v = Simd::select<Width> (finite, v, Simd::select<Width> (m > largest, Simd::copySign<Width> (largest, v), V {}));
                m = Simd::abs<Width> (v);
                Simd::store<Width> (x + j, v);
                Simd::store<Width> (a + j, m);
                peak = Simd::max<Width> (peak, m);
            }
        }

        double top = Simd::horizontalMax<Width> (peak);
        for (; i < n; ++i)
        {
            double v = in[i] * gain;
            double m = std::abs (v);
            if (! (m <= kLargestDriven))
            {
                v = m > kLargestDriven ? std::copysign (kLargestDriven, v) : 0.0;
                m = std::abs (v);
            }
            x[i] = v;
            a[i] = m;
            top = std::max (top, m);
        }
        return top;
    }

    // Slew target of every sample from its magnitude and the one before (a[-1]
    // is the last magnitude of the previous stretch). Below kSlewRatioFloor the
    // target is exactly 0 and from the cap on exactly 3; only in between is the
    // logarithm needed, and only vectors with such a sample work it out. Both
    // edges have a safety margin, so comparing a with b times the edge instead
    // of a / b with it changes nothing. Loud samples above either edge rise,
    // so the rise itself needs no test of its own.
    static K19VARN_INLINE void slewTargets (const double* a, int n, double scale, double cap, double* target) noexcept
    {
        const bool vectorLog = cap <= 1.03; // where atanhOfSmall is accurate
        // scale (20000 log10 (ratio) - 1), from the series' atanh (f) = ln (ratio) / 2
        const V perLog = Simd::broadcast<Width> (2.0 * scale * 20000.0 * 0.43429448190325182765);
        const V minusScale = Simd::broadcast<Width> (-scale);
        const V capDb = Simd::broadcast<Width> (kSlewCapDb);
        int i = 0;
        for (; i + Width <= n; i += Width)
        {
            const V now = Simd::load<Width> (a + i);
            const V before = Simd::max<Width> (Simd::load<Width> (a + i - 1), Simd::broadcast<Width> (1.0e-9)); // -180 dBFS
            const auto loud = now > kRiseFloor;
            const auto pastCap = now >= before * cap;
            const auto capped = loud & pastCap;
            const auto between = loud & ~pastCap & (now > before * kSlewRatioFloor);
            V t = Simd::select<Width> (capped, capDb, V {});
            // Two lanes are too few for the test to skip enough to pay for
            // its mispredictions on a loud program: they always work it out.
            if ((Width == 2 && vectorLog) || Simd::anyTrue<Width> (between))
            {
                if (vectorLog)
                {
                    V halfLog;
                    Simd::atanhOfSmall<Width, Fused> ((now - before) / (now + before), halfLog);
                    const V slew = Simd::min<Width> (capDb, Simd::max<Width> (V {}, Simd::multiplyAdd<Width, Fused> (halfLog, perLog, minusScale)));
                    t = Simd::select<Width> (between, slew, t);
                }
                else
                {
                    for (int v = 0; v < Width; ++v)
                        t[v] = slewTargetOf (a[i + v], a[i + v - 1], scale, cap);
                }
            }
            Simd::store<Width> (target + i, t);
        }

        for (; i < n; ++i)
            target[i] = slewTargetOf (a[i], a[i - 1], scale, cap);
    }

    // The gain of a vector of samples: g = 10^(-spring / 20) 10^(-slew / 20)
    // (the spring's part worked out by the stabiliser when it moved, the slew
    // reduction's here), applied as y = x (1 + (g - 1) e). Where e is 0, y is
    // x exactly.
    static K19VARN_INLINE V gainOf (const double* x, const double* engage, const double* slew, const double* springGain, int i) noexcept
    {
        const V e = Simd::load<Width> (engage + i);
        const V g = Simd::load<Width> (springGain + i) * Simd::expNearZero<Width, Fused> (Simd::load<Width> (slew + i) * -kLn10Over20);
        return Simd::load<Width> (x + i) * Simd::multiplyAdd<Width, Fused> (g - 1.0, e, Simd::broadcast<Width> (1.0));
    }

    static K19VARN_INLINE void applyReduction (const double* x, const double* engage, const double* slew, const double* springGain, int n, double* y) noexcept
    {
        for (int i = 0; i < n; i += Width)
            Simd::store<Width> (y + i, gainOf (x, engage, slew, springGain, i));
    }

    // Statistics of the shaper input, the flavour's curve, the full-scale
    // clamp and, unless the air bell still follows, the ceiling and the output
    // peak, in one pass. With a gain, the shaper input is worked out from the
    // driven samples on the way (gainOf); otherwise it is read from y.
    template <int Flavour, bool WithGain>
    static K19VARN_INLINE ShapeResult shape (double* y, int n, double limit, const double* x, const double* engage, const double* slew,
                                             const double* springGain) noexcept
    {
        constexpr bool ceilingHere = Flavour != 0;
        constexpr double lowestKnee = Flavour == 0 ? kVintageKneeNeg : (Flavour == 1 ? kModernKnee : kSharpKnee);
        const V bound = Simd::broadcast<Width> (ceilingHere ? limit : 1.0);

        V peakIn = {}, peakOut = {};
        M overs = {};
        for (int i = 0; i < n; i += Width)
        {
            V v;
            if constexpr (WithGain)
                v = gainOf (x, engage, slew, springGain, i);
            else
                v = Simd::load<Width> (y + i);

            const V m = Simd::abs<Width> (v);
            peakIn = Simd::max<Width> (peakIn, m);
            overs -= (M) (m > limit);

            // The curve is only worked out for vectors with a sample past a knee;
            // those come in runs (the peaks), so the branch is well predicted.
            V shaped = v;
            if (Simd::anyTrue<Width> (m > lowestKnee))
            {
                V knee, width, perWidth;
                if constexpr (Flavour == 0)
                {
                    const auto positive = v >= 0.0;
                    knee = Simd::select<Width> (positive, Simd::broadcast<Width> (kVintageKneePos), Simd::broadcast<Width> (kVintageKneeNeg));
                    width = Simd::select<Width> (positive, Simd::broadcast<Width> (1.0 - kVintageKneePos),
                                                 Simd::broadcast<Width> (1.0 - kVintageKneeNeg));
                    perWidth = Simd::select<Width> (positive, Simd::broadcast<Width> (1.0 / (1.0 - kVintageKneePos)),
                                                    Simd::broadcast<Width> (1.0 / (1.0 - kVintageKneeNeg)));
                }
                else
                {
                    knee = Simd::broadcast<Width> (lowestKnee);
                    width = Simd::broadcast<Width> (1.0 - lowestKnee);
                    perWidth = Simd::broadcast<Width> (1.0 / (1.0 - lowestKnee));
                }

                // A multiplication by the reciprocal instead of the division:
                // an ulp away from shapeSample() at most, and the shaped value
                // moves by w times that.
                const V u = Simd::max<Width> ((m - knee) * perWidth, V {});
                V curve = Simd::tanhOfPositive<Width, Fused> (u);
                if constexpr (Flavour == 2)
                {
                    const V gauss = 0.5 * u * u * u * Simd::exp<Width, Fused> (-u * u);
                    curve = curve - Simd::select<Width> (u < kSharpGaussLimit, gauss, V {});
                }
                shaped = Simd::select<Width> (m > knee, Simd::copySign<Width> (knee + width * curve, v), v);
            }

            shaped = Simd::min<Width> (Simd::max<Width> (shaped, -bound), bound);
            Simd::store<Width> (y + i, shaped);
            if constexpr (ceilingHere)
                peakOut = Simd::max<Width> (peakOut, Simd::abs<Width> (shaped));
        }

        ShapeResult r;
        r.peakIn = Simd::horizontalMax<Width> (peakIn);
        r.peakOut = Simd::horizontalMax<Width> (peakOut);
        for (int v = 0; v < Width; ++v)
            r.overs += overs[v];
        return r;
    }

    // Ceiling after the air bell; returns the output peak.
    static K19VARN_INLINE double ceiling (double* y, int n, double limit) noexcept
    {
        const V bound = Simd::broadcast<Width> (limit);
        V peak = {};
        for (int i = 0; i < n; i += Width)
        {
            const V v = Simd::min<Width> (Simd::max<Width> (Simd::load<Width> (y + i), -bound), bound);
            Simd::store<Width> (y + i, v);
            peak = Simd::max<Width> (peak, Simd::abs<Width> (v));
        }
        return Simd::horizontalMax<Width> (peak);
    }
};
} // namespace Varn::Clipper
