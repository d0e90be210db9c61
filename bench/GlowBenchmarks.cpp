// Cost of the phosphor glow: an uncached level-3 halo over a 334 x 334
// region (the drive dial's arc), the same trace redrawn from its cache, and
// a level-1 glowing text as the readouts draw it.

#include "look/PhosphorGlow.h"
#include "look/PhosphorTheme.h"
#include "look/VarnDraw.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// A 274 x 274 arc at (30, 30): with the 30-pixel level-3 margin, its glow
// region is exactly 334 x 334, rendered at half resolution.
juce::Path dialArc()
{
    juce::Path arc;
    // JUCE measures the angles clockwise from twelve o'clock, so the arc runs from -2.4 to 2.4
    // radians through the top. That leaves a gap of about 1.48 radians at the bottom, like the
    // dial's travel.
    arc.addCentredArc (167.0f, 167.0f, 135.0f, 135.0f, 0.0f, -2.4f, 2.4f, true);
    return arc;
}

// The glow is drawn without a cache, so every iteration pays the full level-3 cost that drawGlowed
// incurs, not a reuse of earlier work.
void BM_UncachedLevel3Halo (benchmark::State& state)
{
    juce::Image target (juce::Image::ARGB, 334, 334, true);
    juce::Graphics g (target);
    const auto arc = dialArc();
    // These are the arc's stroke bounds, not the 334 x 334 image; drawGlowed adds the level's own
    // margin around them.
    const juce::Rectangle<float> bounds (30.0f, 30.0f, 274.0f, 274.0f);

    for (auto _ : state)
    {
        PhosphorGlow::drawGlowed (g, bounds, 3, [&] (juce::Graphics& c) {
            c.setColour (juce::Colour (0xFFFFD700));
            c.strokePath (arc, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        });
    }
}
BENCHMARK (BM_UncachedLevel3Halo)->Unit (benchmark::kMicrosecond);

void BM_HaloPairOnly (benchmark::State& state)
{
    const auto arc = dialArc();
    const juce::Rectangle<int> region (0, 0, 334, 334);

    for (auto _ : state)
    {
        // Only the halo pair is made here, with no compositing onto a target. The region sits at
        // the origin, and getSigmas (3) supplies the level-3 blur widths that drawGlowed would
        // use.
        auto halos = PhosphorGlow::renderHaloPair (region, PhosphorGlow::getSigmas (3), [&] (juce::Graphics& c) {
            c.setColour (juce::Colour (0xFFFFD700));
            c.strokePath (arc, juce::PathStrokeType (3.0f));
        });
        // Keeps the rendered pair from being discarded as unused, so its cost stays in the timing.
        benchmark::DoNotOptimize (halos.tightHalo);
    }
}
BENCHMARK (BM_HaloPairOnly)->Unit (benchmark::kMicrosecond);

void BM_BlurFullResolution (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 334, 334, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::orange);
        g.strokePath (dialArc(), juce::PathStrokeType (3.0f));
    }

    // The argument is in tenths: 15, 45 and 120 give sigmas of 1.5, 4.5 and 12.0.
    const float sigma = (float) state.range (0) / 10.0f;

    for (auto _ : state)
    {
        // Each blur starts from a fresh copy of the crisp stroke, so blurs never compound across
        // iterations. The copy's own cost is part of the timing.
        auto copy = image.createCopy();
        PhosphorGlow::applyGaussianApprox (copy, sigma);
        benchmark::DoNotOptimize (copy);
    }
}
BENCHMARK (BM_BlurFullResolution)->Arg (15)->Arg (45)->Arg (120)->Unit (benchmark::kMicrosecond);

void BM_BoxPass (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 334, 334, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::orange);
        g.strokePath (dialArc(), juce::PathStrokeType (3.0f));
    }

    // The scratch buffer outlives the loop, so whatever the pass grows it to is kept from one
    // iteration to the next.
    std::vector<juce::uint8> scratch;
    // Argument 0 times the horizontal pass and 1 the vertical one, each with the same width of 6.
    const bool horizontal = state.range (0) == 0;

    for (auto _ : state)
    {
        // The image is blurred in place and never restored, so each iteration works on the
        // previous iteration's output.
        juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

        if (horizontal)
            PhosphorGlow::boxBlurHorizontal (data, 6, scratch);
        else
            PhosphorGlow::boxBlurVertical (data, 6, scratch);
    }
}
BENCHMARK (BM_BoxPass)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

void BM_CachedLevel3Redraw (benchmark::State& state)
{
    juce::Image target (juce::Image::ARGB, 334, 334, true);
    juce::Graphics g (target);
    const auto arc = dialArc();
    const juce::Rectangle<float> bounds (30.0f, 30.0f, 274.0f, 274.0f);
    // The cache and the key 1234 stay the same for every draw, with the same bounds and level, so
    // the halos from the first draw can be reused afterwards.
    PhosphorGlow::Cache cache;
    std::int64_t contentCalls = 0;

    for (auto _ : state)
    {
        PhosphorGlow::drawGlowedCached (g, cache, 1234, bounds, 3, [&] (juce::Graphics& c) {
            // Example: 1000 iterations with a single halo render give 1001 content calls, and the
            // counter below reads 1.
            ++contentCalls;
            c.setColour (juce::Colour (0xFFFFD700));
            c.strokePath (arc, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        });
    }

    // Every draw calls the content once for the crisp trace; anything more
    // was a halo render.
    state.counters["halo renders"] = (double) (contentCalls - (std::int64_t) state.iterations());
}
BENCHMARK (BM_CachedLevel3Redraw)->Unit (benchmark::kMicrosecond);

// The same steady trace at the editor's default scale (780/700), where the
// halos no longer land pixel for pixel: resampled every paint (0) or copied
// as one device-resolution composite (1).
void BM_CachedLevel3RedrawAtEditorScale (benchmark::State& state)
{
    // The composite mode is global, so the previous mode is saved here and restored after the
    // loop; later benchmarks in the same run then see it unchanged.
    const auto previous = PhosphorGlow::getCompositeMode();
    PhosphorGlow::setCompositeMode (state.range (0) == 0 ? PhosphorGlow::CompositeMode::resampleEveryPaint
                                                         : PhosphorGlow::CompositeMode::copyWhenSteady);

    // The 334-pixel region scaled by 780/700 spans about 372.2 pixels, so a 373-pixel square holds
    // it whole.
    juce::Image target (juce::Image::ARGB, 373, 373, true, juce::SoftwareImageType());
    juce::Graphics g (target);
    g.addTransform (juce::AffineTransform::scale (780.0f / 700.0f));
    const auto arc = dialArc();
    const juce::Rectangle<float> bounds (30.0f, 30.0f, 274.0f, 274.0f);
    PhosphorGlow::Cache cache;

    for (auto _ : state)
    {
        PhosphorGlow::drawGlowedCached (g, cache, 1234, bounds, 3, [&] (juce::Graphics& c) {
            c.setColour (juce::Colour (0xFFFFD700));
            c.strokePath (arc, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        });
    }

    PhosphorGlow::setCompositeMode (previous);
}
BENCHMARK (BM_CachedLevel3RedrawAtEditorScale)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// What a cached redraw is made of: the crisp trace, and one half-resolution
// halo drawn scaled up onto the region.
void BM_CrispArcOnly (benchmark::State& state)
{
    juce::Image target (juce::Image::ARGB, 334, 334, true);
    juce::Graphics g (target);
    const auto arc = dialArc();

    for (auto _ : state)
    {
        // This is the same stroke the cached redraw paints crisply, without any halo, so its time
        // can be subtracted from that benchmark.
        g.setColour (juce::Colour (0xFFFFD700));
        g.strokePath (arc, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}
BENCHMARK (BM_CrispArcOnly)->Unit (benchmark::kMicrosecond);

void BM_HalfResolutionHaloDraw (benchmark::State& state)
{
    juce::Image target (juce::Image::ARGB, 334, 334, true);
    juce::Graphics g (target);
    // The halo pair is rendered once, outside the loop, so the timing covers only drawing it.
    const auto halos = PhosphorGlow::renderHaloPair ({ 0, 0, 334, 334 }, PhosphorGlow::getSigmas (3), [] (juce::Graphics& c) {
        c.setColour (juce::Colour (0xFFFFD700));
        c.strokePath (dialArc(), juce::PathStrokeType (3.0f));
    });

    for (auto _ : state)
    {
        g.setOpacity (0.65f);
        // The wide halo is held at half resolution, so a scale of 2 stretches it back over the 334
        // x 334 region.
        g.drawImageTransformed (halos.wideHalo, juce::AffineTransform::scale (2.0f), false);
    }
}
BENCHMARK (BM_HalfResolutionHaloDraw)->Unit (benchmark::kMicrosecond);

void BM_Level1GlowText (benchmark::State& state)
{
    PhosphorTheme theme;
    juce::Image target (juce::Image::ARGB, 200, 60, true);
    juce::Graphics g (target);
    // The font is set once; every iteration draws the same string at the same point.
    g.setFont (theme.getFont (13.0f));

    for (auto _ : state)
        VarnDraw::drawGlowText (g, "-14.2 LUFS", 100.0f, 36.0f, 1.0f, theme.getColor (0.70f), juce::Justification::centred);
}
BENCHMARK (BM_Level1GlowText)->Unit (benchmark::kMicrosecond);

void BM_Level1GlowTextCached (benchmark::State& state)
{
    PhosphorTheme theme;
    juce::Image target (juce::Image::ARGB, 200, 60, true);
    juce::Graphics g (target);
    g.setFont (theme.getFont (13.0f));
    PhosphorGlow::Cache cache;

    for (auto _ : state)
        VarnDraw::drawGlowTextCached (g, cache, "-14.2 LUFS", 100.0f, 36.0f, 1.0f, theme.getColor (0.70f), juce::Justification::centred);
}
BENCHMARK (BM_Level1GlowTextCached)->Unit (benchmark::kMicrosecond);
} // namespace
