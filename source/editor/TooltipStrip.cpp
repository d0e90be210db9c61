/*
 * Draws the bottom help line: a dashed rule with a fainter solid rule under it, both spanning x 16
 * to 684 in design units, then the current hover text, letter-spaced, when there is any. setText
 * skips the repaint when the text is unchanged, and theme changes repaint through the listener
 * this component registers.
 */
#include "TooltipStrip.h"

#include "look/VarnDraw.h"

TooltipStrip::TooltipStrip (PhosphorTheme& t) : theme (t)
{
    theme.addListener (this);
    setInterceptsMouseClicks (false, false);
}

TooltipStrip::~TooltipStrip()
{
    theme.removeListener (this);
}

void TooltipStrip::setText (const juce::String& newText)
{
    if (newText == text)
        return;

    text = newText;
    repaint();
}

void TooltipStrip::paint (juce::Graphics& g)
{
    const auto rule = theme.getColor (0.18f);
    const float dashes[] = { 2.0f, 4.0f };

    g.setColour (rule);
    g.drawDashedLine ({ 16.0f, 4.0f, 684.0f, 4.0f }, dashes, 2, 0.5f);

    g.setColour (rule.withAlpha ((juce::uint8) 0x99));
    g.drawLine (16.0f, 8.0f, 684.0f, 8.0f, 0.5f);

    if (text.isEmpty())
        return;

    g.setFont (theme.getFont (11.0f));
    g.setColour (theme.getColor (0.30f));
    VarnDraw::drawLetterSpaced (g, text, 40.0f, 32.0f, 1.0f, juce::Justification::left);
}
