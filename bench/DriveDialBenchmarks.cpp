// Cost of one repaint of the drive dial at the editor's default scale
// (780/700) on the software renderer, glow caches warm: a steady signal
// redraws cached halos only; a moving one re-renders the halos whose level
// changed (the signal arc's level-3 glow, the clip ring's level-1 glow).

#include "controls/DriveDial.h"
#include "look/PhosphorTheme.h"
#include "processor/Globals.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
constexpr float kScale = 780.0f / 700.0f;

struct Bench
{
    Bench()
    {
        dial = std::make_unique<DriveDial> (theme, *processor.parameterState.getParameter (pDriveSldr), &processor.undoManager);
        dial->setBounds (0, 0, 434, 300);
        processor.parameterState.getParameter (pDriveSldr)->setValueNotifyingHost (0.6f);
    }

    void paint (float signalDb, float clipDb)
    {
        dial->signalDb = signalDb;
        dial->clipRingDb = clipDb;

        // The editor's ground under the dial, then the dial itself.
        juce::Graphics g (image);
        g.fillAll (theme.background);
        g.addTransform (juce::AffineTransform::scale (kScale));
        dial->paint (g);
    }

    PluginProcessor processor;
    PhosphorTheme theme;
    std::unique_ptr<DriveDial> dial;
    juce::Image image { juce::Image::ARGB, juce::roundToInt (434.0f * kScale), juce::roundToInt (300.0f * kScale), true,
                        juce::SoftwareImageType() };
};

/** -20 .. +2 dBFS in 0.1 dB steps, and the clip depth 0 .. 6 dB in 0.01 dB steps. */
struct MovingMeter
{
    float next() { return signal = signal >= 2.0f - 0.05f ? -20.0f : signal + 0.1f; }
    float nextClip() { return clip = clip >= 6.0f - 0.005f ? 0.0f : clip + 0.01f; }

    float signal = -20.0f;
    float clip = 0.0f;
};

void BM_DriveDialSteady (benchmark::State& state)
{
    Bench bench;
    bench.paint (-6.0f, 2.5f); // warms the caches

    for (auto _ : state)
        bench.paint (-6.0f, 2.5f);
}
BENCHMARK (BM_DriveDialSteady)->Unit (benchmark::kMicrosecond);

// No signal arc and a dark clip ring: what the two meter glows add to a paint.
void BM_DriveDialSilent (benchmark::State& state)
{
    Bench bench;
    bench.paint (-140.0f, 0.0f);

    for (auto _ : state)
        bench.paint (-140.0f, 0.0f);
}
BENCHMARK (BM_DriveDialSilent)->Unit (benchmark::kMicrosecond);

void BM_DriveDialMovingSignalAndClip (benchmark::State& state)
{
    Bench bench;
    MovingMeter meter;
    bench.paint (-6.0f, 2.5f);

    for (auto _ : state)
        bench.paint (meter.next(), meter.nextClip());
}
BENCHMARK (BM_DriveDialMovingSignalAndClip)->Unit (benchmark::kMicrosecond);

void BM_DriveDialMovingSignalOnly (benchmark::State& state)
{
    Bench bench;
    MovingMeter meter;
    bench.paint (-6.0f, 2.5f);

    for (auto _ : state)
        bench.paint (meter.next(), 2.5f);
}
BENCHMARK (BM_DriveDialMovingSignalOnly)->Unit (benchmark::kMicrosecond);

void BM_DriveDialMovingClipOnly (benchmark::State& state)
{
    Bench bench;
    MovingMeter meter;
    bench.paint (-6.0f, 2.5f);

    for (auto _ : state)
        bench.paint (-6.0f, meter.nextClip());
}
BENCHMARK (BM_DriveDialMovingClipOnly)->Unit (benchmark::kMicrosecond);
} // namespace
