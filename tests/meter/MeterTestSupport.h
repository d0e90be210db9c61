#pragma once

#include "meter/VarnMeter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace MeterTest
{
constexpr double kRate = 48000.0;

/** A bus as planar channels. */
using Program = std::vector<std::vector<double>>;

inline Program silence (int numChannels, int numSamples)
{
    return Program ((size_t) numChannels, std::vector<double> ((size_t) numSamples, 0.0));
}

inline double gainOf (double db) { return std::pow (10.0, db / 20.0); }

/** Adds a sine of the given peak level (dBFS) to one channel over [start, start + length). */
inline void addSine (Program& p, int channel, double frequency, double levelDb, int start, int length)
{
    const double a = gainOf (levelDb);
    auto& x = p[(size_t) channel];
    for (int t = start; t < std::min (start + length, (int) x.size()); ++t)
        x[(size_t) t] += a * std::sin (2.0 * std::numbers::pi * frequency * t / kRate);
}

/** Deterministic white noise, uniform in [-1, 1) scaled to an RMS level in dB. */
inline void addNoise (Program& p, int channel, double rmsDb, int start, int length, uint64_t seed)
{
    const double a = gainOf (rmsDb) * std::sqrt (3.0);
    auto& x = p[(size_t) channel];
    uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
    for (int t = start; t < std::min (start + length, (int) x.size()); ++t)
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        const double u = (double) (s >> 11) / 9007199254740992.0; // [0, 1)
        x[(size_t) t] += a * (2.0 * u - 1.0);
    }
}

/** Feeds a program through the output (or input) loudness in blocks of a fixed size.
    numChannels below the program's channel count hides the channels above it. */
inline void feed (VarnMeter& meter, const Program& p, int blockSize, bool output = true, int start = 0, int end = -1,
                  int numChannels = -1)
{
    const int total = p.empty() ? 0 : (int) p[0].size();
    if (end < 0)
        end = total;

    std::vector<const double*> ptrs (p.size());
    for (int pos = start; pos < end; pos += blockSize)
    {
        const int n = std::min (blockSize, end - pos);
        for (size_t c = 0; c < p.size(); ++c)
            ptrs[c] = p[c].data() + pos;
        const int visible = numChannels < 0 ? (int) ptrs.size() : numChannels;
        if (output)
            meter.processOutputLoudness (ptrs.data(), visible, n);
        else
            meter.processInputLoudness (ptrs.data(), visible, n);
    }
}

inline void prepareStereo (VarnMeter& meter, double rate = kRate)
{
    meter.prepare (rate, { 0, 1 }, {}, { 0, 0 }, { 1.0, 1.0 });
}

/** 5.1 as L R C LFE Ls Rs: LFE apart, the surrounds weighted. */
inline void prepareFiveOne (VarnMeter& meter, double rate = kRate)
{
    meter.prepare (rate, { 0, 1, 2, 4, 5 }, { 3 }, { 0, 0, 0, 1, 1 }, { 1.0, 1.0, 1.0, 1.41, 1.41 });
}

/** |H| in dB of a normalised biquad b0..b2 / (1 + a1 z^-1 + a2 z^-2) at f. */
inline double biquadGainDb (double b0, double b1, double b2, double a1, double a2, double f, double rate = kRate)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * std::numbers::pi * f / rate);
    const std::complex<double> z2 = z1 * z1;
    return 20.0 * std::log10 (std::abs ((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2)));
}

inline double kWeightingGainDb (const KWeighting& k, double f, double rate = kRate)
{
    const auto& s = k.shelf;
    const auto& h = k.highPass;
    return biquadGainDb (s.b0, s.b1, s.b2, s.a1, s.a2, f, rate) + biquadGainDb (h.b0, h.b1, h.b2, h.a1, h.a2, f, rate);
}
} // namespace MeterTest
