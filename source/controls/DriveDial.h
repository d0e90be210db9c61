#pragma once

#include "GestureAttachment.h"

#include "look/PhosphorGlow.h"
#include "look/PhosphorTheme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The large DRIVE dial: sets DRIVE by dragging and shows what it does with
    an outer signal arc (peak level against the 0 dBFS varn) and an inner
    clip ring (depth of clipping). Draws in the editor's design coordinates,
    placed by the editor at its design origin. */
class DriveDial : public juce::Component,
                  public PhosphorTheme::Listener
{
public:
    /** The undo manager, when given, gets one transaction per gesture. */
    DriveDial (PhosphorTheme& theme, juce::RangedAudioParameter& driveParameter,
               juce::UndoManager* undoManager = nullptr);
    ~DriveDial() override;

    /** Level hold: a Shift-drag reports the DRIVE change in dB since it began. */
    std::function<void()> onShiftDragStart;
    std::function<void (float)> onShiftDrag;
    std::function<void()> onShiftDragEnd;
    std::function<void (const juce::String&)> onHoverText;

    /** What the meter shows; set through setSignalDb / setClipRingDb, which
        repaint only the part of the dial a change touches. */
    float signalDb = -140.0f;
    float clipRingDb = 0.0f;

    void setSignalDb (float newDb);
    void setClipRingDb (float newDb);

    /** Where the editor places the dial in its 700-unit design space. */
    static constexpr int designX = 16, designY = 80, designWidth = 434, designHeight = 300;
    static juce::Rectangle<int> getDesignBounds() { return { designX, designY, designWidth, designHeight }; }
    static const juce::Point<float> centre;

    static juce::Colour signalGradientAt (float t);

    /** DRIVE as the face shows it: "+9.0". */
    static juce::String formatValue (float driveDb);

    /** The hover text for a point in design coordinates. */
    juce::String hoverTextAt (juce::Point<float> designPoint) const;

    /** Sends the hover text again for where the pointer rests, after a
        change that alters it. */
    void refreshHoverText();

    /** A clip depth above this lights the ring. */
    static constexpr float clipLitDb = 0.001f;

    float getDriveDb() const;

    void paint (juce::Graphics&) override;
    void themeChanged() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void drawSignalArcLive (juce::Graphics&, float endAngle) const;

    PhosphorTheme& theme;
    juce::RangedAudioParameter& parameter;
    GestureAttachment attachment;

    float dragStartNorm = 0.0f;
    float dragStartValue = 0.0f;
    int dragStartY = 0;
    bool shiftDragActive = false;

    // The readings the arc's and the ring's halos were last made for.
    float arcHaloDb = -140.0f, ringHaloDb = 0.0f;

    PhosphorGlow::Cache signalArcCache, clipRingCache, valueCache, varnLineCache, dbfsLabelCache;

    /** A fixed outline stroked once for the accuracy the target asks for
        (strokes are flattened finer on finer targets). */
    class StrokedOutline
    {
    public:
        template <typename MakePath>
        const juce::Path& get (juce::Graphics& g, MakePath&& makePath, const juce::PathStrokeType& stroke)
        {
            const auto accuracy = g.getInternalContext().getPhysicalPixelScaleFactor();
            if (accuracy != madeFor || outline.isEmpty())
            {
                outline.clear();
                stroke.createStrokedPath (outline, makePath(), {}, accuracy);
                madeFor = accuracy;
            }
            return outline;
        }

    private:
        juce::Path outline;
        float madeFor = 0.0f;
    };

    StrokedOutline signalTrack, clipTrack;
    mutable std::vector<StrokedOutline> arcSegmentOutlines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DriveDial)
};
