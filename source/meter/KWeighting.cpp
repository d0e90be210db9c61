#include "meter/KWeighting.h"

#include <cmath>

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

    void storeInto (KWeighting& k) const noexcept
    {
        // A state spoilt by non-finite input would keep the meter silent for good.
        const bool finite = std::isfinite (ss1 + ss2 + hs1 + hs2);
        k.shelf.s1 = finite ? ss1 : 0.0;
        k.shelf.s2 = finite ? ss2 : 0.0;
        k.highPass.s1 = finite ? hs1 : 0.0;
        k.highPass.s2 = finite ? hs2 : 0.0;
    }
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

void KWeighting::accumulateEnergy (KWeighting& first, const double* firstInput, double firstWeight,
                                   KWeighting& second, const double* secondInput, double secondWeight,
                                   double* energy, int numSamples) noexcept
{
    // Both channels side by side in one vector register (the recursion cannot
    // be vectorised along time, but it can across channels): about twice the
    // throughput of two one-channel passes. Identical arithmetic per lane.
    auto pair = [] (double a, double b) noexcept { return Pair { a, b }; };

    const Pair sb0 = pair (first.shelf.b0, second.shelf.b0), sb1 = pair (first.shelf.b1, second.shelf.b1),
               sb2 = pair (first.shelf.b2, second.shelf.b2), sa1 = pair (first.shelf.a1, second.shelf.a1),
               sa2 = pair (first.shelf.a2, second.shelf.a2);
    const Pair hb0 = pair (first.highPass.b0, second.highPass.b0), hb1 = pair (first.highPass.b1, second.highPass.b1),
               hb2 = pair (first.highPass.b2, second.highPass.b2), ha1 = pair (first.highPass.a1, second.highPass.a1),
               ha2 = pair (first.highPass.a2, second.highPass.a2);
    const Pair w = pair (firstWeight, secondWeight);
    Pair ss1 = pair (first.shelf.s1, second.shelf.s1), ss2 = pair (first.shelf.s2, second.shelf.s2);
    Pair hs1 = pair (first.highPass.s1, second.highPass.s1), hs2 = pair (first.highPass.s2, second.highPass.s2);

    for (int t = 0; t < numSamples; ++t)
    {
        const Pair x = pair (firstInput[t], secondInput[t]);
        const Pair y = sb0 * x + ss1;
        ss1 = sb1 * x - sa1 * y + ss2;
        ss2 = sb2 * x - sa2 * y;

        const Pair z = hb0 * y + hs1;
        hs1 = hb1 * y - ha1 * z + hs2;
        hs2 = hb2 * y - ha2 * z;

        const Pair e = w * (z * z);
        energy[t] += e[0] + e[1];
    }

    KWeighting* const filters[2] = { &first, &second };
    for (int l = 0; l < 2; ++l)
    {
        const bool finite = std::isfinite (ss1[l] + ss2[l] + hs1[l] + hs2[l]);
        filters[l]->shelf.s1 = finite ? ss1[l] : 0.0;
        filters[l]->shelf.s2 = finite ? ss2[l] : 0.0;
        filters[l]->highPass.s1 = finite ? hs1[l] : 0.0;
        filters[l]->highPass.s2 = finite ? hs2[l] : 0.0;
    }
}
