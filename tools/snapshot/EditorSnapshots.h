#pragma once

// The whole editor on a processor that has played a program: for
// k19varn-snapshot, the editor tests and the painting benchmarks.

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace EditorSnapshots
{
/** A processor prepared for a bus ("stereo", "7.1.4", ... as the renderer
    names layouts) at 48 kHz, playing generated program in editor ticks. */
class Rig
{
public:
    /** A steady tone, in place of the program, keeps every meter still. */
    explicit Rig (const juce::String& bus = "stereo", int blockSize = 768, bool steadyTone = false);

    /** Plays seconds of program at a peak level (dBFS). A moving program
        changes level every 100 ms; a steady one keeps it. */
    void play (double seconds, double peakDb, bool moving = false);

    /** Sets a parameter in its own units, as a host would. */
    void set (const juce::String& id, float value);

    /** An editor at a width, fed by this rig. */
    std::unique_ptr<PluginEditor> openEditor (int width = 780, float intensity = 55.0f);

    /** One editor tick: 16 ms of program, then the editor's meter timer. */
    void tick (PluginEditor& editor, double peakDb, bool moving);

    PluginProcessor processor;

private:
    int blockSize;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    std::vector<std::vector<double>> program;
    size_t position = 0;
    int segment = 0;
};

/** What the processor has published for the editor at one moment. */
struct MeterFrame
{
    std::array<float, 13> levels;
    bool loudnessValid;
    float inShortTermLufs, outShortTermLufs;
};

/** The stream the editor would read over some ticks of program. */
std::vector<MeterFrame> recordMeterStream (Rig& rig, int ticks, double peakDb, bool moving);

/** Publishes a recorded frame as the processor would. */
void publish (PluginProcessor& processor, const MeterFrame& frame);

/** Collects what the editor asks to repaint, as a window would, so that it
    can be painted the way the window would paint it. */
class DirtyRegion : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override {}

    /** Paints the collected area of the component into the image, then
        forgets it; returns whether there was anything to paint. */
    bool paintInto (juce::Component& component, juce::Image& image);

    juce::RectangleList<int> area;
    bool everything = false;
};

/** Renders the editor: settings width (780), bus (stereo), match (0|1),
    program (loud|moving|quiet|none), drive (9), overlay (about). */
juce::Image render (const juce::StringPairArray& settings, float intensity);
} // namespace EditorSnapshots
