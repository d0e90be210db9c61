#pragma once

// Synthesised mouse and key events for the controls, delivered straight to
// their own handlers, and a processor to attach them to.

#include "ControlSnapshots.h"
#include "MessagePump.h"

#include "look/PhosphorTheme.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace ControlTest
{
/** A mouse event on a component at a position in its own coordinates. */
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::ModifierKeys modifiers = {}, int numberOfClicks = 1,
                                    juce::Point<float> mouseDownPosition = {}, bool wasDragged = false)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, modifiers, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, mouseDownPosition, now, numberOfClicks, wasDragged);
}

/** A wheel movement with the given vertical delta. */
inline juce::MouseWheelDetails wheel (float deltaY, bool reversed = false)
{
    juce::MouseWheelDetails details {};
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = reversed;
    details.isSmooth = false;
    details.isInertial = false;
    return details;
}

/** The left button (with extra modifier keys) held. */
inline juce::ModifierKeys leftButton (int extraFlags = 0)
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extraFlags);
}

/** Counts the repaints a visible component asks for, and keeps the areas
    asked for, without a window: the framework hands every repaint request to
    a component's cached image. The component owns it (see probeRepaints). */
struct RepaintProbe : public juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return invalidate ({ 0, 0, 1 << 14, 1 << 14 }); }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        ++requests;
        areas.add (area);
        return true;
    }
    void releaseResources() override {}

    void clear()
    {
        requests = 0;
        areas.clear();
    }

    int requests = 0;
    juce::RectangleList<int> areas;
};

/** Makes the component visible and records its repaint requests from now on. */
inline RepaintProbe& probeRepaints (juce::Component& component)
{
    component.setVisible (true);
    auto* probe = new RepaintProbe();
    component.setCachedComponentImage (probe);
    probe->clear(); // installing it repaints
    return *probe;
}

/** A processor for the controls to attach to, with its parameters and undo manager. */
struct ProcessorFixture : public ::testing::Test
{
    PluginProcessor processor;
    PhosphorTheme theme;

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.parameterState.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    float valueOf (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    void setValue (const juce::String& id, float value) { ControlSnapshots::setParameter (processor, id, value); }
};
} // namespace ControlTest
