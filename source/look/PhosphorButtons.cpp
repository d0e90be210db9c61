/*
 * Buttons drawn in theme colours. The shared base passes its hover text to onHoverText when the
 * pointer enters and passes an empty text when it leaves. The pill and rectangular buttons each
 * paint inside a frame inset by one pixel, picking theme brightness levels from their hover, press
 * and toggle states.
 */
#include "PhosphorButtons.h"

#include "VarnDraw.h"

namespace
{
juce::Rectangle<float> innerArea (const juce::Component& c)
{
    // The frame is inset by one pixel on every side so the stroke stays inside, and clamped at
    // zero so a tiny component gets an empty area.
    return { 1.0f, 1.0f,
             std::max (0.0f, (float) c.getWidth() - 2.0f),
             std::max (0.0f, (float) c.getHeight() - 2.0f) };
}
} // namespace

//==============================================================================
void PhosphorHoverButton::mouseEnter (const juce::MouseEvent& e)
{
    if (onHoverText)
        onHoverText (hoverText);
    // The base call keeps Button's own hover tracking and repainting.
    juce::Button::mouseEnter (e);
}

void PhosphorHoverButton::mouseExit (const juce::MouseEvent& e)
{
    if (onHoverText)
        onHoverText ({});
    juce::Button::mouseExit (e);
}

//==============================================================================
PhosphorPillButton::PhosphorPillButton (const juce::String& buttonText, PhosphorTheme& t)
    : PhosphorHoverButton (buttonText), theme (&t)
{
    setButtonText (buttonText);
}

void PhosphorPillButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto area = innerArea (*this);
    // The brightness is 0.85 while pressed, 0.70 on hover and 0.40 otherwise.
    const auto colour = theme->getColor (down ? 0.85f : highlighted ? 0.70f
                                                                    : 0.40f);

    g.setColour (colour);
    // A corner radius of half the height gives fully round ends.
    g.drawRoundedRectangle (area, area.getHeight() / 2.0f, 1.2f);

    g.setFont (theme->getFont (9.0f));
    VarnDraw::drawText (g, getButtonText(), area, juce::Justification::centred, false);
}

//==============================================================================
PhosphorTextButton::PhosphorTextButton (const juce::String& buttonText, PhosphorTheme& t)
    : PhosphorHoverButton (buttonText), theme (&t)
{
    setButtonText (buttonText);
}

void PhosphorTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto area = innerArea (*this);
    // The lit state flips while pressed: a button that is on shows unlit while held, and one that
    // is off shows lit.
    const bool lit = down != getToggleState();

    juce::Colour textColour;

    if (lit)
    {
        const auto bright = theme->getColor (0.85f);
        g.setColour (bright);
        g.fillRect (area);
        g.drawRect (area, 1.0f);
        textColour = theme->background;
    }
    else
    {
        g.setColour (theme->getColor (highlighted ? 0.70f : 0.18f));
        g.drawRect (area, 1.0f);
        // Text on an unlit button dims to 0.18 when disabled. The lit look ignores the enabled
        // state.
        textColour = theme->getColor (! isEnabled() ? 0.18f : highlighted ? 0.70f
                                                                          : 0.30f);
    }

    g.setColour (textColour);
    g.setFont (theme->getFont (11.0f));
    VarnDraw::drawText (g, getButtonText(), area, juce::Justification::centred, false);
}
