/*
 * Draws the folder tree's open and closed buttons as stroked chevrons in the theme's colour, and
 * gives the inline name editors a translucent black fill.
 */
#include "presets/TreeLookAndFeels.h"

juce::Path LookAndFeel_MTree::makeChevron (const juce::Rectangle<float>& area, bool isOpen)
{
    const auto cx = area.getX() + 0.5f * area.getWidth();
    const auto cy = area.getY() + 0.5f * area.getHeight();
    // Half-size of the chevron, taken from the smaller side so it fits; for a 20 by 16 area, r =
    // 0.35 × 16 = 5.6 around the centre.
    const auto r = 0.35f * juce::jmin (area.getWidth(), area.getHeight());

    juce::Path path;

    // Open points down, closed points right.
    if (isOpen)
    {
        path.startNewSubPath (cx - r, cy - 0.5f * r);
        path.lineTo (cx, cy + 0.6f * r);
        path.lineTo (cx + r, cy - 0.5f * r);
    }
    else
    {
        path.startNewSubPath (cx - 0.4f * r, cy - r);
        path.lineTo (cx + 0.6f * r, cy);
        path.lineTo (cx - 0.4f * r, cy + r);
    }

    return path;
}

void LookAndFeel_MTree::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour,
                                                  bool isOpen, bool isMouseOver)
{
    // With no theme set the stroke is white; hovering raises its alpha from 0.9 to 1.
    const auto colour = theme != nullptr ? theme->getColor (0.85f) : juce::Colours::white;
    g.setColour (colour.withAlpha (isMouseOver ? 1.0f : 0.9f));
    g.strokePath (makeChevron (area, isOpen),
                  juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void TreeEditorLAF::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor&)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x4C));
}
