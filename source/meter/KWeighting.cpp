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
// filterPairs with two pairs in each vector of four: lane by lane the same
// operations in the same order (nothing is fused), in half the
// instructions, and Groups vectors at once so that one recursion's latency
// hides the other's. Without AVX the baseline's sixteen registers cannot
// hold even two pairs' coefficients, and its loop is bound by its
// instruction count rather than by the recursion.
template <int Groups>
K19VARN_INLINE void filterPairsWide (const KWeighting::PairPass* passes, int numSamples) noexcept
{
    using V = Varn::Simd::Vec<4>;
    using Biquad = KWeighting::Biquad;
    constexpr auto numGroups = static_cast<std::size_t> (Groups);

    V sb0[numGroups], sb1[numGroups], sb2[numGroups], sa1[numGroups], sa2[numGroups];
    V hb0[numGroups], hb1[numGroups], hb2[numGroups], ha1[numGroups], ha2[numGroups], w[numGroups];
    V ss1[numGroups], ss2[numGroups], hs1[numGroups], hs2[numGroups];
    const double* in[numGroups][4];
    for (std::size_t g = 0; g < numGroups; ++g)
    {
        const KWeighting::PairPass* const pair = passes + 2 * g;
        const KWeighting* const k[4] = { pair[0].first, pair[0].second, pair[1].first, pair[1].second };
        auto shelf = [&] (double Biquad::*m) K19VARN_INLINE_LAMBDA { return V { k[0]->shelf.*m, k[1]->shelf.*m, k[2]->shelf.*m, k[3]->shelf.*m }; };
        auto highPass = [&] (double Biquad::*m) K19VARN_INLINE_LAMBDA {
            return V { k[0]->highPass.*m, k[1]->highPass.*m, k[2]->highPass.*m, k[3]->highPass.*m };
        };
        sb0[g] = shelf (&Biquad::b0);
        sb1[g] = shelf (&Biquad::b1);
        sb2[g] = shelf (&Biquad::b2);
        sa1[g] = shelf (&Biquad::a1);
        sa2[g] = shelf (&Biquad::a2);
        hb0[g] = highPass (&Biquad::b0);
        hb1[g] = highPass (&Biquad::b1);
        hb2[g] = highPass (&Biquad::b2);
        ha1[g] = highPass (&Biquad::a1);
        ha2[g] = highPass (&Biquad::a2);
        ss1[g] = shelf (&Biquad::s1);
        ss2[g] = shelf (&Biquad::s2);
        hs1[g] = highPass (&Biquad::s1);
        hs2[g] = highPass (&Biquad::s2);
        w[g] = V { pair[0].firstWeight, pair[0].secondWeight, pair[1].firstWeight, pair[1].secondWeight };
        in[g][0] = pair[0].firstInput;
        in[g][1] = pair[0].secondInput;
        in[g][2] = pair[1].firstInput;
        in[g][3] = pair[1].secondInput;
    }

    for (int t = 0; t < numSamples; ++t)
    {
        for (std::size_t g = 0; g < numGroups; ++g)
        {
            const V x { in[g][0][t], in[g][1][t], in[g][2][t], in[g][3][t] };
            const V y = sb0[g] * x + ss1[g];
            ss1[g] = sb1[g] * x - sa1[g] * y + ss2[g];
            ss2[g] = sb2[g] * x - sa2[g] * y;

            const V z = hb0[g] * y + hs1[g];
            hs1[g] = hb1[g] * y - ha1[g] * z + hs2[g];
            hs2[g] = hb2[g] * y - ha2[g] * z;

            const V e = w[g] * (z * z);
            passes[2 * g].energy[t] += e[0] + e[1];
            passes[2 * g + 1].energy[t] += e[2] + e[3];
        }
    }

    for (std::size_t g = 0; g < numGroups; ++g)
        for (std::size_t p = 0; p < 2; ++p)
        {
            storeStates (*passes[2 * g + p].first, ss1[g][2 * p], ss2[g][2 * p], hs1[g][2 * p], hs2[g][2 * p]);
            storeStates (*passes[2 * g + p].second, ss1[g][2 * p + 1], ss2[g][2 * p + 1], hs1[g][2 * p + 1], hs2[g][2 * p + 1]);
        }
}

K19VARN_TARGET_AVX2 void filterTwoPairsWide (const KWeighting::PairPass* passes, int numSamples) noexcept
{
    filterPairsWide<1> (passes, numSamples);
}

K19VARN_TARGET_AVX2 void filterFourPairsWide (const KWeighting::PairPass* passes, int numSamples) noexcept
{
    filterPairsWide<2> (passes, numSamples);
}
#endif
} // namespace

void KWeighting::accumulateEnergy (const PairPass* passes, int numPasses, int numSamples, Varn::Simd::Level level) noexcept
{
    int p = 0;
#if K19VARN_X86_DISPATCH
    if (level != Varn::Simd::Level::baseline)
    {
        for (; p + 4 <= numPasses; p += 4)
            filterFourPairsWide (passes + p, numSamples);
        if (p + 2 <= numPasses)
        {
            filterTwoPairsWide (passes + p, numSamples);
            p += 2;
        }
    }
#endif
    (void) level;
    for (; p + 2 <= numPasses; p += 2)
        filterPairs<2> (passes + p, numSamples);
    if (p < numPasses)
        filterPairs<1> (passes + p, numSamples);
}
