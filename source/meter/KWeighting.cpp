#include "meter/KWeighting.h"

#include "dsp/simd/SimdVector.h"

#include <cmath>
#include <cstddef>

void KWeighting::setSampleRate (double sampleRate) noexcept
{
    shelf = {};
    highPass = {};

    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
        return;

    {
        const double w = 10568.129191116848 / sampleRate; // 2 pi 1681.97 Hz
        const double cosW = std::cos (w);
        const double alpha = std::sin (w) / 1.4142;
        const double A = 1.2589254117941673; // +4 dB
        const double r = 2.244036908603927;  // 2 sqrt (A)
        const double a0 = (A + 1.0) - (A - 1.0) * cosW + r * alpha;

        shelf.b0 = A * ((A + 1.0) + (A - 1.0) * cosW + r * alpha) / a0;
        shelf.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cosW) / a0;
        shelf.b2 = A * ((A + 1.0) + (A - 1.0) * cosW - r * alpha) / a0;
        shelf.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cosW) / a0;
        shelf.a2 = ((A + 1.0) - (A - 1.0) * cosW - r * alpha) / a0;
    }

    {
        const double w = 239.57785576275765 / sampleRate; // 2 pi 38.13 Hz
        const double cosW = std::cos (w);
        const double alpha = std::sin (w); // Q = 0.5
        const double a0 = 1.0 + alpha;

        highPass.b0 = (1.0 + cosW) / 2.0 / a0;
        highPass.b1 = -(1.0 + cosW) / a0;
        highPass.b2 = highPass.b0;
        highPass.a1 = -2.0 * cosW / a0;
        highPass.a2 = (1.0 - alpha) / a0;
    }
}

void KWeighting::reset() noexcept
{
    shelf.s1 = shelf.s2 = 0.0;
    highPass.s1 = highPass.s2 = 0.0;
}

namespace
{
// A state spoilt by non-finite input would keep the meter silent for good.
void storeStates (KWeighting& k, double ss1, double ss2, double hs1, double hs2) noexcept
{
    const bool finite = std::isfinite (ss1 + ss2 + hs1 + hs2);
    k.shelf.s1 = finite ? ss1 : 0.0;
    k.shelf.s2 = finite ? ss2 : 0.0;
    k.highPass.s1 = finite ? hs1 : 0.0;
    k.highPass.s2 = finite ? hs2 : 0.0;
}

/** One channel's filter pair with coefficients and states in locals, so the
    recursion stays in registers. */
struct Runner
{
    double sb0, sb1, sb2, sa1, sa2, hb0, hb1, hb2, ha1, ha2;
    double ss1, ss2, hs1, hs2;

    explicit Runner (const KWeighting& k) noexcept
        : sb0 (k.shelf.b0), sb1 (k.shelf.b1), sb2 (k.shelf.b2), sa1 (k.shelf.a1), sa2 (k.shelf.a2),
          hb0 (k.highPass.b0), hb1 (k.highPass.b1), hb2 (k.highPass.b2), ha1 (k.highPass.a1), ha2 (k.highPass.a2),
          ss1 (k.shelf.s1), ss2 (k.shelf.s2), hs1 (k.highPass.s1), hs2 (k.highPass.s2)
    {
    }

    double operator() (double x) noexcept
    {
        const double y = sb0 * x + ss1;
        ss1 = sb1 * x - sa1 * y + ss2;
        ss2 = sb2 * x - sa2 * y;

        const double z = hb0 * y + hs1;
        hs1 = hb1 * y - ha1 * z + hs2;
        hs2 = hb2 * y - ha2 * z;
        return z;
    }

    void storeInto (KWeighting& k) const noexcept { storeStates (k, ss1, ss2, hs1, hs2); }
};

#if defined(__GNUC__) || defined(__clang__)
using Pair = double __attribute__ ((vector_size (16)));
#else
struct Pair
{
    double v[2];
    double operator[] (int i) const noexcept { return v[i]; }
    friend Pair operator* (Pair a, Pair b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1] } }; }
    friend Pair operator+ (Pair a, Pair b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1] } }; }
    friend Pair operator- (Pair a, Pair b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1] } }; }
};
#endif
} // namespace

void KWeighting::accumulateEnergy (const double* input, double* energy, int numSamples, double weight) noexcept
{
    Runner run (*this);
    for (int t = 0; t < numSamples; ++t)
    {
        const double z = run (input[t]);
        energy[t] += weight * (z * z);
    }
    run.storeInto (*this);
}

namespace
{
// Lanes pairs of channels in one loop: every pair's recursion is an
// independent dependency chain, so each hides the others' latency.
// Identical arithmetic per lane whatever the grouping.
template <std::size_t Lanes>
void filterPairs (const KWeighting::PairPass* passes, int numSamples) noexcept
{
    auto pair = [] (double a, double b) noexcept { return Pair { a, b }; };

    Pair sb0[Lanes], sb1[Lanes], sb2[Lanes], sa1[Lanes], sa2[Lanes];
    Pair hb0[Lanes], hb1[Lanes], hb2[Lanes], ha1[Lanes], ha2[Lanes], w[Lanes];
    Pair ss1[Lanes], ss2[Lanes], hs1[Lanes], hs2[Lanes];
    for (std::size_t p = 0; p < Lanes; ++p)
    {
        const KWeighting& a = *passes[p].first;
        const KWeighting& b = *passes[p].second;
        sb0[p] = pair (a.shelf.b0, b.shelf.b0);
        sb1[p] = pair (a.shelf.b1, b.shelf.b1);
        sb2[p] = pair (a.shelf.b2, b.shelf.b2);
        sa1[p] = pair (a.shelf.a1, b.shelf.a1);
        sa2[p] = pair (a.shelf.a2, b.shelf.a2);
        hb0[p] = pair (a.highPass.b0, b.highPass.b0);
        hb1[p] = pair (a.highPass.b1, b.highPass.b1);
        hb2[p] = pair (a.highPass.b2, b.highPass.b2);
        ha1[p] = pair (a.highPass.a1, b.highPass.a1);
        ha2[p] = pair (a.highPass.a2, b.highPass.a2);
        w[p] = pair (passes[p].firstWeight, passes[p].secondWeight);
        ss1[p] = pair (a.shelf.s1, b.shelf.s1);
        ss2[p] = pair (a.shelf.s2, b.shelf.s2);
        hs1[p] = pair (a.highPass.s1, b.highPass.s1);
        hs2[p] = pair (a.highPass.s2, b.highPass.s2);
    }

    for (int t = 0; t < numSamples; ++t)
    {
        for (std::size_t p = 0; p < Lanes; ++p)
        {
            const Pair x = pair (passes[p].firstInput[t], passes[p].secondInput[t]);
            const Pair y = sb0[p] * x + ss1[p];
            ss1[p] = sb1[p] * x - sa1[p] * y + ss2[p];
            ss2[p] = sb2[p] * x - sa2[p] * y;

            const Pair z = hb0[p] * y + hs1[p];
            hs1[p] = hb1[p] * y - ha1[p] * z + hs2[p];
            hs2[p] = hb2[p] * y - ha2[p] * z;

            const Pair e = w[p] * (z * z);
            passes[p].energy[t] += e[0] + e[1];
        }
    }

    for (std::size_t p = 0; p < Lanes; ++p)
    {
        storeStates (*passes[p].first, ss1[p][0], ss2[p][0], hs1[p][0], hs2[p][0]);
        storeStates (*passes[p].second, ss1[p][1], ss2[p][1], hs1[p][1], hs2[p][1]);
    }
}

#if K19VARN_X86_DISPATCH
// filterPairs<2> with both pairs in one vector of four: lane by lane the
// same operations in the same order (nothing is fused), in half the
// instructions. Without them the baseline's sixteen registers cannot hold
// both pairs' coefficients, and the loop is bound by its instruction count
// rather than by the recursion.
K19VARN_TARGET_AVX2 void filterTwoPairsWide (const KWeighting::PairPass* passes, int numSamples) noexcept
{
    using V = Varn::Simd::Vec<4>;
    const KWeighting& a = *passes[0].first;
    const KWeighting& b = *passes[0].second;
    const KWeighting& c = *passes[1].first;
    const KWeighting& d = *passes[1].second;

    using Biquad = KWeighting::Biquad;
    auto shelf = [&] (double Biquad::*m) K19VARN_INLINE_LAMBDA { return V { a.shelf.*m, b.shelf.*m, c.shelf.*m, d.shelf.*m }; };
    auto highPass = [&] (double Biquad::*m) K19VARN_INLINE_LAMBDA {
        return V { a.highPass.*m, b.highPass.*m, c.highPass.*m, d.highPass.*m };
    };
    const V sb0 = shelf (&Biquad::b0), sb1 = shelf (&Biquad::b1), sb2 = shelf (&Biquad::b2);
    const V sa1 = shelf (&Biquad::a1), sa2 = shelf (&Biquad::a2);
    const V hb0 = highPass (&Biquad::b0), hb1 = highPass (&Biquad::b1), hb2 = highPass (&Biquad::b2);
    const V ha1 = highPass (&Biquad::a1), ha2 = highPass (&Biquad::a2);
    V ss1 = shelf (&Biquad::s1), ss2 = shelf (&Biquad::s2);
    V hs1 = highPass (&Biquad::s1), hs2 = highPass (&Biquad::s2);
    const V w { passes[0].firstWeight, passes[0].secondWeight, passes[1].firstWeight, passes[1].secondWeight };

    const double* const in0 = passes[0].firstInput;
    const double* const in1 = passes[0].secondInput;
    const double* const in2 = passes[1].firstInput;
    const double* const in3 = passes[1].secondInput;
    double* const energy0 = passes[0].energy;
    double* const energy1 = passes[1].energy;

    for (int t = 0; t < numSamples; ++t)
    {
        const V x { in0[t], in1[t], in2[t], in3[t] };
        const V y = sb0 * x + ss1;
        ss1 = sb1 * x - sa1 * y + ss2;
        ss2 = sb2 * x - sa2 * y;

        const V z = hb0 * y + hs1;
        hs1 = hb1 * y - ha1 * z + hs2;
        hs2 = hb2 * y - ha2 * z;

        const V e = w * (z * z);
        energy0[t] += e[0] + e[1];
        energy1[t] += e[2] + e[3];
    }

    storeStates (*passes[0].first, ss1[0], ss2[0], hs1[0], hs2[0]);
    storeStates (*passes[0].second, ss1[1], ss2[1], hs1[1], hs2[1]);
    storeStates (*passes[1].first, ss1[2], ss2[2], hs1[2], hs2[2]);
    storeStates (*passes[1].second, ss1[3], ss2[3], hs1[3], hs2[3]);
}
#endif
} // namespace

void KWeighting::accumulateEnergy (const PairPass& pass, int numSamples) noexcept
{
    filterPairs<1> (&pass, numSamples);
}

void KWeighting::accumulateEnergy (const PairPass& a, const PairPass& b, int numSamples, Varn::Simd::Level level) noexcept
{
    const PairPass passes[2] = { a, b };
#if K19VARN_X86_DISPATCH
    if (level != Varn::Simd::Level::baseline)
        return filterTwoPairsWide (passes, numSamples);
#endif
    (void) level;
    filterPairs<2> (passes, numSamples);
}
