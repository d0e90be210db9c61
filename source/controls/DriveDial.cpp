#include "DriveDial.h"

#include "look/JuceCompat.h"
#include "look/VarnDraw.h"

#include <array>
#include <cmath>

namespace
{
// Fixed colours: the meter scale must read the same at every intensity.
constexpr juce::uint32 signalTrackColour = 0x2E806600;
constexpr juce::uint32 clipTrackColour = 0x4C665000;
constexpr juce::uint32 faceColour = 0xFF0A0800;

constexpr float signalRadius = 122.0f;
constexpr float clipRadius = 84.0f;
constexpr float faceRadius = 70.0f;
constexpr float varnAngle = 135.0f;
constexpr int numSignalSegments = 40;
constexpr float segmentDegrees = 7.125f;

const juce::String hoverVarn ("0 dBFS -- the varn  anything above this line is shaped by the clipper");
const juce::String hoverSignal ("Signal arc -- peak level approaching the varn  0 dBFS is the varn itself");
const juce::String hoverClipLit ("Clip ring -- how deep the signal is into the clipper  2-3 dB is a strong setting");
const juce::String hoverClipDark ("Clip ring -- dark until the signal crosses the varn, then shows the depth");
const juce::String hoverDriveOff ("DRIVE -- no drive added  a hot program is still clipped at its peaks");
const juce::String hoverDriveOn ("DRIVE -- push peaks into the clipper, aim 2-3 dB  Shift drag holds level");

juce::Point<float> pointAt (float degrees, float radius)
{
    return DriveDial::centre.getPointOnCircumference (radius, juce::degreesToRadians (degrees));
}

/** An arc as a polyline of 0.05 rad steps, so its mitred joints and flat
    ends match across tracks. */
juce::Path polylineArc (float radius, float fromDegrees, float toDegrees)
{
    juce::Path path;
    const auto from = juce::degreesToRadians (fromDegrees);
    const auto to = juce::degreesToRadians (toDegrees);

    const auto& c = DriveDial::centre;
    path.startNewSubPath (c.getPointOnCircumference (radius, from));

    for (auto a = from + 0.05f; a < to; a += 0.05f)
        path.lineTo (c.getPointOnCircumference (radius, a));

    path.lineTo (c.getPointOnCircumference (radius, to));
    return path;
}

juce::Path centredArc (float radius, float fromDegrees, float toDegrees)
{
    juce::Path path;
    path.addCentredArc (DriveDial::centre.x, DriveDial::centre.y, radius, radius, 0.0f,
                        juce::degreesToRadians (fromDegrees), juce::degreesToRadians (toDegrees), true);
    return path;
}

juce::PathStrokeType arcStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}

// Where the face's texts and the 0 dBFS label draw, glows included (the
// widest value, "+18.0", is about 100 units wide).
const juce::Rectangle<int> kFaceTextArea { 236 - 100, 226 - 30, 200, 282 + 20 - (226 - 30) };
const juce::Rectangle<int> kDbfsLabelArea { 348 - 20, 361 - 30, 110, 50 };

// The glow area of the whole signal arc, whatever its level.
const juce::Rectangle<float> kSignalArcBounds { 99.0f, 113.0f, 274.0f, 274.0f };

/** How far the signal arc reaches for a reading, 0..1 of its sweep; 0 is
    dark. The tolerance keeps a float reading such as -29.97 dBFS (a hair
    above 0.001) as dark as its decimal value says. */
float signalLevel (float signalDb)
{
    const auto level = juce::jlimit (0.0f, 1.0f, (signalDb + 30.0f) / 30.0f);
    return level > 0.001f + 1.0e-6f ? level : 0.0f;
}

float signalEndAngle (float signalDb)
{
    return 285.0f * signalLevel (signalDb) - 150.0f;
}

/** How far the clip ring reaches, 0..1 of its sweep (6 dB); 0 is dark. */
float clipFraction (float clipDb)
{
    return clipDb > 0.001f ? std::min (1.0f, clipDb / 6.0f) : 0.0f;
}

float clipEndAngle (float clipDb)
{
    return 270.0f * clipFraction (clipDb) - 135.0f;
}

juce::Path clipRingPath (float clipDb)
{
    return centredArc (clipRadius, -135.0f, clipEndAngle (clipDb));
}

/** What a glow of this level over this region may change around a changed
    shape, in the units it is drawn in: the reach of its blur at the
    resolution the halos are made at, and the interpolation that lays them. */
float glowReach (int level, juce::Rectangle<int> region)
{
    const auto scale = PhosphorGlow::getHaloScale (region);
    const auto reach = PhosphorGlow::getBlurReach (PhosphorGlow::getSigmas (level).wide * scale);
    // One halo pixel more for the rasteriser's edge and one for the interpolation that lays the halos.
    return (float) (reach + 2) / scale + 2.0f;
}

/** Bounds of a ring's stretch between two angles, thickness included. */
juce::Rectangle<float> ringStretchBounds (float radius, float halfWidth, float fromDegrees, float toDegrees)
{
    const auto lo = std::min (fromDegrees, toDegrees);
    const auto hi = std::max (fromDegrees, toDegrees);
    juce::Rectangle<float> bounds;
    for (auto a = lo;; a = std::min (hi, a + 5.0f))
    {
        const auto inner = juce::Rectangle<float> (pointAt (a, radius - halfWidth), pointAt (a, radius + halfWidth));
        bounds = bounds.isEmpty() ? inner : bounds.getUnion (inner);
        if (a >= hi)
            break;
    }
    return bounds;
}

/** Whether the current clip reaches the ring between two radii around the
    centre (a unit to spare for the clip's rounding): a meter tick's repaint
    touches only one or two of the dial's rings, and what the others would
    draw lies outside it. */
bool clipReachesRing (juce::Graphics& g, float innerRadius, float outerRadius)
{
    const auto clip = g.getClipBounds().toFloat().expanded (2.0f);
    const auto& c = DriveDial::centre;
    const juce::Point<float> nearest (juce::jlimit (clip.getX(), clip.getRight(), c.x), juce::jlimit (clip.getY(), clip.getBottom(), c.y));

    auto farthest = 0.0f;
    for (const auto corner : { clip.getTopLeft(), clip.getTopRight(), clip.getBottomLeft(), clip.getBottomRight() })
        farthest = std::max (farthest, corner.getDistanceFrom (c));

    return nearest.getDistanceFrom (c) <= outerRadius && farthest >= innerRadius;
}

void drawTick (juce::Graphics& g, float degrees, float innerRadius, float thickness, juce::Colour colour)
{
    g.setColour (colour);
    g.drawLine ({ pointAt (degrees, innerRadius), pointAt (degrees, 105.0f) }, thickness);
}
} // namespace

const juce::Point<float> DriveDial::centre { 236.0f, 250.0f };

//==============================================================================
DriveDial::DriveDial (PhosphorTheme& t, juce::RangedAudioParameter& driveParameter, juce::UndoManager* undoManager)
    : theme (t),
      parameter (driveParameter),
      attachment (
          driveParameter,
          [this] (float) {
              repaint();
              refreshHoverText();
          },
          undoManager)
{
    attachment.sendInitialUpdate();
    theme.addListener (this);
    setTitle ("DRIVE");
    setDescription ("Drive into the clipper, in dB");
}

DriveDial::~DriveDial()
{
    theme.removeListener (this);
}

void DriveDial::setSignalDb (float newDb)
{
    const auto from = signalEndAngle (signalDb);
    const auto to = signalEndAngle (newDb);
    signalDb = newDb;

    if (from == to)
        return;

    // The arc's glow only changes within its blur's reach of the changed stretch.
    const auto stretch = ringStretchBounds (signalRadius, 8.0f, from, to);
    repaint (stretch.expanded (glowReach (3, PhosphorGlow::getGlowRegion (kSignalArcBounds, 3)))
                 .translated ((float) -designX, (float) -designY)
                 .getSmallestIntegerContainer());
}

void DriveDial::setClipRingDb (float newDb)
{
    const auto from = clipEndAngle (clipRingDb);
    const auto to = clipEndAngle (newDb);
    const auto before = clipRingDb;
    clipRingDb = newDb;

    if ((before > clipLitDb) != (newDb > clipLitDb))
        refreshHoverText();

    if (from == to)
        return;

    // The ring's halos are laid over its own bounds, which move with its
    // end. While their pixel grid stays put, only the glow around the
    // stretch that changed is painted again; otherwise the whole glow of the
    // old and the new ring.
    auto glowOf = [] (float db) {
        return clipFraction (db) > 0.0f ? PhosphorGlow::getGlowRegion (VarnDraw::strokeGlowBounds (clipRingPath (db), 8.0f), 1)
                                        : juce::Rectangle<int>();
    };

    const auto oldGlow = glowOf (before), newGlow = glowOf (newDb);
    const auto sameGrid = ! oldGlow.isEmpty() && ! newGlow.isEmpty() && PhosphorGlow::sameHaloGrid (oldGlow, newGlow);
    const auto area = sameGrid ? ringStretchBounds (clipRadius, 5.0f, from, to).expanded (5.0f + glowReach (1, newGlow))
                               : oldGlow.getUnion (newGlow).toFloat().expanded (2.0f);
    repaint (area.translated ((float) -designX, (float) -designY).getSmallestIntegerContainer());
}

float DriveDial::getDriveDb() const
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

juce::Colour DriveDial::signalGradientAt (float t)
{
    struct Stop
    {
        float position;
        juce::uint32 colour;
    };

    static constexpr std::array<Stop, 6> stops { { { 0.00f, 0xFF806600 },
                                                   { 0.33f, 0xFF806600 },
                                                   { 0.67f, 0xFFFFD700 },
                                                   { 0.85f, 0xFFFFE14D },
                                                   { 0.93f, 0xFFFFE99B },
                                                   { 1.00f, 0xFFFFE99B } } };

    for (size_t i = 1; i < stops.size(); ++i)
    {
        if (t <= stops[i].position)
        {
            const auto& lower = stops[i - 1];
            const auto& upper = stops[i];
            const auto span = upper.position - lower.position;
            const auto fraction = span > 0.0f ? (t - lower.position) / span : 1.0f;
            return juce::Colour (lower.colour).interpolatedWith (juce::Colour (upper.colour), fraction);
        }
    }

    return juce::Colour (stops.back().colour);
}

juce::String DriveDial::formatValue (float driveDb)
{
    return (driveDb >= 0.0f ? "+" : "") + juce::String (driveDb, 1);
}

//==============================================================================
void DriveDial::drawSignalArcLive (juce::Graphics& g, float endAngle) const
{
    // Each segment keeps the colour of its place on the arc, whatever the level.
    for (int i = 0; i < numSignalSegments; ++i)
    {
        const auto a0 = -150.0f + segmentDegrees * (float) i;

        if (a0 >= endAngle)
            break;

        const auto a1 = std::min (endAngle, a0 + segmentDegrees);

        // Most paints and partial halo renders show a small stretch of the arc.
        if (! g.clipRegionIntersects (ringStretchBounds (signalRadius, 7.5f, a0, a1).expanded (2.0f).getSmallestIntegerContainer()))
            continue;

        g.setColour (signalGradientAt (std::min (1.0f, ((float) i + 0.5f) / (float) numSignalSegments)));

        if (a1 < a0 + segmentDegrees)
        {
            g.strokePath (centredArc (signalRadius, a0, a1), arcStroke (15.0f));
            continue;
        }

        // Whole segments never change: stroked once for the target and once
        // for the halos' resolution.
        if (arcSegmentOutlines.empty())
            arcSegmentOutlines.resize (2 * (size_t) numSignalSegments);

        const auto forHalos = g.getInternalContext().getPhysicalPixelScaleFactor() < 0.75f;
        auto& outline = arcSegmentOutlines[(size_t) i * 2 + (forHalos ? 1 : 0)];
        g.fillPath (outline.get (
            g, [a0, a1] { return centredArc (signalRadius, a0, a1); }, arcStroke (15.0f)));
    }
}

void DriveDial::paint (juce::Graphics& g)
{
    g.addTransform (juce::AffineTransform::translation ((float) -designX, (float) -designY));

    if (clipReachesRing (g, signalRadius - 9.0f, signalRadius + 9.0f))
    {
        g.setColour (juce::Colour (signalTrackColour));
        g.fillPath (signalTrack.get (
            g, [] { return polylineArc (signalRadius, -150.0f, 150.0f); }, arcStroke (15.0f)));
    }

    if (const auto level = signalLevel (signalDb); level > 0.0f)
    {
        // A moving meter changes the arc only between its old and new end:
        // the halos are made again just around that stretch.
        const auto endAngle = signalEndAngle (signalDb);
        const auto changed = ringStretchBounds (signalRadius, 8.5f, signalEndAngle (arcHaloDb), endAngle);
        const auto haloKey = signalArcCache.key;
        PhosphorGlow::drawGlowedCached (
            g, signalArcCache, (std::uint64_t) juce::roundToInt (1000.0f * level),
            kSignalArcBounds, 3,
            [this, endAngle] (juce::Graphics& target) { drawSignalArcLive (target, endAngle); },
            changed);

        if (signalArcCache.key != haloKey)
            arcHaloDb = signalDb;
    }

    {
        juce::Path varnLine;
        varnLine.startNewSubPath (pointAt (varnAngle, 104.0f));
        varnLine.lineTo (pointAt (varnAngle, 141.0f));
        VarnDraw::strokeGlowPathCached (g, varnLineCache, 1, varnLine, juce::Colour (PhosphorTheme::hotColour), 3.0f, 2);
    }

    // Ticks every 22.5 degrees: the clip ring's 0.5 dB steps.
    for (int i = -6; i <= 6 && clipReachesRing (g, 93.0f, 107.0f); ++i)
    {
        const auto degrees = 22.5f * (float) i;

        if (i % 2 != 0)
            drawTick (g, degrees, 100.0f, 0.8f, theme.getColor (0.18f));
        else if (i == 0 || std::abs (i) == 6)
            drawTick (g, degrees, 95.0f, 1.4f, theme.getColor (0.40f));
        else
            drawTick (g, degrees, 97.0f, 1.4f, theme.getColor (0.40f));
    }

    if (clipReachesRing (g, clipRadius - 5.0f, clipRadius + 5.0f))
    {
        g.setColour (juce::Colour (clipTrackColour));
        g.fillPath (clipTrack.get (
            g, [] { return polylineArc (clipRadius, -135.0f, 135.0f); }, arcStroke (8.0f)));
    }

    if (const auto n = clipFraction (clipRingDb); n > 0.0f)
    {
        // Halos laid over the same area as before are made again only
        // around the stretch of ring that moved (with its round caps).
        const auto changed = ringStretchBounds (clipRadius, 5.0f, clipEndAngle (ringHaloDb), clipEndAngle (clipRingDb)).expanded (5.0f);
        const auto haloKey = clipRingCache.key;
        VarnDraw::strokeGlowPathCached (g, clipRingCache, (std::uint64_t) juce::roundToInt (1000.0f * n),
                                        clipRingPath (clipRingDb), juce::Colour (PhosphorTheme::hotColour), 8.0f, 1,
                                        clipFraction (ringHaloDb) > 0.0f ? changed : juce::Rectangle<float>());

        if (clipRingCache.key != haloKey)
            ringHaloDb = clipRingDb;
    }

    const juce::Rectangle<float> face (centre.x - faceRadius, centre.y - faceRadius, 2.0f * faceRadius, 2.0f * faceRadius);
    if (clipReachesRing (g, 0.0f, faceRadius + 1.0f))
    {
        g.setColour (juce::Colour (faceColour));
        g.fillEllipse (face);
    }
    if (clipReachesRing (g, faceRadius - 1.0f, faceRadius + 1.0f))
    {
        g.setColour (theme.getColor (0.30f));
        g.drawEllipse (face, 1.2f);
        g.setColour (theme.getColor (0.55f).withAlpha ((juce::uint8) 0x4C));
        g.drawEllipse (face, 0.5f);
    }
    if (clipReachesRing (g, faceRadius - 13.0f, faceRadius - 11.0f))
    {
        g.setColour (theme.getColor (0.18f));
        g.drawEllipse (face.reduced (12.0f), 0.5f);
    }

    // The texts are laid out only when a repaint reaches them.
    if (g.clipRegionIntersects (kFaceTextArea))
    {
        g.setColour (theme.getColor (0.40f));
        g.setFont (theme.getFont (11.0f));
        VarnDraw::drawLetterSpaced (g, "DRIVE", centre.x, 226.0f, 4.0f, juce::Justification::centred);
        g.setFont (theme.getFont (9.0f));
        VarnDraw::drawLetterSpaced (g, "dB", centre.x, 282.0f, 2.0f, juce::Justification::centred);

        g.setFont (Varn::boldened (theme.getFont (30.0f)));
        VarnDraw::drawGlowTextCached (g, valueCache, formatValue (getDriveDb()), centre.x, 263.0f, 0.0f,
                                      theme.getColor (0.70f), juce::Justification::centred);
    }

    if (g.clipRegionIntersects (kDbfsLabelArea))
    {
        g.setFont (theme.getFont (9.0f));
        VarnDraw::drawGlowTextCached (g, dbfsLabelCache, "0 dBFS", 348.0f, 361.0f, 1.0f,
                                      theme.getColor (0.70f), juce::Justification::left);
    }
}

void DriveDial::themeChanged()
{
    repaint();
}

//==============================================================================
juce::String DriveDial::hoverTextAt (juce::Point<float> p) const
{
    const auto d = p.getDistanceFrom (centre);
    const auto angle = juce::radiansToDegrees (std::atan2 (p.x - centre.x, centre.y - p.y));

    if (d > 107.0f && d < 145.0f)
        return std::abs (angle - varnAngle) < 8.0f ? hoverVarn : hoverSignal;

    if (d > 76.0f && d < 92.0f)
        return clipRingDb > clipLitDb ? hoverClipLit : hoverClipDark;

    if (d <= faceRadius)
        return getDriveDb() <= 0.005f ? hoverDriveOff : hoverDriveOn;

    return {};
}

void DriveDial::mouseMove (const juce::MouseEvent& e)
{
    if (onHoverText)
        onHoverText (hoverTextAt (e.position + juce::Point<float> ((float) designX, (float) designY)));
}

void DriveDial::refreshHoverText()
{
    // Keys, automation and the meter change what the text under a still
    // pointer should say.
    if (onHoverText && isMouseOver())
        onHoverText (hoverTextAt (getMouseXYRelative().toFloat() + juce::Point<float> ((float) designX, (float) designY)));
}

void DriveDial::mouseExit (const juce::MouseEvent&)
{
    if (onHoverText)
        onHoverText ({});
}

void DriveDial::mouseDown (const juce::MouseEvent& e)
{
    attachment.beginGesture();
    dragStartNorm = parameter.getValue();
    dragStartValue = getDriveDb();
    dragStartY = e.getPosition().y;

    // Only a Shift-press starts a level hold; Shift added mid-drag does not.
    shiftDragActive = e.mods.isShiftDown() && e.mods.isLeftButtonDown();

    if (shiftDragActive && onShiftDragStart)
        onShiftDragStart();
}

void DriveDial::mouseDrag (const juce::MouseEvent& e)
{
    const auto fine = e.mods.isCtrlDown() || e.mods.isRightButtonDown();
    const auto factor = fine ? 0.1f : 1.0f;
    const auto norm = juce::jlimit (0.0f, 1.0f, dragStartNorm + (float) (dragStartY - e.getPosition().y) * 0.005f * factor);

    attachment.setValueAsPartOfGesture (parameter.convertFrom0to1 (norm));

    if (shiftDragActive && onShiftDrag)
        onShiftDrag (getDriveDb() - dragStartValue);
}

void DriveDial::mouseUp (const juce::MouseEvent&)
{
    if (shiftDragActive)
    {
        if (onShiftDragEnd)
            onShiftDragEnd();

        shiftDragActive = false;
    }

    attachment.endGesture();
}

void DriveDial::mouseDoubleClick (const juce::MouseEvent&)
{
    attachment.setValueAsCompleteGesture (0.0f);
}

void DriveDial::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.mods.isAnyMouseButtonDown() || wheel.deltaY == 0.0f)
        return;

    const auto dy = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    const auto norm = juce::jlimit (0.0f, 1.0f, parameter.getValue() + dy * 0.04f);
    attachment.setValueAsCompleteGesture (parameter.convertFrom0to1 (norm));
}

//==============================================================================
namespace
{
/** DRIVE in dB for assistive technology: read as "+9.0 dB", set as one gesture. */
class DriveValueInterface : public juce::AccessibilityValueInterface
{
public:
    DriveValueInterface (juce::RangedAudioParameter& p, std::function<void (float)> setter)
        : parameter (p), setDb (std::move (setter))
    {
    }

    bool isReadOnly() const override { return false; }

    double getCurrentValue() const override { return parameter.convertFrom0to1 (parameter.getValue()); }

    void setValue (double newValue) override
    {
        const auto& range = parameter.getNormalisableRange();
        setDb (juce::jlimit (range.start, range.end, (float) newValue));
    }

    juce::String getCurrentValueAsString() const override
    {
        return DriveDial::formatValue ((float) getCurrentValue()) + " dB";
    }

    void setValueAsString (const juce::String& newValue) override { setValue (newValue.getDoubleValue()); }

    AccessibleValueRange getRange() const override
    {
        const auto& range = parameter.getNormalisableRange();
        return { { range.start, range.end }, accessibleStep };
    }

private:
    static constexpr double accessibleStep = 0.5;

    juce::RangedAudioParameter& parameter;
    std::function<void (float)> setDb;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> DriveDial::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::slider, juce::AccessibilityActions {},
        juce::AccessibilityHandler::Interfaces { std::make_unique<DriveValueInterface> (
            parameter, [this] (float db) { attachment.setValueAsCompleteGesture (db); }) });
}
