#pragma once

// The signals tests and benchmarks feed the engine: framework-free, and the
// same for the same seed on every machine.

#include <cmath>
#include <random>
#include <vector>

namespace Varn::Testing
{
/** Deterministic white noise, uniform in [-amplitude, amplitude]. */
inline std::vector<double> makeNoise (int length, unsigned seed, double amplitude = 1.0)
{
    std::mt19937_64 rng (seed);
    std::uniform_real_distribution<double> noise (-amplitude, amplitude);
    std::vector<double> out ((size_t) length);
    for (auto& s : out)
        s = noise (rng);
    return out;
}

/** A busy program: on every channel a low tone (a different one per
    channel), a 2750 Hz tone and white noise, at most peak in magnitude.
    At a peak near full scale it keeps the clipper and its stabiliser busy. */
inline std::vector<std::vector<double>> makeProgramChannels (int numChannels, int numSamples, double peak, unsigned seed = 7,
                                                             double sampleRate = 48000.0)
{
    constexpr double twoPi = 6.283185307179586;
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::vector<std::vector<double>> program ((size_t) numChannels, std::vector<double> ((size_t) numSamples));
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            program[(size_t) ch][(size_t) i] = peak
                                               * (0.55 * std::sin (twoPi * (110.0 + 30.0 * ch) * t)
                                                  + 0.3 * std::sin (twoPi * 2750.0 * t) + 0.15 * noise (random));
        }
    return program;
}

/** The same program in a buffer of the host's kind (juce::AudioBuffer<float>
    or <double>, or anything with that constructor and setSample). */
template <typename Buffer>
Buffer makeProgramBuffer (int numChannels, int numSamples, double peak, unsigned seed = 7, double sampleRate = 48000.0)
{
    const auto program = makeProgramChannels (numChannels, numSamples, peak, seed, sampleRate);
    Buffer buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, static_cast<decltype (buffer.getSample (0, 0))> (program[(size_t) ch][(size_t) i]));
    return buffer;
}

/** Scales consecutive segments of a signal by the levels in turn, over and
    over: quiet and loud passages, and silences when a level is 0. */
inline void shapeInSegments (std::vector<double>& signal, const std::vector<double>& levels, int segmentLength)
{
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] *= levels[(i / (size_t) segmentLength) % levels.size()];
}
} // namespace Varn::Testing
