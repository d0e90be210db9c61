#pragma once

// The editor's controls rendered alone, in given states, exactly as the
// editor places them: for k19varn-snapshot and for the tests that sample
// their pixels.

#include "look/PhosphorTheme.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace ControlSnapshots
{
/** Named settings of a state, e.g. "signal" = "-15" (dBFS) or "drive" = "9". */
using Settings = juce::StringPairArray;

/** What a control is made with. */
struct Setup
{
    PhosphorTheme& theme;
    PluginProcessor& processor; // owns the parameters the control attaches to
    const Settings& settings;
};

struct Entry
{
    const char* name;
    juce::Rectangle<int> designBounds; // where the editor puts it, in its 700-unit design space
    const char* description;
    const char* settingsHelp; // the settings it reads, one line
    std::function<std::unique_ptr<juce::Component> (Setup&)> create;
};

const std::vector<Entry>& entries();
const Entry* find (const juce::String& name);

/** The editor's default scale: a 780-pixel-wide window over 700 design units. */
constexpr float defaultScale = 780.0f / 700.0f;

/** The control over the ground colour, scaled from design units to pixels;
    the image covers its design bounds times the scale. */
juce::Image render (const Entry& entry, const Settings& settings, float scale = defaultScale, float intensity = 55.0f);

/** A setting as a number, or the fallback when it is absent. */
float getFloat (const Settings& settings, const char* key, float fallback);

/** Sets a parameter of the processor to a value in its own units. */
void setParameter (PluginProcessor& processor, const juce::String& id, float value);
} // namespace ControlSnapshots
