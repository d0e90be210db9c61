#pragma once

#include "dsp/VarnDspModule.h"
#include "dsp/simd/SimdVector.h"

#include <array>
#include <cmath>

/**
    The flavours' curves and the bells around them, one sample at a time: the
    reference the vector shaper follows, and what VarnDspModule::shape() gives.
*/
namespace Varn::Clipper
{
inline constexpr double kPi = 3.14159265358979323846;

// Knees of the shapers: magnitudes up to the knee pass unchanged.
inline constexpr double kVintageKneePos = 0.89125; // -1.0 dBFS
inline constexpr double kVintageKneeNeg = 0.8414;  // -1.5 dBFS
inline constexpr double kModernKnee = 0.95499;     // -0.4 dBFS
inline constexpr double kSharpKnee = 0.94406;      // -0.5 dBFS

// Past this the Gaussian term of the SHARP curve is exactly zero in double
// precision, while u^3 e^(-u^2) would turn into inf * 0 for huge u.
inline constexpr double kSharpGaussLimit = 40.0;

inline double tanhKnee (double magnitude, double knee) noexcept
{
    if (magnitude <= knee)
        return magnitude;

    const double width = 1.0 - knee;
    return knee + width * std::tanh ((magnitude - knee) / width);
}

inline double sharpKnee (double magnitude) noexcept
{
    if (magnitude <= kSharpKnee)
        return magnitude;

    const double width = 1.0 - kSharpKnee;
    const double u = (magnitude - kSharpKnee) / width;
    const double gauss = u < kSharpGaussLimit ? 0.5 * u * u * u * std::exp (-u * u) : 0.0;
    return kSharpKnee + width * (std::tanh (u) - gauss);
}

inline double shapeSample (int flavour, double y) noexcept
{
    const double magnitude = std::abs (y);
    double shaped;
    if (flavour == 0)
        shaped = tanhKnee (magnitude, y >= 0.0 ? kVintageKneePos : kVintageKneeNeg);
    else if (flavour == 1)
        shaped = tanhKnee (magnitude, kModernKnee);
    else
        shaped = sharpKnee (magnitude);
    return std::copysign (shaped, y);
}

/** Peaking bell at f0; amplitude is 10^(gain in dB / 40). */
VarnDspModule::Biquad makePeakingBell (double f0, double q, double amplitude, double rate) noexcept;

// Runs a bell in place over a stretch, for Lanes channels side by side with
// their states in registers. Fused sums the taps with multiply-adds rounded
// once, the previous output last: its chain from one sample to the next is
// then a single multiply-add.
template <int Lanes, bool Fused>
K19VARN_INLINE void runBellsOver (const VarnDspModule::Biquad& f, std::array<double, 4>* const* states, double* const* ys, int n) noexcept
{
    constexpr auto numLanes = static_cast<std::size_t> (Lanes);
    double x1[numLanes], x2[numLanes], y1[numLanes], y2[numLanes];
    double* y[numLanes];
    for (int c = 0; c < Lanes; ++c)
    {
        const auto& s = *states[c];
        x1[c] = s[0];
        x2[c] = s[1];
        y1[c] = s[2];
        y2[c] = s[3];
        y[c] = ys[c];
    }

    for (int i = 0; i < n; ++i)
    {
        for (int c = 0; c < Lanes; ++c)
        {
            const double x = y[c][i];
            double out;
            if constexpr (Fused)
            {
                double sum = f.b0 * x;
                sum = Simd::multiplyAdd<true> (f.b1, x1[c], sum);
                sum = Simd::multiplyAdd<true> (f.b2, x2[c], sum);
                sum = Simd::multiplyAdd<true> (-f.a2, y2[c], sum);
                out = Simd::multiplyAdd<true> (-f.a1, y1[c], sum);
            }
            else
            {
                out = f.b0 * x + f.b1 * x1[c] + f.b2 * x2[c] - f.a1 * y1[c] - f.a2 * y2[c];
            }
            x2[c] = x1[c];
            x1[c] = x;
            y2[c] = y1[c];
            y1[c] = out;
            y[c][i] = out;
        }
    }

    for (int c = 0; c < Lanes; ++c)
        *states[c] = { x1[c], x2[c], y1[c], y2[c] };
}
} // namespace Varn::Clipper
