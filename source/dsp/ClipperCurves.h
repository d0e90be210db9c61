#pragma once

#include "dsp/VarnDspModule.h"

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

inline double runBell (const VarnDspModule::Biquad& f, std::array<double, 4>& s, double x) noexcept
{
    const double y = f.b0 * x + f.b1 * s[0] + f.b2 * s[1] - f.a1 * s[2] - f.a2 * s[3];
    s[1] = s[0];
    s[0] = x;
    s[3] = s[2];
    s[2] = y;
    return y;
}

// Runs a bell in place over a stretch, with its state in registers.
inline void runBellOver (const VarnDspModule::Biquad& f, std::array<double, 4>& state, double* y, int n) noexcept
{
    auto s = state;
    for (int i = 0; i < n; ++i)
        y[i] = runBell (f, s, y[i]);
    state = s;
}
} // namespace Varn::Clipper
