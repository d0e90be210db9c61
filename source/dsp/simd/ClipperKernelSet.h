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
// padded to kStretch, a multiple of every width.
template <int Width>
struct KernelSet
{
    using V = Simd::Vec<Width>;
    using M = Simd::Mask<Width>;

    // Driven sample (with the finite guard) and its magnitude; returns the
    // largest magnitude.
    static K19VARN_INLINE double drive (const double* in, int n, double gain, double* x, double* a) noexcept
    {
        const V largest = Simd::broadcast<Width> (kLargestDriven);
        V peak = {};
        int i = 0;
        for (; i + Width <= n; i += Width)
        {
            V v = Simd::load<Width> (in + i) * gain;
            V m = Simd::abs<Width> (v);
            const auto finite = m <= largest;
            if (Simd::anyTrue<Width> (~finite))
            {
                v = Simd::select<Width> (finite, v, Simd::select<Width> (m > largest, Simd::copySign<Width> (largest, v), V {}));
                m = Simd::abs<Width> (v);
            }
            Simd::store<Width> (x + i, v);
            Simd::store<Width> (a + i, m);
            peak = Simd::max<Width> (peak, m);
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
    // logarithm needed. Both edges have a safety margin, so comparing a with
    // b times the edge instead of a / b with it changes nothing.
    static K19VARN_INLINE void slewTargets (const double* a, int n, double scale, double cap, double* target) noexcept
    {
        const bool vectorLog = cap <= 1.1; // where logOfRatioNearOne is accurate
        int i = 0;
        for (; i + Width <= n; i += Width)
        {
            const V now = Simd::load<Width> (a + i);
            const V before = Simd::max<Width> (Simd::load<Width> (a + i - 1), Simd::broadcast<Width> (1.0e-9)); // -180 dBFS
            const auto rising = (now > kRiseFloor) & (now > before);
            const auto capped = rising & (now >= before * cap);
            const auto between = rising & ~capped & (now > before * kSlewRatioFloor);
            V t = Simd::select<Width> (capped, Simd::broadcast<Width> (3.0), V {});
            if (vectorLog)
            {
                const V db = (20000.0 * 0.43429448190325182765) * Simd::logOfRatioNearOne<Width> (now, before);
                const V slew = Simd::min<Width> (Simd::broadcast<Width> (3.0), scale * Simd::max<Width> (V {}, db - 1.0));
                t = Simd::select<Width> (between, slew, t);
            }
            else if (Simd::anyTrue<Width> (between))
            {
                for (int v = 0; v < Width; ++v)
                    t[v] = slewTargetOf (a[i + v], a[i + v - 1], scale, cap);
            }
            Simd::store<Width> (target + i, t);
        }

        for (; i < n; ++i)
            target[i] = slewTargetOf (a[i], a[i - 1], scale, cap);
    }

    // y = x (1 + (g - 1) e) with g = 10^(-dB / 20). Where e is 0, y is x exactly.
    static K19VARN_INLINE void applyReduction (const double* x, const double* engage, const double* db, int n, double* y) noexcept
    {
        constexpr double minusLn10Over20 = -0.11512925464970228420;
        int i = 0;
        for (; i + Width <= n; i += Width)
        {
            const V e = Simd::load<Width> (engage + i);
            const V in = Simd::load<Width> (x + i);
            const V g = Simd::exp<Width> (Simd::load<Width> (db + i) * minusLn10Over20);
            Simd::store<Width> (y + i, in * (1.0 + (g - 1.0) * e));
        }

        for (; i < n; ++i)
        {
            if (engage[i] == 0.0)
            {
                y[i] = x[i];
                continue;
            }
            const double g = std::exp (db[i] * minusLn10Over20);
            y[i] = x[i] * (1.0 + (g - 1.0) * engage[i]);
        }
    }

    template <int Flavour>
    static K19VARN_INLINE ShapeResult shape (double* y, int n, double limit) noexcept
    {
        constexpr bool ceilingHere = Flavour != 0;
        constexpr double lowestKnee = Flavour == 0 ? kVintageKneeNeg : (Flavour == 1 ? kModernKnee : kSharpKnee);

        V peakIn = {}, peakOut = {};
        M overs = {};
        for (int i = 0; i < n; i += Width)
        {
            const V m = Simd::abs<Width> (Simd::load<Width> (y + i));
            peakIn = Simd::max<Width> (peakIn, m);
            overs -= (M) (m > limit);
        }

        ShapeResult r;
        r.peakIn = Simd::horizontalMax<Width> (peakIn);
        for (int v = 0; v < Width; ++v)
            r.overs += overs[v];

        // The curve is only worked out for vectors with a sample past a knee;
        // those come in runs (the peaks), so the branch is well predicted.
        const bool bend = r.peakIn > lowestKnee;
        const V bound = Simd::broadcast<Width> (ceilingHere ? limit : 1.0);

        for (int i = 0; i < n; i += Width)
        {
            const V v = Simd::load<Width> (y + i);
            V shaped = v;
            const V m = Simd::abs<Width> (v);
            if (bend && Simd::anyTrue<Width> (m > lowestKnee))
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
                V curve = Simd::tanhOfPositive<Width> (u);
                if constexpr (Flavour == 2)
                {
                    const V gauss = 0.5 * u * u * u * Simd::exp<Width> (-u * u);
                    curve = curve - Simd::select<Width> (u < kSharpGaussLimit, gauss, V {});
                }
                shaped = Simd::select<Width> (m > knee, Simd::copySign<Width> (knee + width * curve, v), v);
            }

            shaped = Simd::min<Width> (Simd::max<Width> (shaped, -bound), bound);
            Simd::store<Width> (y + i, shaped);
            if constexpr (ceilingHere)
                peakOut = Simd::max<Width> (peakOut, Simd::abs<Width> (shaped));
        }

        r.peakOut = Simd::horizontalMax<Width> (peakOut);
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
