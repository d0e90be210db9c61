/*
 * Draws the readout panel in design coordinates from values held in members, formatted by
 * getValueText, and answers hovers from fixed y bands. paint draws each row whose region lies in
 * the clip and records where its value was drawn in shownValueAreas. repaintChangedRows compares a
 * describeRows snapshot taken before an update with the rows' state now, and repaints only the
 * rows that differ, covering the old and the new value area. Alarms come from thresholds and only
 * count once loudness is valid. Child components supply the TRIM knob, the in-place TRIM editor,
 * the reset button and one invisible accessible row per shown row.
 */
#include "ReadoutPanel.h"

#include "look/JuceCompat.h"
#include "look/VarnDraw.h"

#include <optional>

namespace
{
// Every glowing value is right-justified at this design x; getValueArea measures against the same
// edge.
constexpr float valueRight = 645.0f;
// The lamp is drawn as an 8-unit dot around this centre, and hover answers within 8 units of it.
const juce::Point<float> lampCentre { 520.0f, 97.0f };

juce::String oneDecimal (float value)
{
    // For example, 2.04 becomes "2.0".
    return juce::String (value, 1);
}

juce::String withPlus (float value, int decimals)
{
    // The plus sign is added only for values of zero or above, since negative values already carry
    // their sign; 1.5 with one decimal reads "+1.5".
    return (value >= 0.0f ? "+" : "") + juce::String (value, decimals);
}

/** A row drawn with its own cached glowing value. */
struct CachedRow
{
    ReadoutPanel::Row row;
    // The label uses labelX and baseline; the value uses valueRight and valueBaseline. Only LUFS-I
    // sets them apart (301 and 309), with a larger bold value.
    float labelX, baseline, valueBaseline, size;
    bool bold;
};

// Entry i draws with glowCaches[i], so reordering this table also reassigns the caches; MATCH, LFE
// PEAK and CLIP BAL are drawn separately.
constexpr CachedRow kCachedRows[] {
    // clang-format off
    { ReadoutPanel::Row::peakIn,      455.0f, 135.0f, 135.0f, 13.0f, false },
    { ReadoutPanel::Row::clipDepth,   455.0f, 156.0f, 156.0f, 13.0f, false },
    { ReadoutPanel::Row::clipPercent, 455.0f, 177.0f, 177.0f, 13.0f, false },
    { ReadoutPanel::Row::trim,        504.0f, 216.0f, 216.0f, 13.0f, false },
    { ReadoutPanel::Row::truePeak,    504.0f, 238.0f, 238.0f, 13.0f, false },
    { ReadoutPanel::Row::truePeakMax, 455.0f, 263.0f, 263.0f, 13.0f, false },
    { ReadoutPanel::Row::lufs,        455.0f, 301.0f, 309.0f, 18.0f, true  },
    { ReadoutPanel::Row::lra,         455.0f, 343.0f, 343.0f, 13.0f, false },
    // clang-format on
};

/** Hover bands, first match wins; the row test looks at y only and the
    bounds are exclusive. The alternative text applies while the row is in
    alarm (MATCH: while it reads DRIFT). */
struct HoverBand
{
    float top, bottom;
    std::optional<ReadoutPanel::Row> row;
    const char* text;
    const char* alternative;
};

// Adjacent bands overlap at some edges, and the earlier band takes the overlap: y 313 falls in
// both LUFS-I (285..315) and MATCH (312..331) and reads as LUFS-I, while y 330 reads as MATCH
// rather than LRA.
const HoverBand kHoverBands[] {
    { 88.0f, 108.0f, std::nullopt, "Readout -- live clipper and output measurements  click held values to reset", nullptr },
    { 121.0f, 140.0f, ReadoutPanel::Row::peakIn, "PK IN -- peak level reaching the clipper after DRIVE", nullptr },
    { 142.0f, 161.0f, ReadoutPanel::Row::clipDepth,
      "CLIP DEPTH -- how far peaks go past the varn  2-3 dB strong, ease off past 3",
      "CLIP DEPTH alarm -- clipping deeper than 3 dB  ease DRIVE back" },
    { 163.0f, 182.0f, ReadoutPanel::Row::clipPercent, "CLIP % -- share of the program touching the clipper  about 1% is normal", nullptr },
    { 202.0f, 221.0f, ReadoutPanel::Row::trim, "TRIM -- attenuate the clipped output to set level, no change to the clipping", nullptr },
    { 224.0f, 243.0f, ReadoutPanel::Row::truePeak, "TP -- running true-peak at the output after TRIM", nullptr },
    { 249.0f, 268.0f, ReadoutPanel::Row::truePeakMax,
      "TP MAX -- highest true-peak since reset  keep at or below your ceiling",
      "TP MAX alarm -- true-peak above 0 dBFS  check level and downstream chain" },
    { 285.0f, 315.0f, ReadoutPanel::Row::lufs,
      "LUFS-I -- integrated loudness since reset  match to your delivery target",
      "LUFS-I alarm -- loudness above -8 LUFS  check your delivery target" },
    { 312.0f, 331.0f, ReadoutPanel::Row::match,
      "MATCH -- output minus input  what MATCH captures if you press now",
      "DRIFT -- how far the held match has drifted since press  re-press to re-capture" },
    { 329.0f, 348.0f, ReadoutPanel::Row::lra, "LRA -- loudness range of the output  lower means more compressed dynamics", nullptr },
    { 363.0f, 382.0f, ReadoutPanel::Row::lfePeak, "LFE PEAK -- low-frequency channel level  passed through unprocessed", nullptr },
    { 385.0f, 404.0f, ReadoutPanel::Row::clipBalance, "CLIP BAL -- clip spread across front, surround and height groups", nullptr },
};

/** The layout of a row whose label never changes, so that only its value
    needs repainting when it changes (MATCH turns into DRIFT, CLIP BAL
    draws several values). */
std::optional<CachedRow> valueRowOf (ReadoutPanel::Row row)
{
    // Rows from the paint table come first.
    for (const auto& r : kCachedRows)
        if (r.row == row)
            return r;
    // LFE PEAK is drawn by paintSurroundRows with the same layout (455, 377, size 13), so its
    // value area can be measured here too.
    if (row == ReadoutPanel::Row::lfePeak)
        return CachedRow { row, 455.0f, 377.0f, 377.0f, 13.0f, false };
    // Alarm, MATCH and CLIP BAL get no layout, so their changes repaint their whole row area.
    return std::nullopt;
}

const HoverBand* bandOf (ReadoutPanel::Row row)
{
    // The first band with this row is used; the top band has no row, so it never matches, and
    // Alarm has no band and gives nullptr.
    for (const auto& band : kHoverBands)
        if (band.row == row)
            return &band;
    return nullptr;
}

const juce::String lampLitText { "Alarm -- a readout has exceeded its limits  check the readout panel" };
const juce::String lampText { "Alarm -- lights when any readout exceeds its threshold" };
const juce::String resetHoverText { "reset -- clears all accumulating readouts at once" };
} // namespace

//==============================================================================
ReadoutPanel::RowAccessor::RowAccessor (ReadoutPanel& p, Row r) : panel (p), row (r)
{
    // Clicks and moves pass through to the panel, which handles hover itself.
    setInterceptsMouseClicks (false, false);
    // This title is set once; the handler asks for the title afresh, so DRIFT is still reported.
    setTitle (panel.getRowLabel (row));
}

std::unique_ptr<juce::AccessibilityHandler> ReadoutPanel::RowAccessor::createAccessibilityHandler()
{
    struct Value : public juce::AccessibilityTextValueInterface
    {
        explicit Value (RowAccessor& a) : accessor (a) {}
        bool isReadOnly() const override { return true; }
        // Assistive technology reads the same value text that paint draws.
        juce::String getCurrentValueAsString() const override { return accessor.panel.getValueText (accessor.row); }
        void setValueAsString (const juce::String&) override {}
        RowAccessor& accessor;
    };

    // MATCH reads DRIFT while MATCH is on, so the title is asked for afresh.
    struct Handler : public juce::AccessibilityHandler
    {
        explicit Handler (RowAccessor& a)
            : juce::AccessibilityHandler (a, juce::AccessibilityRole::staticText, juce::AccessibilityActions(),
                                          juce::AccessibilityHandler::Interfaces { std::make_unique<Value> (a) }),
              accessor (a) {}

        juce::String getTitle() const override { return accessor.panel.getRowLabel (accessor.row); }
        RowAccessor& accessor;
    };

    return std::make_unique<Handler> (*this);
}

//==============================================================================
ReadoutPanel::ReadoutPanel (PhosphorTheme& t, juce::RangedAudioParameter& trim,
                            bool lfe, bool multichannel, bool height, juce::UndoManager* undoManager)
    : hasLfe (lfe), isMultichannel (multichannel), hasHeight (height),
      immersive (lfe || multichannel),
      theme (t),
      trimKnob (t, trim, undoManager)
{
    setTitle ("Readout");

    // A moving program's readings come back to the same few texts.
    for (auto& cache : glowCaches)
        cache.keepEarlier = recentValuesKept;
    matchValueCache.keepEarlier = recentValuesKept;

    // The rows are listed in enum order; isShown drops LFE PEAK and CLIP BAL on layouts that lack
    // them.
    for (const auto row : { Row::alarm, Row::peakIn, Row::clipDepth, Row::clipPercent, Row::trim, Row::truePeak, Row::truePeakMax,
                            Row::lufs, Row::match, Row::lra, Row::lfePeak, Row::clipBalance })
    {
        if (! isShown (row))
            continue;

        rowAccessors.push_back (std::make_unique<RowAccessor> (*this, row));
        addAndMakeVisible (*rowAccessors.back());
    }

    trimKnob.onHoverText = [this] (const juce::String& text) { sendHover (text); };
    // The knob's value is shown negated, so a knob value of 3 reads -3.0 dB.
    trimKnob.onValueChange = [this] (float value) {
        trimDisplayDb = 0.0f - value; // 0 dB of TRIM reads +0, not -0
        repaint();
    };
    // This sets the display before any knob callback has arrived.
    trimDisplayDb = 0.0f - trimKnob.getTrimDb();
    addAndMakeVisible (trimKnob);

    resetButton.hoverText = resetHoverText;
    resetButton.setTitle ("reset");
    // The reset button does nothing when onReset is unset.
    resetButton.onClick = [this] { if (onReset) onReset(); };
    resetButton.onHoverText = [this] (const juce::String& text) { sendHover (text); };
    addAndMakeVisible (resetButton);

    trimValueLabel.setTitle ("TRIM");
    trimValueLabel.setJustificationType (juce::Justification::centredRight);
    // A single click opens the editor, a double click does not, and losing focus commits rather
    // than discards the edit.
    trimValueLabel.setEditable (true, false, false);
    // With no border, the editor text fills the label's 52 by 15 bounds.
    trimValueLabel.setBorderSize ({});
    // The editor opens with the bare number and no unit, for example "-3.0".
    trimValueLabel.getEditText = [this] { return oneDecimal (trimDisplayDb); };
    // onTextChange fires when an edit is committed, including through Tab or accessibility.
    trimValueLabel.onTextChange = [this] { commitTypedTrim(); };
    styleTrimValueLabel();
    addAndMakeVisible (trimValueLabel);

    theme.addListener (this);
}

ReadoutPanel::~ReadoutPanel()
{
    theme.removeListener (this);
}

void ReadoutPanel::commitTypedTrim()
{
    // The label's own text is normally empty, because the panel draws the value. A commit briefly
    // fills it with the typed text, so an empty commit (a field cleared before committing) is
    // ignored as well.
    const auto typed = trimValueLabel.getText();
    if (typed.isEmpty())
        return; // our own clearing below

    // Text that does not parse leaves TRIM unchanged, but it is still cleared below.
    if (const auto db = TrimKnob::parseTypedDb (typed))
        trimKnob.setTrimAsGesture (*db);
    trimValueLabel.setText ({}, juce::dontSendNotification);
}

void ReadoutPanel::styleTrimValueLabel()
{
    const auto font = theme.getFont (13.0f);
    // The font is only reset when it differs.
    if (trimValueLabel.getFont() != font)
        trimValueLabel.setFont (font);

    // The panel draws the value; the label only shows while editing.
    trimValueLabel.setColour (juce::Label::textColourId, juce::Colours::transparentBlack);
    trimValueLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    trimValueLabel.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    // The editing colours come from the theme, which is why themeChanged runs this again.
    trimValueLabel.setColour (juce::Label::backgroundWhenEditingColourId, theme.background.brighter (0.06f));
    trimValueLabel.setColour (juce::Label::outlineWhenEditingColourId, theme.getColor (0.30f));
    trimValueLabel.setColour (juce::Label::textWhenEditingColourId, theme.getColor (0.85f));
}

void ReadoutPanel::themeChanged()
{
    styleTrimValueLabel();
    repaint();
}

void ReadoutPanel::resized()
{
    // These bounds are local coordinates, not design ones.
    trimKnob.setBounds (-4, 113, 56, 56);
    trimValueLabel.setBounds (125, 124, 52, 15);
    // The reset button sits lower in the immersive layout, at 330 rather than 282.
    resetButton.setBounds (146, immersive ? 330 : 282, 52, 20);

    // Accessor bounds come from design-space rectangles moved into local coordinates.
    const auto toLocal = juce::AffineTransform::translation ((float) -designX, (float) -designY);
    for (auto& accessor : rowAccessors)
    {
        if (accessor->row == Row::alarm)
            accessor->setBounds (juce::Rectangle<float> (16.0f, 16.0f).withCentre (lampCentre).transformedBy (toLocal).getSmallestIntegerContainer());
        else if (const auto* band = bandOf (accessor->row))
            accessor->setBounds (juce::Rectangle<float> (0.0f, band->top - (float) designY, (float) getWidth(), band->bottom - band->top)
                                     .getSmallestIntegerContainer());
    }
}

//==============================================================================
juce::String ReadoutPanel::formatPeak (float db)
{
    // Anything at or below -120 reads "-- dB"; otherwise -3.04 reads "-3.0 dB" and 0.5 reads "+0.5
    // dB".
    return db <= -120.0f ? juce::String ("-- dB") : withPlus (db, 1) + " dB";
}

juce::String ReadoutPanel::formatSigned3 (float db)
{
    // This shows three decimals, so -0.1234 reads "-0.123 dB"; the -120 floor matches formatPeak.
    return db <= -120.0f ? juce::String ("-- dB") : withPlus (db, 3) + " dB";
}

juce::String ReadoutPanel::getRowLabel (Row row) const
{
    switch (row)
    {
        case Row::alarm: return "Alarm";
        case Row::peakIn: return "PK IN";
        case Row::clipDepth: return "CLIP DEPTH";
        case Row::clipPercent: return "CLIP %";
        case Row::trim: return "TRIM";
        case Row::truePeak: return "TP";
        case Row::truePeakMax: return "TP MAX";
        case Row::lufs: return "LUFS-I";
        // MATCH is the only row whose label changes.
        case Row::match: return matchEngaged ? "DRIFT" : "MATCH";
        case Row::lra: return "LRA";
        case Row::lfePeak: return "LFE PEAK";
        case Row::clipBalance: return "CLIP BAL";
    }
    // This is reached only for a value outside the enum.
    return {};
}

juce::StringArray ReadoutPanel::describeRows() const
{
    // There is one entry per Row from alarm to clipBalance in enum order, with an empty entry for
    // hidden rows, so snapshots line up by index with the Row cast in repaintChangedRows.
    juce::StringArray rows;
    for (auto row = (int) Row::alarm; row <= (int) Row::clipBalance; ++row)
    {
        const auto r = (Row) row;
        juce::String shown;
        if (isShown (r))
        {
            // The alarm mark and the suffixes below make a change of alarm or validity count as a
            // change, for example "CLIP DEPTH=3.4 dB!".
            shown << getRowLabel (r) << '=' << getValueText (r) << (isAlarm (r) ? "!" : "");
            if (r == Row::match)
                shown << (matchReadoutValid ? "" : " (none)");
            if (r == Row::lufs)
                shown << (loudnessValid ? "" : " (ungated)");
        }
        rows.add (shown);
    }
    return rows;
}

juce::Rectangle<int> ReadoutPanel::getRowArea (Row row) const
{
    // The margin is the glow's reach plus 2 units, so the repainted area includes the glow above
    // and below the text.
    const auto glowMargin = (float) PhosphorGlow::getMargin (1) + 2.0f;
    const auto toLocal = juce::AffineTransform::translation ((float) -designX, (float) -designY);

    if (row == Row::alarm)
        return juce::Rectangle<float> (16.0f, 16.0f).withCentre (lampCentre).expanded (glowMargin).transformedBy (toLocal).getSmallestIntegerContainer();
    if (const auto* band = bandOf (row))
        return juce::Rectangle<float> (0.0f, band->top - (float) designY, (float) getWidth(), band->bottom - band->top)
            .expanded (0.0f, glowMargin)
            .getSmallestIntegerContainer();
    // Any other value repaints the whole panel.
    return getLocalBounds();
}

void ReadoutPanel::repaintChangedRows (const juce::StringArray& before)
{
    // before must be a describeRows result taken before the values changed, so both lists have the
    // same length and order.
    const auto now = describeRows();

    for (int i = 0; i < now.size(); ++i)
    {
        if (now[i] == before[i])
            continue;

        const auto row = (Row) i;
        // The union of the last drawn area and the new one erases the old glyphs and covers the
        // new ones, so "-3.0 dB" becoming "-12.0 dB" repaints both widths. A row that has not been
        // painted yet, or one without a value layout, repaints its whole row area.
        const auto shown = shownValueAreas[(size_t) i];
        const auto next = getValueArea (row, getValueText (row));
        repaint (shown.isEmpty() || next.isEmpty() ? getRowArea (row) : shown.getUnion (next));
    }
}

juce::Rectangle<int> ReadoutPanel::getValueArea (Row row, const juce::String& value) const
{
    const auto layout = valueRowOf (row);
    // Rows without a fixed label layout get an empty area.
    if (! layout.has_value())
        return {};

    const auto plain = theme.getFont (layout->size);
    const auto font = layout->bold ? Varn::boldened (plain) : plain;
    // The text is measured right-justified at valueRight with zero letter spacing, the same way
    // drawRow draws it, so the area matches the drawn glyphs.
    const auto bounds = VarnDraw::glowTextBounds (font, VarnDraw::letterSpacedWidth (font, value, 0.0f), valueRight,
                                                  layout->valueBaseline, juce::Justification::right);
    // The area is grown by the glow plus 2, then moved from design to local coordinates.
    return PhosphorGlow::getGlowRegion (bounds, 1).expanded (2).translated (-designX, -designY);
}

juce::String ReadoutPanel::getValueText (Row row) const
{
    switch (row)
    {
        // The lamp is given as text so that describeRows and accessibility can report it.
        case Row::alarm: return isAlarmLit() ? "lit" : "off";
        case Row::peakIn: return formatPeak (peakInDb);
        case Row::clipDepth: return oneDecimal (clipDepthDb) + " dB";
        case Row::clipPercent: return oneDecimal (clipPercent) + " %";
        case Row::trim: return oneDecimal (trimDisplayDb) + " dB";
        case Row::truePeak: return formatSigned3 (truePeakDb);
        case Row::truePeakMax: return formatSigned3 (truePeakMaxDb);
        case Row::lufs: return oneDecimal (integratedLufs);
        // With no valid capture, the value is empty and paintMatchRow draws only the label.
        case Row::match: return matchReadoutValid ? withPlus (matchReadout, 1) : juce::String();
        case Row::lra: return oneDecimal (lraLu) + " LU";
        case Row::lfePeak: return oneDecimal (lfePeakDb) + " dB";
        case Row::clipBalance:
        {
            // For example, "F 12.0 S 3.5 H 1.0 %", where H appears only when the layout has height
            // channels.
            auto text = "F " + oneDecimal (clipBalanceFront) + " S " + oneDecimal (clipBalanceSurround);
            if (hasHeight)
                text << " H " << oneDecimal (clipBalanceHeight);
            return text + " %";
        }
    }
    return {};
}

bool ReadoutPanel::isAlarm (Row row) const
{
    // Until loudness is valid, no row alarms and the lamp stays dark.
    if (! loudnessValid)
        return false; // nothing to judge before the first gated block

    switch (row)
    {
        // The comparisons are strict, so exactly 3.0 dB, 0 dBFS or -8 LUFS does not alarm.
        case Row::clipDepth: return clipDepthDb > 3.0f;
        case Row::truePeakMax: return truePeakMaxDb > 0.0f;
        case Row::lufs: return integratedLufs > -8.0f;
        case Row::alarm: return isAlarmLit();
        case Row::peakIn:
        case Row::clipPercent:
        case Row::trim:
        case Row::truePeak:
        case Row::match:
        case Row::lra:
        case Row::lfePeak:
        case Row::clipBalance:
            break;
    }
    return false;
}

bool ReadoutPanel::isShown (Row row) const
{
    switch (row)
    {
        // LFE PEAK and CLIP BAL need the immersive layout and the matching channels; every other
        // row is always shown.
        case Row::lfePeak: return immersive && hasLfe;
        case Row::clipBalance: return immersive && isMultichannel;
        case Row::alarm:
        case Row::peakIn:
        case Row::clipDepth:
        case Row::clipPercent:
        case Row::trim:
        case Row::truePeak:
        case Row::truePeakMax:
        case Row::lufs:
        case Row::match:
        case Row::lra:
            break;
    }
    return true;
}

bool ReadoutPanel::isAlarmLit() const
{
    // The lamp lights when any of the three alarming rows is in alarm.
    return isAlarm (Row::clipDepth) || isAlarm (Row::truePeakMax) || isAlarm (Row::lufs);
}

juce::String ReadoutPanel::getHoverText (juce::Point<float> p) const
{
    // The lamp is tested before the bands, within 8 units of its centre.
    if (p.getDistanceFrom (lampCentre) < 8.0f)
        return isAlarmLit() ? lampLitText : lampText;

    for (const auto& band : kHoverBands)
    {
        // Both bounds are exclusive, so a y exactly on a band edge falls through to the next band.
        if (! (band.top < p.y && p.y < band.bottom))
            continue;

        if (! band.row.has_value())
            return band.text;

        const auto row = *band.row;
        // A hidden row's band is skipped, so the point can still match a later band or give empty
        // text.
        if (! isShown (row))
            continue;

        // MATCH switches text while it is engaged, the other rows while they alarm; a band without
        // an alternative always keeps its main text.
        const auto alternative = row == Row::match ? matchEngaged : isAlarm (row);
        return (alternative && band.alternative != nullptr) ? band.alternative : band.text;
    }
    return {};
}

void ReadoutPanel::sendHover (const juce::String& text)
{
    if (onHoverText)
        onHoverText (text);
}

void ReadoutPanel::mouseMove (const juce::MouseEvent& e)
{
    // Without a listener, the hover lookup is skipped; the point is moved into design coordinates.
    if (onHoverText)
        sendHover (getHoverText (e.position + juce::Point<float> ((float) designX, (float) designY)));
}

void ReadoutPanel::mouseExit (const juce::MouseEvent&)
{
    sendHover ({});
}

//==============================================================================
void ReadoutPanel::drawRow (juce::Graphics& g, const juce::String& label, float labelX, float y, const juce::String& value,
                            float size, bool bold, float valueY, bool alarm, PhosphorGlow::Cache& cache)
{
    // Labels are small and dim, while values glow at 70%, or 95% in alarm.
    g.setFont (theme.getFont (11.0f));
    g.setColour (theme.getColor (0.40f));
    VarnDraw::drawLetterSpaced (g, label, labelX, y, 1.0f, juce::Justification::left);

    const auto font = theme.getFont (size);
    g.setFont (bold ? Varn::boldened (font) : font);
    VarnDraw::drawGlowTextCached (g, cache, value, valueRight, valueY, 0.0f,
                                  theme.getColor (alarm ? 0.95f : 0.70f), juce::Justification::right);
}

namespace
{
/** Whether anything of a line of text (with its glow) at these baselines in
    fonts up to this size can show in the current clip: a meter tick repaints
    a row or two, and the rest need not be laid out and drawn. */
bool linesShow (juce::Graphics& g, float topBaseline, float bottomBaseline, float fontSize)
{
    // The height is estimated from the font size times two line factors, and the glow reach is
    // added above and below. The test covers design x 400 to 720, which holds every row.
    const auto height = fontSize * 1.15f * 1.18f;
    const auto reach = (float) PhosphorGlow::getMargin (1) + 4.0f;
    return g.clipRegionIntersects (juce::Rectangle<float>::leftTopRightBottom (400.0f, topBaseline - height - reach, 720.0f,
                                                                               bottomBaseline + 0.5f * height + reach)
                                       .getSmallestIntegerContainer());
}
} // namespace

void ReadoutPanel::paint (juce::Graphics& g)
{
    // MATCH / DRIFT pulses at 2 Hz while a fresh capture is highlighted.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto highlighted = highlightUntilMs > now;
    // highlightShown is only updated when the MATCH row is inside the clip, so it records what was
    // last actually drawn there.
    if (g.clipRegionIntersects (getRowArea (Row::match)))
        highlightShown = highlighted;

    // Tests before this line use local coordinates; everything after it uses design coordinates.
    g.addTransform (juce::AffineTransform::translation ((float) -designX, (float) -designY));

    if (linesShow (g, 100.0f, 100.0f, 10.0f))
    {
        g.setFont (theme.getFont (10.0f));
        g.setColour (theme.getColor (0.40f));
        VarnDraw::drawLetterSpaced (g, "READOUT", 561.0f, 100.0f, 3.0f, juce::Justification::centred);
    }

    if (isAlarmLit())
    {
        // The lit glow and the dark 8-unit dot share the lamp's centre at 520, 97.
        VarnDraw::fillGlowCircleCached (g, lampGlow, lampCentre, 4.0f, theme.getColor (0.7f), 1);
    }
    else
    {
        g.setColour (theme.getColor (0.30f));
        g.fillEllipse (516.0f, 93.0f, 8.0f, 8.0f);
    }

    for (size_t i = 0; i < std::size (kCachedRows); ++i)
    {
        const auto& r = kCachedRows[i];
        // A table row whose text and glow lie outside the clip is neither laid out nor drawn.
        if (linesShow (g, std::min (r.baseline, r.valueBaseline), std::max (r.baseline, r.valueBaseline), r.size))
        {
            const auto value = getValueText (r.row);
            drawRow (g, getRowLabel (r.row), r.labelX, r.baseline, value, r.size, r.bold, r.valueBaseline,
                     isAlarm (r.row), glowCaches[i]);
            // The area is recorded only for rows actually painted, for repaintChangedRows to use
            // next time.
            shownValueAreas[(size_t) r.row] = getValueArea (r.row, value);
        }
    }

    g.setColour (theme.getColor (0.18f));
    const float dashes[] { 3.0f, 3.0f };
    for (const auto y : { 187.0f, 277.0f })
        if (g.clipRegionIntersects ({ 448, (int) y - 3, 238, 6 }))
            g.drawDashedLine ({ 450.0f, y, 684.0f, y }, dashes, 2, 0.8f);

    if (linesShow (g, 326.0f, 326.0f, 13.0f))
        paintMatchRow (g, now, highlighted);

    // The surround rows do their own clip tests.
    paintSurroundRows (g);
}

void ReadoutPanel::paintMatchRow (juce::Graphics& g, double now, bool highlighted)
{
    auto labelColour = theme.getColor (0.40f);
    auto valueColour = theme.getColor (0.70f);
    if (highlighted)
    {
        // The sine's argument is 2π times two cycles per second of time, so b swings between 0.4
        // and 1.0 twice a second; a full alpha of 255 dips to about 102.
        const auto b = 0.7 + 0.3 * std::sin (now * 0.001 * 4.0 * juce::MathConstants<double>::pi);
        const auto hot = theme.getColor (0.85f);
        labelColour = valueColour = hot.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (hot.getAlpha() * b)));
    }

    g.setFont (theme.getFont (11.0f));
    g.setColour (labelColour);
    VarnDraw::drawLetterSpaced (g, getRowLabel (Row::match) + juce::String::fromUTF8 (" \xe2\x96\xb3"), 455.0f, 326.0f, 1.0f,
                                juce::Justification::left);
    // Without a valid capture, only the label is drawn.
    if (matchReadoutValid)
    {
        g.setFont (theme.getFont (13.0f));
        VarnDraw::drawGlowTextCached (g, matchValueCache, getValueText (Row::match), valueRight, 326.0f, 0.0f, valueColour,
                                      juce::Justification::right);
    }
}

void ReadoutPanel::paintSurroundRows (juce::Graphics& g)
{
    // The stereo layout has no surround rows.
    if (! immersive)
        return;

    g.setColour (theme.getColor (0.18f));
    g.drawLine (450.0f, 359.0f, 684.0f, 359.0f, 0.5f);

    if (hasLfe && linesShow (g, 373.0f, 377.0f, 13.0f))
    {
        const auto value = getValueText (Row::lfePeak);
        // LFE PEAK never shows alarm colouring, and it uses its own slot in glowCaches.
        drawRow (g, getRowLabel (Row::lfePeak), 455.0f, 377.0f, value, 13.0f, false, 377.0f, false, glowCaches[lfePeakCache]);
        // Recording the area lets an LFE value change repaint only the value, as the table rows
        // do.
        shownValueAreas[(size_t) Row::lfePeak] = getValueArea (Row::lfePeak, value);
        // The pass-through mark: LFE is not clipped.
        VarnDraw::fillGlowCircleCached (g, lfeMarkGlow, { 534.0f, 373.0f }, 3.0f, juce::Colour (PhosphorTheme::hotColour), 1);
    }

    if (isMultichannel && linesShow (g, 399.0f, 399.0f, 11.0f))
    {
        constexpr float y = 399.0f;
        const auto letterFont = theme.getFont (11.0f);
        const auto valueColour70 = theme.getColor (0.70f);

        g.setFont (letterFont);
        g.setColour (theme.getColor (0.40f));
        VarnDraw::drawLetterSpaced (g, getRowLabel (Row::clipBalance), 455.0f, y, 1.0f, juce::Justification::left);

        // Each group draws a dim letter, with its value left-justified 10 units to the right. No
        // value area is recorded, so a CLIP BAL change repaints the whole row.
        const auto group = [&] (const char* letter, float letterX, float value, float valueX, PhosphorGlow::Cache& cache) {
            g.setColour (theme.getColor (0.30f));
            VarnDraw::drawLetterSpaced (g, letter, letterX, y, 1.0f, juce::Justification::left);
            VarnDraw::drawGlowTextCached (g, cache, oneDecimal (value), valueX, y, 0.0f, valueColour70, juce::Justification::left);
        };

        group ("F", 528.0f, clipBalanceFront, 538.0f, glowCaches[balanceFrontCache]);
        group ("S", 567.0f, clipBalanceSurround, 577.0f, glowCaches[balanceSurroundCache]);
        if (hasHeight)
            group ("H", 606.0f, clipBalanceHeight, 616.0f, glowCaches[balanceHeightCache]);

        // The percent sign starts at x 645, the edge where right-justified values end.
        VarnDraw::drawGlowTextCached (g, glowCaches[balancePercentCache], "%", 645.0f, y, 0.0f, valueColour70, juce::Justification::left);
    }
}
