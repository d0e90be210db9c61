// What the editor costs to paint on the software renderer: a full repaint,
// and the average per 16 ms tick while a program's meter stream (recorded
// as the processor publishes it) drives the editor's timer.

#include "EditorSnapshots.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_EditorFullRepaint (benchmark::State& state)
{
    const auto width = (int) state.range (0);
    EditorSnapshots::Rig rig;
    rig.play (3.0, 0.0, true);
    auto editor = rig.openEditor (width);
    for (int i = 0; i < 4; ++i)
        editor->timerCallback (PluginEditor::meterTimer);

    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
    }
    state.counters["height"] = editor->getHeight();
}

/** Ticks of the editor's meter timer with the repaints they cause painted
    as a window would paint them; the time per iteration is per tick. */
void BM_EditorMeteringTick (benchmark::State& state)
{
    const auto moving = state.range (0) == 1;
    const auto width = (int) state.range (1);
    EditorSnapshots::Rig rig ("stereo", 768, ! moving);
    rig.play (5.0, 0.0, moving);
    const auto stream = EditorSnapshots::recordMeterStream (rig, 600, 0.0, moving);

    auto editor = rig.openEditor (width);
    editor->setVisible (true); // as in a window: repaints reach the editor
    auto* dirty = new EditorSnapshots::DirtyRegion();
    editor->setCachedComponentImage (dirty);

    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
    dirty->invalidateAll();
    dirty->paintInto (*editor, image);

    size_t frame = 0;
    int64_t paintedTicks = 0, ticks = 0;
    for (auto _ : state)
    {
        EditorSnapshots::publish (rig.processor, stream[frame]);
        frame = (frame + 1) % stream.size();
        editor->timerCallback (PluginEditor::meterTimer);
        paintedTicks += dirty->paintInto (*editor, image) ? 1 : 0;
        ++ticks;
    }
    state.counters["painted_ticks_%"] = ticks > 0 ? 100.0 * (double) paintedTicks / (double) ticks : 0.0;
}
} // namespace

BENCHMARK (BM_EditorFullRepaint)->Arg (780)->Arg (1170)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorMeteringTick)
    ->ArgNames ({ "moving", "width" })
    ->Args ({ 1, 780 })
    ->Args ({ 0, 780 })
    ->Args ({ 1, 1170 })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1200);
