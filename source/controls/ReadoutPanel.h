#pragma once

#include "EditableValueLabel.h"
#include "TrimKnob.h"

#include "look/PhosphorButtons.h"
#include "look/PhosphorGlow.h"
#include "look/PhosphorTheme.h"

#include <array>
#include <functional>

/** The right-hand column of readouts: levels, clipping, true peak, loudness,
    MATCH/DRIFT and, on surround buses, the LFE peak and the clip balance;
    with an alarm lamp, the TRIM knob and its click-to-type value, and the
    reset button. It only shows what the editor copies into its members. */
class ReadoutPanel : public juce::Component,
                     private PhosphorTheme::Listener
{
public:
    /** The undo manager (the parameter state's) makes each TRIM gesture
        one undoable step. */
    ReadoutPanel (PhosphorTheme& theme, juce::RangedAudioParameter& trim,
                  bool hasLfe, bool isMultichannel, bool hasHeight,
                  juce::UndoManager* undoManager = nullptr);
    ~ReadoutPanel() override;

    std::function<void()> onReset;
    std::function<void (const juce::String&)> onHoverText;

    // Readings, written by the editor (trimDisplayDb also by the knob).
    float peakInDb = -140.0f;
    float clipDepthDb = 0.0f;
    float clipPercent = 0.0f;
    float trimDisplayDb = 0.0f;
    float truePeakDb = -140.0f;
    float truePeakMaxDb = -140.0f;
    float integratedLufs = -100.0f;
    float lraLu = 0.0f;
    float lfePeakDb = -140.0f;
    float clipBalanceFront = 0.0f, clipBalanceSurround = 0.0f, clipBalanceHeight = 0.0f;
    float matchReadout = 0.0f;
    bool matchEngaged = false;
    bool matchReadoutValid = false;
    bool loudnessValid = false;
    double highlightUntilMs = 0.0;
    /** Whether the last paint of the MATCH row drew the highlight: its last
        frame must be painted over once the highlight ends. */
    bool highlightShown = false;

    const bool hasLfe, isMultichannel, hasHeight;
    const bool immersive;

    /** Where the editor puts the panel in its 700-unit design space; the
        panel draws in those coordinates. */
    static constexpr int designX = 450, designY = 80, designWidth = 234, designHeight = 370;
    static juce::Rectangle<int> getDesignBounds() { return { designX, designY, designWidth, designHeight }; }

    /** The readouts with a value text, in the panel's order, after the
        alarm lamp. */
    enum class Row
    {
        alarm,
        peakIn,
        clipDepth,
        clipPercent,
        trim,
        truePeak,
        truePeakMax,
        lufs,
        match,
        lra,
        lfePeak,
        clipBalance
    };

    juce::String getRowLabel (Row) const;
    juce::String getValueText (Row) const;
    bool isAlarm (Row) const;
    /** Whether the bus has the row (LFE PEAK and CLIP BAL need surround). */
    bool isShown (Row) const;
    bool isAlarmLit() const;

    /** What each row shows, as text (empty for rows the bus lacks): two
        states that draw a row the same give it the same text. */
    juce::StringArray describeRows() const;

    /** Repaints, with their glow, the rows whose text differs from before:
        of a row whose label never changes, only its old and new value. */
    void repaintChangedRows (const juce::StringArray& before);

    /** A row's area with its glow, in the panel's own coordinates. */
    juce::Rectangle<int> getRowArea (Row) const;

    /** The hover text for a point in design coordinates. */
    juce::String getHoverText (juce::Point<float> designPosition) const;

    /** "-- dB" at or below -120, else the value with an explicit sign. */
    static juce::String formatPeak (float db);
    static juce::String formatSigned3 (float db);

    TrimKnob& getTrimKnob() noexcept { return trimKnob; }
    EditableValueLabel& getTrimValueLabel() noexcept { return trimValueLabel; }
    PhosphorPillButton& getResetButton() noexcept { return resetButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override {}

    /** An unpainted child over one row that gives screen readers the row as
        a read-only value; the mouse passes through it to the panel. */
    class RowAccessor : public juce::Component
    {
    public:
        RowAccessor (ReadoutPanel& panel, Row row);

        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        ReadoutPanel& panel;
        const Row row;
    };

private:
    void themeChanged() override;
    void styleTrimValueLabel();
    void commitTypedTrim();
    void sendHover (const juce::String& text);

    /** Where a value text of a row with a fixed label lies with its glow,
        in panel coordinates; empty for the other rows. */
    juce::Rectangle<int> getValueArea (Row, const juce::String& value) const;

    void paintMatchRow (juce::Graphics&, double nowMs, bool highlighted);
    void paintSurroundRows (juce::Graphics&);
    void drawRow (juce::Graphics&, const juce::String& label, float labelX, float y, const juce::String& value,
                  float size, bool bold, float valueY, bool alarm, PhosphorGlow::Cache& cache);

    PhosphorTheme& theme;

    // The eight fixed rows' caches come first, in the order they are drawn.
    enum CacheIndex
    {
        lfePeakCache = 8,
        balanceFrontCache,
        balanceSurroundCache,
        balanceHeightCache,
        balancePercentCache,
        numCaches
    };
    // The value areas as last painted, by row.
    std::array<juce::Rectangle<int>, (size_t) Row::clipBalance + 1> shownValueAreas;

    static constexpr int recentValuesKept = 16;
    std::array<PhosphorGlow::Cache, numCaches> glowCaches;
    PhosphorGlow::Cache matchValueCache, lampGlow, lfeMarkGlow;

    TrimKnob trimKnob;
    PhosphorPillButton resetButton { "reset", theme };
    EditableValueLabel trimValueLabel;

    std::vector<std::unique_ptr<RowAccessor>> rowAccessors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadoutPanel)
};
