/*
 * Draws the editor's top strip: a glowing title, a channel label, and a sun icon and frame around
 * the intensity slider, beside a menu button. The slider and button report only through
 * onIntensityChange, onMenuClicked and onHoverText, which the owner sets. Hover text comes from
 * hoverTextAt, which maps a position to one of three fixed texts. The strip also listens to mouse
 * events on the slider, so hovering over the slider still updates the help line.
 */
#include "VarnTopStrip.h"

#include "look/JuceCompat.h"
#include "look/VarnDraw.h"

namespace
{
// Fixed design-unit bounds; paint places the sun icon and the frame relative to
// kIntensitySliderBounds, so they move with the slider.
const juce::Rectangle<int> kIntensitySliderBounds { 557, 14, 91, 20 };
const juce::Rectangle<int> kMenuButtonBounds { 655, 12, 24, 24 };

// The slider's starting value and its double-click value.
constexpr double defaultIntensity = 55.0;
} // namespace

const juce::String VarnTopStrip::productHoverText = juce::String (juce::CharPointer_UTF8 ("K19 VARN \xc2\xb7 Stabilizing A/D Clipper"));
const juce::String VarnTopStrip::intensityHoverText = "INTENSITY -- display brightness only  does not affect the sound";
const juce::String VarnTopStrip::channelHoverText = "Channel format -- current bus configuration";

//==============================================================================
PhosphorMenuButton::PhosphorMenuButton (const juce::String& name, PhosphorTheme& t)
    : PhosphorHoverButton (name), theme (&t)
{
}

void PhosphorMenuButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The button is lit whenever it is hovered or pressed.
    const auto lit = highlighted || down;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (theme->getColor (lit ? 0.70f : 0.18f));
    // A half-unit inset keeps the 1-unit stroke inside the bounds, and the clamp avoids negative
    // sizes.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 3.0f, 1.0f);

    g.setColour (theme->getColor (lit ? 0.70f : 0.30f));
    // Three bars sit at 32 %, 50 % and 68 % of the height (at a height of 24: y 7.68, 12 and
    // 16.32), each spanning the middle half of the width.
    for (const auto offset : { -0.18f, 0.0f, 0.18f })
    {
        const auto y = h / 2.0f + offset * h;
        g.drawLine (w / 4.0f, y, 3.0f * w / 4.0f, y, 1.5f);
    }
}

//==============================================================================
void VarnTopStrip::IntensityLaf::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                   float sliderPos, float, float,
                                                   juce::Slider::SliderStyle, juce::Slider&)
{
    const auto cy = (float) y + (float) height / 2.0f;
    const auto left = (float) x;
    const auto right = (float) (x + width);
    // The mark sits at 55 % of the track, which is where the default of 55 falls on the 0..100
    // range set in the constructor.
    const auto mark = left + 0.55f * (float) width;

    g.setColour (theme->getColor (0.30f));
    g.drawLine (left, cy, right, cy, 1.0f);

    // The bright segment runs from the mark to the thumb on whichever side the thumb is, showing
    // the distance from the default.
    const auto lo = juce::jmin (sliderPos, mark);
    const auto hi = juce::jmax (sliderPos, mark);
    // Skipped when the thumb is within half a unit of the mark, so no stub is drawn.
    if (hi - lo > 0.5f)
    {
        g.setColour (theme->getColor (0.70f));
        g.drawLine (lo, cy, hi, cy, 1.5f);
    }

    g.setColour (theme->getColor (0.40f));
    g.drawLine (mark, cy - 2.5f, mark, cy + 2.5f, 1.0f);

    g.setColour (theme->getColor (0.85f));
    const auto h = (float) height;
    // The thumb is a thin bar two units shorter than the track height plus a 5-unit block at most
    // 8 tall; a height of 20 gives an 18-unit bar and an 8-unit block.
    g.fillRect (sliderPos - 0.75f, cy - (h - 2.0f) / 2.0f, 1.5f, h - 2.0f);
    const auto t = juce::jmin (h - 2.0f, 8.0f);
    g.fillRect (sliderPos - 2.5f, cy - t / 2.0f, 5.0f, t);
}

//==============================================================================
VarnTopStrip::VarnTopStrip (PhosphorTheme& t)
    : theme (t), intensityLaf (t), menuButton ("Menu", t)
{
    intensitySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    intensitySlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    intensitySlider.setRange (0.0, 100.0, 0.1);
    intensitySlider.setDoubleClickReturnValue (true, defaultIntensity);
    // Setting the starting value does not call onIntensityChange.
    intensitySlider.setValue (defaultIntensity, juce::dontSendNotification);
    intensitySlider.setWantsKeyboardFocus (false);
    intensitySlider.setLookAndFeel (&intensityLaf);
    intensitySlider.onValueChange = [this] {
        if (onIntensityChange)
            onIntensityChange ((float) intensitySlider.getValue());
    };
    // With the strip listening to the slider, hovers over it reach mouseMove, where eventComponent
    // identifies the slider.
    intensitySlider.addMouseListener (this, false);
    addAndMakeVisible (intensitySlider);

    menuButton.hoverText = "Menu -- About, Manuals";
    menuButton.onClick = [this] {
        if (onMenuClicked)
            onMenuClicked();
    };
    addAndMakeVisible (menuButton);

    theme.addListener (this);
}

VarnTopStrip::~VarnTopStrip()
{
    // The slider's look-and-feel is cleared before intensityLaf, a member, is destroyed.
    intensitySlider.setLookAndFeel (nullptr);
    intensitySlider.removeMouseListener (this);
    theme.removeListener (this);
}

void VarnTopStrip::resized()
{
    intensitySlider.setBounds (kIntensitySliderBounds);
    menuButton.setBounds (kMenuButtonBounds);

    // The forwarder checks onHoverText at each call, so the owner may set it later.
    menuButton.onHoverText = [this] (const juce::String& text) {
        if (onHoverText)
            onHoverText (text);
    };
}

void VarnTopStrip::paint (juce::Graphics& g)
{
    const auto sx = (float) kIntensitySliderBounds.getX();
    const auto sy = (float) kIntensitySliderBounds.getY();
    const auto sw = (float) kIntensitySliderBounds.getWidth();
    const auto sh = (float) kIntensitySliderBounds.getHeight();

    g.setFont (Varn::boldened (theme.getFont (20.0f)));
    VarnDraw::drawGlowTextCached (g, titleGlow, "K19 Varn", 16.0f, 30.0f, 4.0f, theme.getColor (0.55f), juce::Justification::left);

    g.setFont (theme.getFont (10.0f));
    g.setColour (theme.getColor (0.40f));
    // The channel label follows a separator and starts at x 150, on the title's baseline.
    VarnDraw::drawLetterSpaced (g, juce::String (juce::CharPointer_UTF8 ("\xc2\xb7 ")) + channelLabel, 150.0f, 30.0f, 2.0f, juce::Justification::left);
    VarnDraw::drawLetterSpaced (g, juce::String (juce::CharPointer_UTF8 ("A/D CLIPPER \xc2\xb7 CORVANE")), 16.0f, 50.0f, 1.0f, juce::Justification::left);

    // The sun icon left of the slider.
    const juce::Point<float> centre { sx - 11.9f, sy + sh / 2.0f };
    g.setColour (theme.getColor (0.30f));
    g.drawEllipse (centre.x - 3.08f, centre.y - 3.08f, 6.16f, 6.16f, 1.26f);
    // Eight rays, one every 45 degrees, each running from 4.06 to 6.16 units out from the centre.
    for (int ray = 0; ray < 8; ++ray)
    {
        const auto angle = juce::MathConstants<float>::pi / 4.0f * (float) ray;
        const juce::Point<float> direction { std::cos (angle), std::sin (angle) };
        g.drawLine ({ centre + direction * 4.06f, centre + direction * 6.16f }, 1.26f);
    }

    g.setColour (theme.getColor (0.18f));
    // The frame encloses both the icon and the slider: with the current bounds it spans x
    // 528.5..650.5 and y 12.5..35.5.
    g.drawRoundedRectangle (sx - 28.5f, sy - 1.5f, sw + 31.0f, sh + 3.0f, 3.0f, 1.0f);
}

juce::String VarnTopStrip::hoverTextAt (juce::Point<int> p, bool overSlider) const
{
    // The product area is tested first, so it wins where it overlaps the channel area (x 186..209,
    // y 38..53).
    if (p.x >= 10 && p.x <= 209 && p.y >= 8 && p.y <= 59)
        return productHoverText;

    // Either test catches a position over the slider, whichever component sent the event.
    if (overSlider || kIntensitySliderBounds.contains (p))
        return intensityHoverText;

    if (p.x >= 186 && p.x <= 275 && p.y >= 38 && p.y <= 53)
        return channelHoverText;

    // Anywhere else returns empty text, which clears the help line.
    return {};
}

void VarnTopStrip::mouseMove (const juce::MouseEvent& e)
{
    if (! onHoverText)
        return;

    // The position is converted to the strip's coordinates because events also arrive from the
    // slider.
    const auto position = e.getEventRelativeTo (this).position.roundToInt();
    onHoverText (hoverTextAt (position, e.eventComponent == &intensitySlider));
}

void VarnTopStrip::mouseEnter (const juce::MouseEvent& e)
{
    // Entering is handled like a move, so the text appears without waiting for motion.
    mouseMove (e);
}

void VarnTopStrip::mouseExit (const juce::MouseEvent&)
{
    if (onHoverText)
        onHoverText ({});
}
