// Realtime factor of processBlock: seconds of audio processed per second of
// one core, block 512, with a loud program that keeps the clipper working and
// a quiet one that leaves it idle.
#include "DemoProgram.h"
#include "processor/BusLayouts.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace
{
constexpr int blockSize = 512;

// The benchmarked layouts, by their names in the layout table; the
// benchmark's "layout" argument is an index into this list.
const char* const kLayouts[] = { "mono", "stereo", "5.1", "7.1.4", "9.1.6" };

juce::AudioChannelSet layoutFor (int index)
{
    return Varn::findBusLayoutNamed (kLayouts[juce::jlimit (0, (int) std::size (kLayouts) - 1, index)])->channels();
}

void processBlockRealtime (benchmark::State& state)
{
    const auto set = layoutFor ((int) state.range (0));
    const double sampleRate = (double) state.range (1);
    const bool loud = state.range (2) != 0;
    const int numChannels = set.size();

    PluginProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    if (auto* drive = processor.parameterState.getParameter (pDriveSldr))
        drive->setValueNotifyingHost (drive->convertTo0to1 (9.0f));
    processor.prepareToPlay (sampleRate, blockSize);

    const double seconds = 4.0;
    const auto program = loud ? Varn::makeDemoProgram (sampleRate, seconds, numChannels)
                              : Varn::makeQuietProgram (sampleRate, seconds, numChannels);
    const int length = (int) program[0].size();
    juce::AudioBuffer<double> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        // The next block of the program, in at most two runs: a plain copy
        // keeps the harness's own share of the time small.
        const int first = std::min (blockSize, length - position);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* source = program[(size_t) ch].data();
            double* destination = buffer.getWritePointer (ch);
            std::copy_n (source + position, first, destination);
            std::copy_n (source, blockSize - first, destination + first);
        }
        position = (position + blockSize) % length;
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["realtime"] = benchmark::Counter ((double) blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
    // Host samples of one channel per microsecond: flat when the cost grows
    // in proportion to the channel count.
    state.counters["ch_samples/us"] = benchmark::Counter ((double) (blockSize * numChannels) * 1.0e-6, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel (set.getDescription().toStdString() + (loud ? " loud" : " quiet"));
}
} // namespace

// Every layout at 48 kHz (the cost per channel against the channel count),
// and stereo at the higher rates (the cost against the rate).
BENCHMARK (processBlockRealtime)
    ->ArgNames ({ "layout", "rate", "loud" })
    ->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 48000 }, { 1, 0 } })
    ->ArgsProduct ({ { 1 }, { 96000, 192000 }, { 1, 0 } })
    ->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // The processor writes its default preset at construction: keep that out of the user's folders.
    const auto home = std::filesystem::temp_directory_path() / "k19varn-bench-home";
    std::filesystem::create_directories (home);
    setenv ("XDG_DATA_HOME", home.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", home.c_str(), 1);

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
