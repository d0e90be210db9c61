#pragma once

#include "controls/FineTuneSlider.h"
#include "look/PhosphorButtons.h"
#include "look/PhosphorGlow.h"
#include "look/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The square button with three bars at the right of the top strip that
    opens the main menu. */
class PhosphorMenuButton : public PhosphorHoverButton
{
public:
    PhosphorMenuButton (const juce::String& name, PhosphorTheme& theme);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    PhosphorTheme* theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorMenuButton)
};

/** The band across the top of the editor: title, channel format, maker line,
    the INTENSITY slider (display brightness) and the menu button. Draws in
    the editor's design units; the editor scales it. */
class VarnTopStrip : public juce::Component,
                     public PhosphorTheme::Listener
{
public:
    explicit VarnTopStrip (PhosphorTheme& theme);
    ~VarnTopStrip() override;

    std::function<void (float)> onIntensityChange;
    std::function<void (const juce::String&)> onHoverText;
    std::function<void()> onMenuClicked;

    /** The intensity slider's look: a thin track with the 55 % mark, the
        stretch between mark and value lit, and a narrow thumb. */
    class IntensityLaf : public juce::LookAndFeel_V4
    {
    public:
        explicit IntensityLaf (PhosphorTheme& t) : theme (&t) {}

        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPos, float minSliderPos, float maxSliderPos,
                               juce::Slider::SliderStyle, juce::Slider&) override;

    private:
        PhosphorTheme* theme;
    };

    static const juce::String productHoverText, intensityHoverText, channelHoverText;

    /** The hover text for a point in the strip's own (design) units; the
        slider's own events count as over the slider. */
    juce::String hoverTextAt (juce::Point<int> position, bool overSlider) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void themeChanged() override { repaint(); }

private:
    PhosphorTheme& theme;
    IntensityLaf intensityLaf;
    PhosphorGlow::Cache titleGlow;

public:
    FineTuneSlider intensitySlider;
    PhosphorMenuButton menuButton;
    juce::String channelLabel { "-" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VarnTopStrip)
};
