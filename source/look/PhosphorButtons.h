#pragma once

#include "PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A button that tells the tooltip strip what it is: onHoverText receives
    hoverText while the pointer is over it and an empty text when it leaves. */
class PhosphorHoverButton : public juce::Button
{
public:
    using juce::Button::Button;

    std::function<void (const juce::String&)> onHoverText;
    juce::String hoverText;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
};

/** Rounded-outline text button (a pill) that brightens on hover and press. */
class PhosphorPillButton : public PhosphorHoverButton
{
public:
    PhosphorPillButton (const juce::String& buttonText, PhosphorTheme& theme);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    PhosphorTheme* theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorPillButton)
};

/** Rectangular text button that lights up (filled, dark text) when on; a
    press shows the opposite look until the mouse is released. */
class PhosphorTextButton : public PhosphorHoverButton
{
public:
    PhosphorTextButton (const juce::String& buttonText, PhosphorTheme& theme);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    PhosphorTheme* theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorTextButton)
};
