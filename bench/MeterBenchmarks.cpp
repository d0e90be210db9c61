// Cost of the meter's per-block work, reported per sample and channel.
#include "dsp/VarnDspModule.h"
#include "meter/VarnMeter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
// The bus holds one sine buffer per channel and the read pointers the meter takes.
struct Bus
{
    std::vector<std::vector<double>> samples;
    std::vector<const double*> pointers;

    Bus (int numChannels, int numSamples)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            std::vector<double> x ((size_t) numSamples);
            for (int t = 0; t < numSamples; ++t)
                x[(size_t) t] = 0.3 * std::sin (2.0 * std::numbers::pi * (200.0 + 150.0 * ch) * t / 48000.0);
            samples.push_back (std::move (x));
        }
        for (auto& x : samples)
            pointers.push_back (x.data());
    }
};

void prepareBus (VarnMeter& meter, int numChannels)
{
    std::vector<int> processed, groups;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        processed.push_back (ch);
        // The first three channels form group 0 and the rest group 1; with 6 channels that gives
        // 0,0,0,1,1,1.
        groups.push_back (ch < 3 ? 0 : 1);
    }
    meter.prepare (48000.0, processed, {}, groups, std::vector<double> ((size_t) numChannels, 1.0));
}

// Args: channels, block size.
void outputLoudness (benchmark::State& state)
{
    const int numChannels = (int) state.range (0), blockSize = (int) state.range (1);
    VarnMeter meter;
    prepareBus (meter, numChannels);
    Bus bus (numChannels, blockSize);

    for (auto _ : state)
    {
        meter.processOutputLoudness (bus.pointers.data(), numChannels, blockSize);
        benchmark::DoNotOptimize (meter.outFrameEnergy);
    }
    state.SetItemsProcessed (state.iterations() * blockSize * numChannels); // channel-samples
}
BENCHMARK (outputLoudness)->Args ({ 1, 512 })->Args ({ 2, 64 })->Args ({ 2, 512 })->Args ({ 6, 512 })->Args ({ 12, 512 })->Args ({ 16, 4096 });

void blockStatisticsAndPublish (benchmark::State& state)
{
    VarnMeter meter;
    prepareBus (meter, 6);
    VarnDspModule clipper;
    // The clipper's block statistics are set directly: a 512-sample host block at 8x, with 6
    // channels giving 24576 samples.
    clipper.blockLength = 8 * 512;
    clipper.blockCeiling = 0.97724;
    clipper.blockSampleCount = 6 * 8 * 512;
    clipper.channelOverCounts.assign (6, 100);
    MeterReadings readings;

    double peak = 0.5;
    for (auto _ : state)
    {
        // The peak grows by 1% per iteration from 0.5 and passes 1.5 after about 111 steps, then
        // wraps. The over count therefore cycles through roughly 500 to 1515.
        peak = peak > 1.5 ? 0.5 : peak * 1.01;
        clipper.blockPeakIn = peak;
        clipper.blockPeakOut = 0.9 * peak;
        clipper.blockOverCount = (int64_t) (peak * 1000.0);
        meter.updateBlockStatistics (clipper);
        meter.publish (readings);
    }
}
BENCHMARK (blockStatisticsAndPublish);
} // namespace

// This binary's main comes from the benchmark library, without the JUCE GUI initialiser used by
// the painting benchmarks.
BENCHMARK_MAIN();
