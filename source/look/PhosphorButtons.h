#pragma once

#include "PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Rounded-outline text button (a pill) that brightens on hover and press. */
class PhosphorPillButton : public juce::Button
{
public:
    PhosphorPillButton (const juce::String& buttonText, PhosphorTheme& theme);

    /** Receives hoverText while the pointer is over the button and an empty
        text when it leaves. */
    std::function<void (const juce::String&)> onHoverText;
    juce::String hoverText;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    PhosphorTheme* theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorPillButton)
};

/** Rectangular text button that lights up (filled, dark text) when on; a
    press shows the opposite look until the mouse is released. */
class PhosphorTextButton : public juce::Button
{
public:
    PhosphorTextButton (const juce::String& buttonText, PhosphorTheme& theme);

    std::function<void (const juce::String&)> onHoverText;
    juce::String hoverText;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    PhosphorTheme* theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorTextButton)
};
