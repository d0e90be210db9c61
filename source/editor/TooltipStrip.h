#pragma once

#include "look/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The help line along the bottom of the editor: shows the last hover text
    any control reported, between two faint rules. It never takes the mouse,
    so it cannot steal the pointer from what lies under it. */
class TooltipStrip : public juce::Component,
                     public PhosphorTheme::Listener
{
public:
    explicit TooltipStrip (PhosphorTheme& theme);
    ~TooltipStrip() override;

    /** Shows a text (empty clears the line); repaints only on a change. */
    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics&) override;
    void themeChanged() override { repaint(); }

private:
    PhosphorTheme& theme;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipStrip)
};
