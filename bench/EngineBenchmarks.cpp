// The clipper and the oversampler on their own, stereo at 48 kHz in blocks
// of 512 host samples. "x realtime" is how many times faster than real time
// one core runs the stage.

#include "TestSignals.h"
#include "dsp/Oversampler8x.h"
#include "dsp/VarnDspModule.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr double kHostRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kChannels = 2;

// One second of programme, made at the host rate and brought to the 8x rate
// by the oversampler so the clipper sees what it sees in use: loud passages
// that keep the stabiliser and the shapers busy, or a quiet one that never
// engages them.
std::vector<double> makeProgramme (bool loud)
{
    const int hostLength = (int) kHostRate;
    auto host = Varn::Testing::makeProgramChannels (1, hostLength, loud ? 1.0 : 0.2, 1, kHostRate)[0];
    if (loud)
        Varn::Testing::shapeInSegments (host, { 1.0, 1.4, 0.7, 1.2 }, hostLength / 12);

    Oversampler8x oversampler;
    oversampler.prepare (1, kBlock);
    std::vector<double> out;
    out.reserve ((size_t) hostLength * 8);
    for (int pos = 0; pos + kBlock <= hostLength; pos += kBlock)
    {
        const double* in = host.data() + pos;
        oversampler.upsample (&in, 1, kBlock);
        const double* up = oversampler.getOversampledChannels()[0];
        out.insert (out.end(), up, up + 8 * kBlock);
    }
    return out;
}

void setRealtimeCounters (benchmark::State& state)
{
    const double hostFrames = (double) state.iterations() * kBlock;
    state.counters["host frames/s"] = benchmark::Counter (hostFrames, benchmark::Counter::kIsRate);
    state.counters["x realtime"] = benchmark::Counter (hostFrames / kHostRate, benchmark::Counter::kIsRate);
}

void clipperStereo (benchmark::State& state)
{
    const int flavour = (int) state.range (0);
    const bool loud = state.range (1) != 0;
    const int length = 8 * kBlock;

    const auto programme = makeProgramme (loud);
    VarnDspModule clipper;
    clipper.prepare (8.0 * kHostRate, kChannels);
    clipper.setParameters (loud ? 9.0f : 0.0f, flavour);

    std::vector<double> work ((size_t) (2 * length));
    size_t pos = 0;
    for (auto _ : state)
    {
        clipper.resetBlockStatistics (length);
        std::copy_n (programme.begin() + (std::ptrdiff_t) pos, length, work.begin());
        std::copy_n (programme.begin() + (std::ptrdiff_t) pos, length, work.begin() + length);
        clipper.processChannelPair (0, work.data(), 1, work.data() + length, length); // as the processor runs them
        benchmark::DoNotOptimize (work.data());
        pos = (pos + (size_t) length) % (programme.size() - (size_t) length);
    }
    setRealtimeCounters (state);
}

void oversamplerStereo (benchmark::State& state)
{
    Oversampler8x oversampler;
    oversampler.prepare (kChannels, kBlock);

    std::vector<std::vector<double>> host { Varn::Testing::makeNoise (kBlock, 2, 0.5), Varn::Testing::makeNoise (kBlock, 3, 0.5) };
    double* pointers[kChannels] = { host[0].data(), host[1].data() };

    for (auto _ : state)
    {
        oversampler.upsample (pointers, kChannels, kBlock);
        oversampler.downsample (pointers, kChannels, kBlock);
        benchmark::DoNotOptimize (pointers[0]);
    }
    setRealtimeCounters (state);
}
} // namespace

BENCHMARK (clipperStereo)
    ->ArgNames ({ "flavour", "loud" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (oversamplerStereo)->Unit (benchmark::kMicrosecond);
