#pragma once

#include <vector>

namespace Varn
{
/** A few seconds of synthesised drums and bass, hot enough to keep the
    clipper working: the renderer's demo and the benchmarks' loud program.
    Deterministic (fixed noise seed). Returns numChannels rows of samples;
    channels beyond the first two get a quieter decorrelated mix. */
std::vector<std::vector<float>> makeDemoProgram (double sampleRate, double seconds, int numChannels);

/** The same program 30 dB down: leaves the clipper idle. */
std::vector<std::vector<float>> makeQuietProgram (double sampleRate, double seconds, int numChannels);
} // namespace Varn
