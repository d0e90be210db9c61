// Cost of repainting the readout panel (with its TRIM knob, value field and
// reset button) and the knob alone, at the editor's default 780-pixel window
// scale on the software renderer, glow caches warm: the same readings every
// paint, and new readings every paint (every cached value text redrawn).

#include "controls/ReadoutPanel.h"
#include "controls/TrimKnob.h"
#include "look/PhosphorLookAndFeel.h"
#include "processor/Globals.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr float scale = 780.0f / 700.0f;

struct Bench
{
    PluginProcessor processor;
    PhosphorTheme theme;
    PhosphorLookAndFeel laf { theme };

    juce::RangedAudioParameter& trim() { return *processor.parameterState.getParameter (pTrimSldr); }
};

/** Paints a component as the editor would, scaled into a software image. */
struct Canvas
{
    explicit Canvas (juce::Component& c)
        : component (c),
          image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale), juce::roundToInt ((float) c.getHeight() * scale),
                 true, juce::SoftwareImageType())
    {
    }

    void paint (const PhosphorTheme& theme)
    {
        juce::Graphics g (image);
        g.fillAll (theme.background);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, true);
    }

    juce::Component& component;
    juce::Image image;
};

void setReadings (ReadoutPanel& panel, int tick)
{
    // Values that differ from paint to paint in every displayed digit.
    const auto t = (float) (tick % 1000);
    panel.peakInDb = -12.0f + 0.37f * std::sin (t);
    panel.clipDepthDb = 2.0f + 0.11f * (float) (tick % 17);
    panel.clipPercent = 0.5f + 0.13f * (float) (tick % 11);
    panel.truePeakDb = -1.0f + 0.0017f * (float) (tick % 301);
    panel.truePeakMaxDb = -0.5f + 0.0013f * (float) (tick % 257);
    panel.integratedLufs = -14.0f + 0.1f * (float) (tick % 23);
    panel.lraLu = 4.0f + 0.1f * (float) (tick % 29);
    panel.lfePeakDb = -20.0f + 0.1f * (float) (tick % 31);
    panel.clipBalanceFront = 50.0f + 0.1f * (float) (tick % 37);
    panel.clipBalanceSurround = 30.0f - 0.1f * (float) (tick % 41);
    panel.clipBalanceHeight = 20.0f - 0.1f * (float) (tick % 43);
    panel.matchReadout = -1.0f + 0.1f * (float) (tick % 19);
}

void BM_ReadoutPanel (benchmark::State& state, bool surround, bool moving)
{
    Bench bench;
    ReadoutPanel panel (bench.theme, bench.trim(), surround, surround, surround);
    panel.setLookAndFeel (&bench.laf);
    panel.setBounds (ReadoutPanel::getDesignBounds());
    panel.loudnessValid = true;
    panel.matchReadoutValid = true;
    setReadings (panel, 0);

    Canvas canvas (panel);
    canvas.paint (bench.theme); // warms the glow caches

    int tick = 0;
    for (auto _ : state)
    {
        if (moving)
            setReadings (panel, ++tick);
        canvas.paint (bench.theme);
        benchmark::DoNotOptimize (canvas.image.getPixelAt (100, 100));
    }
    panel.setLookAndFeel (nullptr);
}
BENCHMARK_CAPTURE (BM_ReadoutPanel, stereo_steady, false, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_ReadoutPanel, stereo_moving, false, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_ReadoutPanel, 7_1_4_steady, true, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_ReadoutPanel, 7_1_4_moving, true, true)->Unit (benchmark::kMicrosecond);

void BM_TrimKnob (benchmark::State& state, bool moving)
{
    Bench bench;
    auto& trim = bench.trim();
    TrimKnob knob (bench.theme, trim);
    knob.setBounds (0, 0, 56, 56);
    trim.setValueNotifyingHost (trim.convertTo0to1 (12.0f));

    Canvas canvas (knob);
    canvas.paint (bench.theme);

    int tick = 0;
    for (auto _ : state)
    {
        if (moving)
            trim.setValueNotifyingHost (trim.convertTo0to1 (0.1f * (float) (++tick % 300)));
        canvas.paint (bench.theme);
        benchmark::DoNotOptimize (canvas.image.getPixelAt (28, 28));
    }
}
BENCHMARK_CAPTURE (BM_TrimKnob, steady, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_TrimKnob, moving, true)->Unit (benchmark::kMicrosecond);
} // namespace
