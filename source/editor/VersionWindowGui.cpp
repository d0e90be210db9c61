/*
 * The about window, drawn in theme colours: a background and frame, a logo of two nested hexagons
 * with two lines of text, and on the right a block with product name, version, build date and
 * format line. A centred hyperlink sits along the bottom. The window registers with the theme in
 * its constructor and unregisters in its destructor, so themeChanged repaints it for as long as it
 * exists. A mouse press outside the link calls close, which clears showing and hides the
 * component.
 */
#include "VersionWindowGui.h"

#include "look/VarnDraw.h"
#include "processor/Globals.h"
#include "processor/PluginProcessor.h"

VersionWindowGui::VersionWindowGui (PluginProcessor& p, PhosphorTheme& t)
    : link (Globals::MakerWebAddress, juce::URL (Globals::MakerHomePage)),
      buildDate (__DATE__), processor (&p), theme (&t)
{
    setSize (480, 250);

    // The link takes the same brightness level as the version text, so both change together with
    // the theme.
    link.setColour (juce::HyperlinkButton::textColourId, theme->getColor (0.70f));
    link.setJustificationType (juce::Justification::centred);
    link.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (link);

    // Registration is undone in the destructor, so the theme never calls back into a destroyed
    // window.
    theme->addListener (this);
}

VersionWindowGui::~VersionWindowGui()
{
    theme->removeListener (this);
}

juce::String VersionWindowGui::getFormatLine() const
{
    // Only the first seven characters of the processor's system description are kept.
    return processor->wrapperTypeName + " plug-in for " + processor->systemDescription.substring (0, 7);
}

void VersionWindowGui::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The link is 0.9 of the width and 0.06 of the height, centred horizontally with its middle at
    // 0.95 of the height; at 480 by 250 that gives the bounds 24, 230, 432, 15.
    const auto c = (int) std::floor (0.9 * w);
    const auto d = (int) std::floor (0.06 * h);
    link.setBounds ((int) std::floor (0.5 * w) - c / 2, (int) std::floor (0.95 * h) - d / 2, c, d);
    link.setFont (theme->getFont (10.0f), false, juce::Justification::centred);
}

void VersionWindowGui::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (theme->background);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 0.02f * w);
    g.setColour (theme->getColor (0.18f));
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 0.02f * w, 1.0f);

    // The logo is a square with sides of 0.3 of the width, starting at 0.1 of the width and
    // centred vertically, to the left of the text.
    drawProceduralLogo (g, { 0.1f * w, 0.5f * h - 0.15f * w, 0.3f * w, 0.3f * w });

    const auto text = Globals::ProjectName + " v" + versionText + "\n\n"
                      + "Build date: " + buildDate + "\n\n"
                      + getFormatLine();
    // The text fills the right half of the window.
    const auto half = juce::jmin (getWidth(), getWidth() / 2);
    g.setColour (theme->getColor (0.70f));
    // The font grows with the window height: 12 at referenceHeight, 24 at twice that height.
    g.setFont (theme->getFont (h * 12.0f / (float) referenceHeight));
    g.drawFittedText (text, getWidth() - half, 0, half, getHeight(), juce::Justification::centred, 12, 1.0f);
}

void VersionWindowGui::drawProceduralLogo (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto centre = area.getCentre();
    // Taking 0.45 of the shorter side keeps the outer hexagon inside the area.
    const auto r = 0.45f * juce::jmin (area.getWidth(), area.getHeight());

    auto hexagon = [centre] (float radius) {
        juce::Path path;
        for (int i = 0; i < 6; ++i)
        {
            // The first vertex is at -90 degrees, straight above the centre, because screen y
            // grows downwards.
            const auto angle = juce::degreesToRadians (-90.0f + 60.0f * (float) i);
            const juce::Point<float> vertex { centre.x + radius * std::cos (angle), centre.y + radius * std::sin (angle) };
            if (i == 0)
                path.startNewSubPath (vertex);
            else
                path.lineTo (vertex);
        }
        path.closeSubPath();
        return path;
    };

    g.setColour (theme->getColor (0.70f));
    g.strokePath (hexagon (r), juce::PathStrokeType (1.5f));
    g.setColour (theme->getColor (0.40f));
    g.strokePath (hexagon (0.78f * r), juce::PathStrokeType (1.0f));

    // Gives a full-width strip, 2r wide, whose top and height are given in multiples of r from the
    // centre.
    auto box = [centre, r] (float top, float height) {
        return juce::Rectangle<float> (centre.x - r, centre.y + top * r, 2.0f * r, height * r).toNearestInt();
    };

    g.setColour (theme->getColor (0.85f));
    g.setFont (theme->getFont (0.55f * r));
    g.drawText ("K19", box (-0.4f, 0.8f), juce::Justification::centred, false);

    g.setColour (theme->getColor (0.30f));
    g.setFont (theme->getFont (0.2f * r));
    g.drawText ("Varn", box (0.25f, 0.3f), juce::Justification::centred, false);
}

void VersionWindowGui::mouseDown (const juce::MouseEvent& e)
{
    // A press on the link is left to the link; every other press closes the window.
    if (! link.getBounds().contains (e.getPosition()))
        close();
}

void VersionWindowGui::close()
{
    // showing is cleared together with the visibility, so the two stay in step.
    showing = false;
    setVisible (false);
}
