/*
 * Draws toggle buttons as a rounded frame that lights up, with a text, chevron or dot glyph sized
 * from the button. While it draws a button, it also attaches itself to that button as a listener,
 * taking over from any button it drew before. When a click leaves the attached button on, a timer
 * starts. After flashMs the timer switches the button off again without notification, so the
 * button flashes briefly, like a push button. The sizes set through setButtonSize control the
 * corner size and the text height.
 */
#include "ButtonLAF.h"

#include "UserTextFont.h"

#include "JuceCompat.h"
#include "VarnDraw.h"

#include <cmath>

namespace LAFs
{
namespace
{
// Turns an opacity from 0 to 1 into a colour byte and clamps values outside that range; for
// example, 0.34 gives lround (86.7) = 87.
juce::uint8 alphaByte (float value) noexcept
{
    if (value < 0.0f)
        return 0;

    if (value >= 1.0f)
        return 255;

    return (juce::uint8) std::lround (255.0f * value);
}
} // namespace

ButtonLAF::ButtonLAF (ButtonTypes t)
    : type (t)
{
}

ButtonLAF::~ButtonLAF()
{
    // The timer is stopped first so that no flash callback can reach a half-destroyed object. The
    // SafePointer is null if the button has already been deleted.
    stopTimer (flashTimerId);

    if (auto* button = attached.getComponent())
        button->removeListener (this);
}

void ButtonLAF::setButtonSize (float width, float height) noexcept
{
    buttonWidth = width;
    buttonHeight = height;
}

float ButtonLAF::getCornerSize() const noexcept
{
    // At the default height of 90 the corners are 10.8 round.
    return 0.12f * buttonHeight;
}

juce::Font ButtonLAF::getGlyphFont()
{
    // For a 90 high button the font is 49.5 high. For a button 12 high, 0.55 of the height is 6.6,
    // so the minimum of 10 applies.
    const float height = std::max (0.55f * buttonHeight, 10.0f);

    // Ask this look-and-feel, not the global default, so a typeface
    // installed with setDefaultSansSerifTypeface is honoured.
    if (auto typeface = getTypefaceForFont (Varn::makeDefaultFont (height)))
        return Varn::makeFont (typeface, height);

    return Varn::makeDefaultFont (height);
}

void ButtonLAF::attachTo (juce::Button& button)
{
    // Returning early avoids adding the same listener twice on every repaint.
    if (attached.getComponent() == &button)
        return;

    if (auto* old = attached.getComponent())
        old->removeListener (this);

    button.addListener (this);
    attached = &button;
}

void ButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                  bool highlighted, bool down)
{
    // Drawing is the only place where the look-and-feel gets the button, so it attaches here. As a
    // result, it follows the button it drew last.
    attachTo (button);

    // The frame is inset by one pixel so the 1-pixel stroke stays inside the component. The size
    // is clamped at zero for tiny buttons.
    const juce::Rectangle<float> area (1.0f, 1.0f,
                                       std::max (0.0f, (float) button.getWidth() - 2.0f),
                                       std::max (0.0f, (float) button.getHeight() - 2.0f));

    // A momentary button shows the press itself; a latching one shows its
    // state, inverted while pressed.
    const bool lit = momentary ? (down || button.isMouseButtonDown())
                               : (down != button.getToggleState());

    // A disabled button keeps its look but is drawn at 0.4 opacity.
    const float alpha = button.isEnabled() ? 1.0f : 0.4f;

    juce::Colour fill, frame, glyph;

    if (theme != nullptr)
    {
        fill = theme->getColor (0.85f);
        frame = theme->getColor (lit ? 0.85f : highlighted ? 0.70f
                                                           : 0.18f);
        glyph = lit ? theme->background : theme->getColor (0.85f);
    }
    else
    {
        fill = juce::Colours::white;
        frame = juce::Colours::white;
        glyph = juce::Colours::black;
    }

    // The fill gets its opacity below, where lit and hovered states use different strengths.
    frame = frame.withAlpha (alphaByte (alpha));
    glyph = glyph.withAlpha (alphaByte (alpha));

    const float corner = getCornerSize();

    if (lit || highlighted)
    {
        // A lit fill is drawn at 0.85 opacity and a hover fill at 0.30, each multiplied by the
        // enabled factor. A disabled hovered button therefore gets 0.12, which is byte 31.
        g.setColour (fill.withAlpha (alphaByte ((lit ? 0.85f : 0.30f) * alpha)));
        g.fillRoundedRectangle (area, corner);
    }

    g.setColour (frame);
    g.drawRoundedRectangle (area, corner, 1.0f);

    g.setColour (glyph);

    // The glyphs scale with the shorter side. With a side of 20, s is 6 and the stroke is 2 thick;
    // the stroke is never thinner than 1.
    const float side = std::min (area.getWidth(), area.getHeight());
    const auto c = area.getCentre();
    const float s = 0.3f * side;
    const float thickness = std::max (0.1f * side, 1.0f);

    switch (type)
    {
        case ButtonTypes::text:
        {
            // The text box starts at 3 and is 4 smaller than the inset area on each axis. For a
            // 30-wide button it spans 3 to 27.
            const juce::Rectangle<int> textArea (3, 3,
                                                 std::max (0, juce::roundToInt (area.getWidth()) - 4),
                                                 std::max (0, juce::roundToInt (area.getHeight()) - 4));
            // User text goes through the framework's fitted drawing in the user-text font, while
            // other text uses VarnDraw's fitted drawing in the glyph font.
            if (textIsUsers)
            {
                g.setFont (Varn::UserTextFont::fromDisplayFont (getGlyphFont()));
                g.drawFittedText (button.getButtonText(), textArea, juce::Justification::centred, 1, minimumTextScale);
            }
            else
            {
                g.setFont (getGlyphFont());
                VarnDraw::drawFittedText (g, button.getButtonText(), textArea, juce::Justification::centred, 1, minimumTextScale);
            }
            break;
        }

        case ButtonTypes::chevronLeft:
        case ButtonTypes::chevronRight:
        {
            // For chevronLeft, dir is 1: the tip lies s/2 left of the centre and the arms s/2
            // right of it, so it points left. chevronRight mirrors this.
            const float dir = type == ButtonTypes::chevronLeft ? 1.0f : -1.0f;
            juce::Path chevron;
            chevron.startNewSubPath (c.x + dir * s / 2.0f, c.y - s);
            chevron.lineTo (c.x - dir * s / 2.0f, c.y);
            chevron.lineTo (c.x + dir * s / 2.0f, c.y + s);
            g.strokePath (chevron, juce::PathStrokeType (thickness, juce::PathStrokeType::curved,
                                                         juce::PathStrokeType::rounded));
            break;
        }

        // Any type not handled above also draws a filled dot with a radius equal to the stroke
        // thickness.
        case ButtonTypes::dot:
        default:
            g.fillEllipse (c.x - thickness, c.y - thickness, 2.0f * thickness, 2.0f * thickness);
            break;
    }
}

void ButtonLAF::buttonClicked (juce::Button* button)
{
    // Only clicks from the attached button start a flash.
    if (button == nullptr || button != attached.getComponent())
        return;

    if (button->getToggleState())
    {
        // Restarting the timer means every click that turns the button on gets a full flashMs
        // before it springs back.
        stopTimer (flashTimerId);
        startTimer (flashTimerId, flashMs);
    }
}

void ButtonLAF::timerCallback (int timerID)
{
    if (timerID != flashTimerId)
        return;

    // Stopping the timer makes the flash fire once per start.
    stopTimer (flashTimerId);

    if (auto* button = attached.getComponent())
    {
        // Switching off without notification means the spring-back triggers no listener of its
        // own. The repaint then shows the unlit frame.
        button->setToggleState (false, juce::dontSendNotification);
        button->repaint();
    }
}
} // namespace LAFs
