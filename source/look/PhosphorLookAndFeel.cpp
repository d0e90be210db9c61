/*
 * Draws stock JUCE widgets in colours looked up from a shared PhosphorTheme by brightness level,
 * plus its own horizontal and rotary sliders. The constructor fills the colour table and default
 * typeface once through updateColours. The slider drawing asks the theme for colours on every
 * paint, so sliders follow an intensity change even before updateColours runs again. The theme is
 * held by reference, so it must outlive this object.
 */
#include "PhosphorLookAndFeel.h"

#include <cmath>

PhosphorLookAndFeel::PhosphorLookAndFeel (PhosphorTheme& t)
    : theme (t)
{
    // Until this runs, stock widgets would paint in LookAndFeel_V4's own colours.
    updateColours();
}

void PhosphorLookAndFeel::updateColours()
{
    const auto text = theme.getColor (0.70f);
    const auto line = theme.getColor (0.30f);
    // Only the ramp colours move with intensity; the background is a fixed theme constant.
    const auto ground = theme.background;

    setColour (juce::ResizableWindow::backgroundColourId, ground);
    setColour (juce::DocumentWindow::textColourId, text);
    setColour (juce::Label::textColourId, text);
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TextButton::buttonColourId, ground);
    setColour (juce::TextButton::textColourOffId, text);
    setColour (juce::TextButton::textColourOnId, theme.getColor (0.85f));
    setColour (juce::Slider::textBoxTextColourId, text);
    setColour (juce::Slider::textBoxBackgroundColourId, ground);
    setColour (juce::Slider::textBoxOutlineColourId, line);

    // When the font data gave no typeface, the default sans-serif typeface is left as it was.
    if (theme.typeface != nullptr)
        setDefaultSansSerifTypeface (theme.typeface);
}

juce::Font PhosphorLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // The button height is ignored: nominal size 12 gives a height of 12 × 1.15 × 1.18 ≈ 16.3 for
    // every button.
    return theme.getFont (12.0f);
}

void PhosphorLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPos, float minSliderPos, float maxSliderPos,
                                            juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only LinearHorizontal is drawn here; vertical, bar and two-value styles keep the stock
    // drawing.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos,
                                                maxSliderPos, style, slider);
        return;
    }

    const float left = (float) x;
    const float right = (float) (x + width);
    const float cy = (float) y + (float) height / 2.0f;
    const float cx = (float) x + (float) width / 2.0f;

    g.setColour (theme.getColor (0.30f));
    g.drawLine (left, cy, right, cy, 1.0f);

    // The fill grows from the middle outwards, towards either end.
    const float fillStart = std::min (sliderPos, cx);
    // With x 0 and width 200, the centre is 100: a thumb at 40 fills 40..100, and a thumb at 150
    // fills 100..150.
    const float fillEnd = std::max (sliderPos, cx);

    // A thumb within half a pixel of the centre draws no fill, so no stray dot appears.
    if (fillEnd - fillStart > 0.5f)
    {
        g.setColour (theme.getColor (0.70f));
        g.drawLine (fillStart, cy, fillEnd, cy, 1.5f);
    }

    g.setColour (theme.getColor (0.40f));
    g.drawLine (cx, cy - 2.5f, cx, cy + 2.5f, 1.0f);

    g.setColour (theme.getColor (0.85f));
    // The tall bar spans the height minus 2, clamped at 0; the wide bar is capped at 8: height 20
    // gives 18 and 8, height 6 gives 4 and 4.
    const float tallThumb = std::max (0.0f, (float) height - 2.0f);
    const float shortThumb = std::min (tallThumb, 8.0f);
    g.fillRect (juce::Rectangle<float> (sliderPos - 0.75f, cy - tallThumb / 2.0f, 1.5f, tallThumb));
    g.fillRect (juce::Rectangle<float> (sliderPos - 2.5f, cy - shortThumb / 2.0f, 5.0f, shortThumb));
}

void PhosphorLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float proportion, float startAngle, float endAngle,
                                            juce::Slider&)
{
    const auto box = juce::Rectangle<int> (x, y, width, height).toFloat();
    const auto centre = box.getCentre();
    const float outer = std::min ((float) width, (float) height) / 2.0f;
    // A 60 × 40 box gives outer 20 and r 16.
    const float r = outer - 4.0f;
    const float angle = startAngle + proportion * (endAngle - startAngle);

    // Angles run clockwise from twelve o'clock, which is why the tip below takes sin for x and
    // minus cos for y.
    const auto arc = [&] (float from, float to) {
        juce::Path p;
        p.addCentredArc (centre.x, centre.y, r, r, 0.0f, from, to, true);
        return p;
    };

    const juce::PathStrokeType arcStroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // Ring, track, value arc, then pointer, each brighter and drawn over the one before.
    juce::Path ring;
    ring.addEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r);
    g.setColour (theme.getColor (0.18f));
    g.strokePath (ring, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (theme.getColor (0.30f));
    g.strokePath (arc (startAngle, endAngle), arcStroke);

    g.setColour (theme.getColor (0.70f));
    g.strokePath (arc (startAngle, angle), arcStroke);

    const juce::Point<float> tip (centre.x + r * std::sin (angle), centre.y - r * std::cos (angle));
    g.setColour (theme.getColor (0.85f));
    g.drawLine ({ centre, tip }, 2.0f);

    // The dot radius is 12 % of outer, capped at 4: outer 20 gives 2.4, and outer 50 gives 4.
    const float dot = std::min (0.12f * outer, 4.0f);
    g.fillEllipse (centre.x - dot, centre.y - dot, 2.0f * dot, 2.0f * dot);
}
