/*
 * Builds a two-stage biquad filter (a high shelf followed by a high-pass) and runs it over audio,
 * adding each output sample's weighted square into per-sample energy rows. setSampleRate computes
 * both coefficient sets. reset clears only the states. Both energy paths copy coefficients and
 * states into locals and run the same recursion as processSample. They then write the states back
 * through storeStates. The static pair path packs two channels per pass into SIMD lanes, uses
 * wider kernels when the level allows, and leaves any odd pass to a one-pair kernel.
 */
#include "meter/KWeighting.h"

#include "dsp/simd/SimdVector.h"

#include <cmath>
#include <cstddef>

void KWeighting::setSampleRate (double sampleRate) noexcept
{
    // Clearing both biquads before the rate check gives identity coefficients (b0 = 1, the rest 0)
    // and zero states, so a rejected rate leaves a pass-through filter rather than the old
    // coefficients.
    shelf = {};
    highPass = {};

    // Written as a negation so that NaN, which fails every comparison, also takes the early
    // return.
    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
        return;

    {
        const double w = 10568.129191116848 / sampleRate; // 2 pi 1681.97 Hz
        const double cosW = std::cos (w);
        // alpha = sin (w) / (2 Q) with 2 Q = 1.4142, so the shelf's Q is about 0.7071.
        const double alpha = std::sin (w) / 1.4142;
        const double A = 1.2589254117941673; // +4 dB
        const double r = 2.244036908603927;  // 2 sqrt (A)
        // Every coefficient below is divided by a0, so the recursions treat the leading
        // denominator coefficient as 1.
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
        // This high-pass form has a symmetric numerator, so b2 equals b0.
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
    // Summing the four states tests them in one call: a single NaN or infinity makes the sum
    // non-finite, and then all four are cleared together, so neither stage keeps a half-valid
    // state.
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
    // Copies of the filter's coefficients and states; the states evolve only here and reach the
    // KWeighting only through storeInto.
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
        // These are the same expressions in the same order as processSample and filterPairs, so
        // every path gives the same bits for the same input.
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

} // namespace

void KWeighting::accumulateEnergy (const double* input, double* energy, int numSamples, double weight) noexcept
{
    // The object itself is untouched during the loop; without the storeInto call below, the next
    // call would restart from the old states.
    Runner run (*this);
    for (int t = 0; t < numSamples; ++t)
    {
        const double z = run (input[t]);
        // Adds to the row instead of overwriting it, so several channels' calls sum into one row.
        energy[t] += weight * (z * z);
    }
    run.storeInto (*this);
}

namespace
{
// Pairs of channels side by side in vectors of Width doubles (Width / 2
// pairs each), Vectors of them in one loop: every recursion is an
// independent dependency chain, so each hides the others' latency. The
// same operations in the same order in every lane, nothing fused, so any
// grouping on any instruction set gives the same bits. The baseline runs
// one or two vectors of one pair; with AVX a vector carries two pairs in
// half the instructions (without it sixteen registers cannot hold even two
// pairs' coefficients, and the loop is bound by its instruction count
// rather than by the recursion).
template <int Width, std::size_t Vectors>
K19VARN_INLINE void filterPairs (const KWeighting::PairPass* passes, int numSamples) noexcept
{
    using V = Varn::Simd::Vec<Width>;
    using Biquad = KWeighting::Biquad;
    // Each pass takes two adjacent lanes, the even lane for first and the odd lane for second. One
    // call therefore consumes Vectors * Width / 2 passes, and the caller must supply that many.
    constexpr auto lanes = static_cast<std::size_t> (Width);
    constexpr std::size_t pairsPerVector = lanes / 2;

    V sb0[Vectors], sb1[Vectors], sb2[Vectors], sa1[Vectors], sa2[Vectors];
    V hb0[Vectors], hb1[Vectors], hb2[Vectors], ha1[Vectors], ha2[Vectors], w[Vectors];
    V ss1[Vectors], ss2[Vectors], hs1[Vectors], hs2[Vectors];
    KWeighting* filter[Vectors][lanes];
    const double* in[Vectors][lanes];
    for (std::size_t g = 0; g < Vectors; ++g)
    {
        for (std::size_t l = 0; l < lanes; ++l)
        {
            // Lane l of vector g belongs to pass g * pairsPerVector + l / 2; with Width 4 and
            // Vectors 2, the lanes of vector 1 map to passes 2, 2, 3, 3.
            const KWeighting::PairPass& pass = passes[g * pairsPerVector + l / 2];
            filter[g][l] = l % 2 == 0 ? pass.first : pass.second;
            in[g][l] = l % 2 == 0 ? pass.firstInput : pass.secondInput;
            w[g][l] = l % 2 == 0 ? pass.firstWeight : pass.secondWeight;
        }
        // The pointer-to-member pair picks the biquad and the field to read, one lane per filter.
        auto gather = [&] (Biquad KWeighting::*biquad, double Biquad::*m) K19VARN_INLINE_LAMBDA {
            V v;
            for (std::size_t l = 0; l < lanes; ++l)
                v[l] = (filter[g][l]->*biquad).*m;
            return v;
        };
        sb0[g] = gather (&KWeighting::shelf, &Biquad::b0);
        sb1[g] = gather (&KWeighting::shelf, &Biquad::b1);
        sb2[g] = gather (&KWeighting::shelf, &Biquad::b2);
        sa1[g] = gather (&KWeighting::shelf, &Biquad::a1);
        sa2[g] = gather (&KWeighting::shelf, &Biquad::a2);
        hb0[g] = gather (&KWeighting::highPass, &Biquad::b0);
        hb1[g] = gather (&KWeighting::highPass, &Biquad::b1);
        hb2[g] = gather (&KWeighting::highPass, &Biquad::b2);
        ha1[g] = gather (&KWeighting::highPass, &Biquad::a1);
        ha2[g] = gather (&KWeighting::highPass, &Biquad::a2);
        ss1[g] = gather (&KWeighting::shelf, &Biquad::s1);
        ss2[g] = gather (&KWeighting::shelf, &Biquad::s2);
        hs1[g] = gather (&KWeighting::highPass, &Biquad::s1);
        hs2[g] = gather (&KWeighting::highPass, &Biquad::s2);
    }

    // Time is the outer loop, so at each sample the passes add to their rows in the order given,
    // which fixes the summation order for rows that several passes share.
    for (int t = 0; t < numSamples; ++t)
    {
        for (std::size_t g = 0; g < Vectors; ++g)
        {
            V x;
            for (std::size_t l = 0; l < lanes; ++l)
                x[l] = in[g][l][t];

            const V y = sb0[g] * x + ss1[g];
            ss1[g] = sb1[g] * x - sa1[g] * y + ss2[g];
            ss2[g] = sb2[g] * x - sa2[g] * y;

            const V z = hb0[g] * y + hs1[g];
            hs1[g] = hb1[g] * y - ha1[g] * z + hs2[g];
            hs2[g] = hb2[g] * y - ha2[g] * z;

            const V e = w[g] * (z * z);
            for (std::size_t q = 0; q < pairsPerVector; ++q)
                passes[g * pairsPerVector + q].energy[t] += e[2 * q] + e[2 * q + 1];
        }
    }

    // Each lane goes back through storeStates on its own, so a non-finite lane resets only its own
    // filter.
    for (std::size_t g = 0; g < Vectors; ++g)
        for (std::size_t l = 0; l < lanes; ++l)
            storeStates (*filter[g][l], ss1[g][l], ss2[g][l], hs1[g][l], hs2[g][l]);
}

void filterOnePair (const KWeighting::PairPass* passes, int numSamples) noexcept { filterPairs<2, 1> (passes, numSamples); }
void filterTwoPairs (const KWeighting::PairPass* passes, int numSamples) noexcept { filterPairs<2, 2> (passes, numSamples); }

#if K19VARN_X86_DISPATCH
K19VARN_TARGET_AVX2 void filterTwoPairsWide (const KWeighting::PairPass* passes, int numSamples) noexcept
{
    // Four lanes hold two passes per vector; this kernel handles two passes, and
    // filterFourPairsWide handles four.
    filterPairs<4, 1> (passes, numSamples);
}

K19VARN_TARGET_AVX2 void filterFourPairsWide (const KWeighting::PairPass* passes, int numSamples) noexcept
{
    filterPairs<4, 2> (passes, numSamples);
}
#endif
} // namespace

void KWeighting::accumulateEnergy (const PairPass* passes, int numPasses, int numSamples, Varn::Simd::Level level) noexcept
{
    // p counts the passes already handled. With 7 passes above baseline there is one four-pass
    // call, one two-pass call, then filterOnePair. At baseline there are three filterTwoPairs
    // calls, then filterOnePair.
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
        filterTwoPairs (passes + p, numSamples);
    // At most one pass is left here, since the loop above takes them two at a time.
    if (p < numPasses)
        filterOnePair (passes + p, numSamples);
}
