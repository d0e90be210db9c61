/*
 * Draws and drives the TRIM knob. Every change goes through the GestureAttachment, whose callback
 * repaints the knob and reports the new value, and the knob reads its state back from the
 * parameter each time. A mouse drag is one gesture from press to release. A double-click, a wheel
 * step, typed text or a screen-reader edit each send one complete gesture clamped to 0..30 dB. The
 * painted pointer turns 10 degrees per dB.
 */
#include "TrimKnob.h"

#include "look/VarnDraw.h"

namespace
{
// The top of the TRIM range: every entry path clamps to 0..maxTrimDb, and the accessible range
// reports it.
constexpr float maxTrimDb = 30.0f;
constexpr float trackRadius = 22.0f;

juce::String trimText (float db)
{
    // Shown as the level change it makes: 3 dB of TRIM reads -3.0 dB (0 reads 0.0, not -0.0).
    return juce::String (0.0f - db, 1) + " dB";
}
} // namespace

TrimKnob::TrimKnob (PhosphorTheme& t, juce::RangedAudioParameter& trimParameter, juce::UndoManager* undoManager)
    : theme (t),
      parameter (trimParameter),
      attachment (
          trimParameter, [this] (float value) {
              repaint();
              if (onValueChange)
                  onValueChange (value);
          },
          undoManager)
{
    setTitle ("TRIM");
    setDescription (hoverText);
    attachment.sendInitialUpdate();
    theme.addListener (this);
}

TrimKnob::~TrimKnob()
{
    theme.removeListener (this);
}

float TrimKnob::getTrimDb() const
{
    // The parameter holds a normalised 0..1 value, and its own range turns that back into dB.
    return parameter.convertFrom0to1 (parameter.getValue());
}

void TrimKnob::setTrimAsGesture (float db)
{
    attachment.setValueAsCompleteGesture (juce::jlimit (0.0f, maxTrimDb, db));
}

std::optional<float> TrimKnob::parseTypedDb (const juce::String& typed)
{
    // One leading sign is dropped, so "-6" and "+6" both give 6. A space after the sign ends the
    // number at once, so "- 6" holds no number.
    auto text = typed.trimStart();
    if (text.startsWithChar ('-') || text.startsWithChar ('+'))
        text = text.substring (1);

    juce::String number;
    auto seenPoint = false, seenDigit = false;
    // Keeps the digits and the first point or comma (written as '.'), and stops at any other
    // character: "6,5 dB" becomes "6.5" and "1.2.3" becomes "1.2".
    for (auto c : text)
    {
        if (juce::CharacterFunctions::isDigit (c))
            seenDigit = true;
        else if ((c == '.' || c == ',') && ! seenPoint)
            seenPoint = true, c = '.';
        else
            break;
        number += c;
    }

    // A typo must not move the level: no digits, no change.
    if (! seenDigit)
        return std::nullopt;

    // Numbers out of range are clamped, not refused: "45" gives 30, and ".5" gives 0.5.
    return juce::jlimit (0.0f, maxTrimDb, (float) number.getDoubleValue());
}

float TrimKnob::dragValue (float startDb, int dx, int dy, bool fine) noexcept
{
    const auto f = fine ? 0.1f : 1.0f;
    // dx - dy grows when moving right or up, since screen y grows downward. From 10 dB, 10 px
    // right gives 10 - 3 = 7 dB, or 9.7 dB when fine. 100 px down from 0 gives 30 dB.
    return juce::jlimit (0.0f, maxTrimDb, startDb + (float) (dx - dy) * -0.3f * f);
}

void TrimKnob::themeChanged()
{
    repaint();
}

void TrimKnob::paint (juce::Graphics& g)
{
    const auto trim = getTrimDb();
    const auto c = getLocalBounds().toFloat().getCentre();
    // Degrees clockwise from twelve o'clock: 0 dB points at 150 and 30 dB at -150, a 300-degree
    // sweep.
    const auto a = 150.0f - 10.0f * trim;
    const juce::PathStrokeType stroke (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    g.setColour (juce::Colour (0xFF403000));
    g.drawEllipse (juce::Rectangle<float> (50.0f, 50.0f).withCentre (c), 0.8f);

    juce::Path track;
    track.addCentredArc (c.x, c.y, trackRadius, trackRadius, 0.0f, juce::degreesToRadians (-150.0f), juce::degreesToRadians (150.0f), true);
    g.setColour (theme.getColor (0.30f).withAlpha ((juce::uint8) 0x8C));
    g.strokePath (track, stroke);

    // The bright attenuation arc appears only from about 0.05 dB, so a zero trim shows the bare
    // track.
    if (a <= 149.5f)
    {
        juce::Path attenuation;
        attenuation.addCentredArc (c.x, c.y, trackRadius, trackRadius, 0.0f, juce::degreesToRadians (a), juce::degreesToRadians (150.0f), true);
        g.setColour (theme.getColor (0.55f));
        g.strokePath (attenuation, stroke);
    }

    juce::Path pointer;
    pointer.startNewSubPath (c);
    pointer.lineTo (c.getPointOnCircumference (18.0f, juce::degreesToRadians (a)));
    // The key mixes the angle in thousandths of a degree with the centre in 1/64 px, so the cached
    // halo is redrawn when the pointer moves or the knob is laid out elsewhere.
    const auto pointerKey = VarnDraw::mixKey (VarnDraw::mixKey (0, (std::uint32_t) juce::roundToInt (a * 1000.0f)),
                                              (std::uint64_t) juce::roundToInt (c.x * 64.0f) << 32 | (std::uint32_t) juce::roundToInt (c.y * 64.0f));
    VarnDraw::strokeGlowPathCached (g, pointerGlow, pointerKey, pointer, theme.getColor (0.55f), 2.2f, 1);
    VarnDraw::fillGlowCircle (g, c, 3.0f, theme.getColor (0.55f), 1);

    // The dot sits at the -150 degree end of the track: 22·sin(-150°) = -11 and -22·cos(-150°) ≈
    // 19.05 from the centre.
    if (trim >= 29.95f)
        VarnDraw::fillGlowCircle (g, c + juce::Point<float> (-11.000001f, 19.052559f), 2.6f,
                                  juce::Colour (PhosphorTheme::hotColour), 1);
}

void TrimKnob::sendHover (const juce::String& text)
{
    if (onHoverText)
        onHoverText (text);
}

void TrimKnob::mouseEnter (const juce::MouseEvent&)
{
    sendHover (hoverText);
}

void TrimKnob::mouseExit (const juce::MouseEvent&)
{
    sendHover ({});
}

void TrimKnob::mouseDown (const juce::MouseEvent& e)
{
    // The gesture stays open until mouseUp, so one whole drag is one host gesture.
    attachment.beginGesture();
    dragStartValue = getTrimDb();
    dragStartX = e.getPosition().x;
    dragStartY = e.getPosition().y;
}

void TrimKnob::mouseDrag (const juce::MouseEvent& e)
{
    // Each drag event works from the press point and the start value, not from the previous event,
    // so the value cannot drift.
    const auto fine = e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isRightButtonDown();
    // The attachment tells the host only when the value really changes.
    attachment.setValueAsPartOfGesture (dragValue (dragStartValue, e.getPosition().x - dragStartX, e.getPosition().y - dragStartY, fine));
}

void TrimKnob::mouseUp (const juce::MouseEvent&)
{
    attachment.endGesture();
}

void TrimKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    setTrimAsGesture (0.0f);
}

void TrimKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The wheel is ignored while a button is held, so it cannot cut into an open drag gesture. A
    // wheel event with no vertical movement is ignored too.
    if (e.mods.isAnyMouseButtonDown() || wheel.deltaY == 0.0f)
        return;

    const auto dy = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    // Each wheel event is its own undoable step: a deltaY of 0.2 lowers TRIM by 0.9 dB.
    setTrimAsGesture (getTrimDb() + dy * -4.5f);
}

//==============================================================================
namespace
{
// Values set through this interface are clamped and sent as complete gestures. The text it reads
// out has the sign inverted, so a 3 dB TRIM reads "-3.0 dB".
class TrimValueInterface : public juce::AccessibilityValueInterface
{
public:
    explicit TrimValueInterface (TrimKnob& k) : knob (k) {}

    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override { return knob.getTrimDb(); }
    void setValue (double newValue) override { knob.setTrimAsGesture ((float) newValue); }
    juce::String getCurrentValueAsString() const override { return trimText (knob.getTrimDb()); }
    void setValueAsString (const juce::String& newValue) override
    {
        // Text with no digits leaves TRIM unchanged.
        if (const auto db = TrimKnob::parseTypedDb (newValue))
            setValue (*db);
    }
    AccessibleValueRange getRange() const override { return { { 0.0, (double) maxTrimDb }, 0.1 }; }

private:
    TrimKnob& knob;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> TrimKnob::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::slider,
                                                         juce::AccessibilityActions(),
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<TrimValueInterface> (*this) });
}
