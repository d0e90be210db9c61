#pragma once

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
} // namespace Varn::Testing
