// The readout panel: value formats, alarms and the lamp, hover bands,
// MATCH/DRIFT, bus-dependent rows and reset, the typed TRIM value, TRIM
// changes from the host, accessibility and decisive pixels.

#include "ControlTestSupport.h"

#include "controls/ReadoutPanel.h"
#include "look/PhosphorGlow.h"
#include "processor/Globals.h"

#include <map>

namespace
{
using namespace ControlTest;
using Row = ReadoutPanel::Row;
using Varn::Testing::pumpMessagesUntil;
using Varn::Testing::runPendingMessages;

// One bus layout for the panel: the three flags go to the ReadoutPanel constructor in this order,
// and they decide whether the LFE PEAK and CLIP BAL rows and the height group appear.
struct Bus
{
    const char* name;
    bool hasLfe, isMultichannel, hasHeight;
};

// Stereo sets no flag, 5.1 adds LFE and multichannel, and 7.1.4 also adds height. The tests below
// show that height changes only the clip-balance text, not which rows exist or where the reset
// button sits.
constexpr Bus stereo { "stereo", false, false, false };
constexpr Bus surround51 { "5.1", true, true, false };
constexpr Bus surround714 { "7.1.4", true, true, true };

/** The handlers of the panel's read-only rows, in the panel's order (made
    directly: the framework hands handlers out only inside a window). */
std::vector<std::unique_ptr<juce::AccessibilityHandler>> rowHandlers (ReadoutPanel& panel)
{
    // Keeps only the children that are RowAccessors, so the TRIM knob, reset button and TRIM field
    // are skipped. The result follows the panel's child order, which the bus tests compare against
    // an ordered title list.
    std::vector<std::unique_ptr<juce::AccessibilityHandler>> handlers;
    for (auto* child : panel.getChildren())
        if (auto* row = dynamic_cast<ReadoutPanel::RowAccessor*> (child))
            handlers.push_back (row->createAccessibilityHandler());
    return handlers;
}

// Fixture with a stereo panel by default, wired to the processor's undo manager so that TRIM edits
// become undo steps. Base classes are built before members, so the theme, processor and parameter
// already exist when the panel is built.
struct ReadoutPanelTest : public ProcessorFixture
{
    explicit ReadoutPanelTest (Bus bus = stereo)
        : panel (theme, parameter (pTrimSldr), bus.hasLfe, bus.isMultichannel, bus.hasHeight, &processor.undoManager)
    {
        // The panel is given its design bounds so that the pixel offsets used by the hover and
        // layout tests match the real editor.
        panel.setBounds (ReadoutPanel::getDesignBounds());
    }

    /** The hover text mouseMove sends at a point of the editor's layout. */
    juce::String hoverAt (ReadoutPanel& p, float x, float y)
    {
        // The sentinel tells "no callback ran" apart from the empty string the panel sends when
        // the point lies outside every band.
        juce::String sent = "<nothing sent>";
        p.onHoverText = [&] (const juce::String& text) { sent = text; };
        // Callers give points in the editor's layout, so the panel origin is subtracted to get
        // local coordinates. For example, editor y 150 becomes 150 - designY inside the panel.
        p.mouseMove (mouseEvent (p, { x - (float) ReadoutPanel::designX, y - (float) ReadoutPanel::designY }));
        // The callback is cleared before returning because it captures the local `sent` by
        // reference.
        p.onHoverText = nullptr;
        return sent;
    }

    // The stored TRIM value is a positive attenuation in dB; the panel shows it negated.
    float trim() { return valueOf (pTrimSldr); }

    ReadoutPanel panel;
};

TEST_F (ReadoutPanelTest, ValueFormats)
{
    // Each case sets one reading and names the row and the exact text expected. The cases show
    // that the floor is -120 dB inclusive ("-- dB"), that positive values get a "+", that true
    // peak has three decimals, that LUFS-I reads "-100.0" before any gated block, and that MATCH
    // is empty until matchReadoutValid is set.
    const struct
    {
        const char* name;
        std::function<void (ReadoutPanel&)> set;
        Row row;
        const char* expected;
    } cases[] {
        { "silence", [] (ReadoutPanel& p) { p.peakInDb = -140.0f; }, Row::peakIn, "-- dB" },
        { "at the floor", [] (ReadoutPanel& p) { p.peakInDb = -120.0f; }, Row::peakIn, "-- dB" },
        { "just above the floor", [] (ReadoutPanel& p) { p.peakInDb = -119.9f; }, Row::peakIn, "-119.9 dB" },
        { "positive rounds to +0.0", [] (ReadoutPanel& p) { p.peakInDb = 0.04f; }, Row::peakIn, "+0.0 dB" },
        { "negative", [] (ReadoutPanel& p) { p.peakInDb = -3.26f; }, Row::peakIn, "-3.3 dB" },
        { "depth", [] (ReadoutPanel& p) { p.clipDepthDb = 2.345f; }, Row::clipDepth, "2.3 dB" },
        { "percent", [] (ReadoutPanel& p) { p.clipPercent = 1.26f; }, Row::clipPercent, "1.3 %" },
        { "true peak", [] (ReadoutPanel& p) { p.truePeakDb = -0.2f; }, Row::truePeak, "-0.200 dB" },
        { "true peak silent", [] (ReadoutPanel& p) { p.truePeakDb = -140.0f; }, Row::truePeak, "-- dB" },
        { "true peak max at zero", [] (ReadoutPanel& p) { p.truePeakMaxDb = 0.0f; }, Row::truePeakMax, "+0.000 dB" },
        { "true peak max over", [] (ReadoutPanel& p) { p.truePeakMaxDb = 1.5f; }, Row::truePeakMax, "+1.500 dB" },
        { "loudness before any gated block", [] (ReadoutPanel&) {}, Row::lufs, "-100.0" },
        { "loudness", [] (ReadoutPanel& p) { p.integratedLufs = -14.23f; }, Row::lufs, "-14.2" },
        { "range", [] (ReadoutPanel& p) { p.lraLu = 5.06f; }, Row::lra, "5.1 LU" },
        { "lfe", [] (ReadoutPanel& p) { p.lfePeakDb = -9.94f; }, Row::lfePeak, "-9.9 dB" },
        { "match positive", [] (ReadoutPanel& p) { p.matchReadoutValid = true; p.matchReadout = 0.4f; }, Row::match, "+0.4" },
        { "match negative", [] (ReadoutPanel& p) { p.matchReadoutValid = true; p.matchReadout = -1.26f; }, Row::match, "-1.3" },
        { "match without a value", [] (ReadoutPanel& p) { p.matchReadout = 2.0f; }, Row::match, "" },
    };

    // A fresh panel per case stops one case's reading from leaking into the next. It is built with
    // LFE and multichannel so that the LFE row exists.
    for (const auto& c : cases)
    {
        ReadoutPanel fresh (theme, parameter (pTrimSldr), true, true, false);
        c.set (fresh);
        EXPECT_EQ (fresh.getValueText (c.row), c.expected) << c.name;
    }
}

TEST_F (ReadoutPanelTest, TrimReadsAsTheNegatedAttenuationAndFollowsHostChanges)
{
    // With the parameter at its initial 0 dB attenuation, the row reads "0.0 dB" with no sign.
    EXPECT_EQ (panel.getValueText (Row::trim), "0.0 dB");

    // The probes are attached before the change, so the counts below come only from the host-side
    // update.
    auto& knobRepaints = probeRepaints (panel.getTrimKnob());
    auto& panelRepaints = probeRepaints (panel);

    setValue (pTrimSldr, 3.0f);
    // The assertions run after pending messages, so they cover updates that reach the panel
    // through the message loop. For example, a stored 3.0 becomes trimDisplayDb -3.0, which reads
    // "-3.0 dB".
    runPendingMessages();

    EXPECT_FLOAT_EQ (panel.trimDisplayDb, -3.0f);
    EXPECT_EQ (panel.getValueText (Row::trim), "-3.0 dB");
    EXPECT_GE (knobRepaints.requests, 1);
    EXPECT_GE (panelRepaints.requests, 1);
}

TEST_F (ReadoutPanelTest, AlarmsNeedValidLoudnessAndAnyOfTheThreeLimits)
{
    const struct
    {
        // Columns: loudnessValid, the three readings, then the expected lamp and per-row alarms.
        // Each limit is strict: depth 3.0, TP MAX 0.0 and LUFS -8.0 stay calm, while 3.01, 0.001
        // and -7.99 trip their alarms. With loudnessValid false, nothing lights even when all
        // three readings are over.
        bool valid;
        float depth, tpMax, lufs;
        bool lit, depthAlarm, tpAlarm, lufsAlarm;
    } cases[] {
        { false, 6.0f, 2.0f, -5.0f, false, false, false, false },
        { true, 3.0f, 0.0f, -8.0f, false, false, false, false },
        { true, 3.01f, 0.0f, -8.0f, true, true, false, false },
        { true, 3.0f, 0.001f, -8.0f, true, false, true, false },
        { true, 3.0f, 0.0f, -7.99f, true, false, false, true },
        { true, 4.0f, 1.0f, -6.0f, true, true, true, true },
    };

    for (const auto& c : cases)
    {
        // The same panel is reused across cases, but every case sets all four inputs, so no state
        // carries over.
        panel.loudnessValid = c.valid;
        panel.clipDepthDb = c.depth;
        panel.truePeakMaxDb = c.tpMax;
        panel.integratedLufs = c.lufs;
        const auto where = juce::String (c.valid ? "valid " : "invalid ") + juce::String (c.depth) + " "
                           + juce::String (c.tpMax) + " " + juce::String (c.lufs);

        EXPECT_EQ (panel.isAlarmLit(), c.lit) << where;
        EXPECT_EQ (panel.isAlarm (Row::clipDepth), c.depthAlarm) << where;
        EXPECT_EQ (panel.isAlarm (Row::truePeakMax), c.tpAlarm) << where;
        EXPECT_EQ (panel.isAlarm (Row::lufs), c.lufsAlarm) << where;
        // PK IN has no limit, so it never alarms.
        EXPECT_FALSE (panel.isAlarm (Row::peakIn));
    }
}

TEST_F (ReadoutPanelTest, HoverBandsWithExclusiveBounds)
{
    const struct
    {
        // Editor y at x 460 and the hover text expected there. Band edges are exclusive: the title
        // band holds 88.5 and 107.5 but not 88 or 108. The gaps between rows send an empty string.
        // LUFS-I runs up to about 313, and MATCH takes over by 315.
        float y;
        const char* expected;
    } cases[] {
        { 88.0f, "" },
        { 88.5f, "Readout -- live clipper and output measurements  click held values to reset" },
        { 107.5f, "Readout -- live clipper and output measurements  click held values to reset" },
        { 108.0f, "" },
        { 121.0f, "" },
        { 121.5f, "PK IN -- peak level reaching the clipper after DRIVE" },
        { 139.5f, "PK IN -- peak level reaching the clipper after DRIVE" },
        { 140.0f, "" },
        { 142.0f, "" },
        { 150.0f, "CLIP DEPTH -- how far peaks go past the varn  2-3 dB strong, ease off past 3" },
        { 161.0f, "" },
        { 170.0f, "CLIP % -- share of the program touching the clipper  about 1% is normal" },
        { 182.0f, "" },
        { 202.0f, "" },
        { 210.0f, "TRIM -- attenuate the clipped output to set level, no change to the clipping" },
        { 221.0f, "" },
        { 224.5f, "TP -- running true-peak at the output after TRIM" },
        { 243.0f, "" },
        { 260.0f, "TP MAX -- highest true-peak since reset  keep at or below your ceiling" },
        { 268.0f, "" },
        { 285.5f, "LUFS-I -- integrated loudness since reset  match to your delivery target" },
        { 313.0f, "LUFS-I -- integrated loudness since reset  match to your delivery target" },
        { 315.0f, "MATCH -- output minus input  what MATCH captures if you press now" },
        { 330.0f, "MATCH -- output minus input  what MATCH captures if you press now" },
        { 331.0f, "LRA -- loudness range of the output  lower means more compressed dynamics" },
        { 347.5f, "LRA -- loudness range of the output  lower means more compressed dynamics" },
        { 348.0f, "" },
        { 370.0f, "" }, // no LFE row on stereo
        { 395.0f, "" }, // no CLIP BAL row on stereo
    };

    // Every point uses the same x, so only the vertical banding is tested here.
    for (const auto& c : cases)
        EXPECT_EQ (hoverAt (panel, 460.0f, c.y), c.expected) << "y " << c.y;
}

TEST_F (ReadoutPanelTest, AlarmAndDriftVariantsOfTheHoverTexts)
{
    const auto depthAlarm = "CLIP DEPTH alarm -- clipping deeper than 3 dB  ease DRIVE back";
    const auto tpAlarm = "TP MAX alarm -- true-peak above 0 dBFS  check level and downstream chain";
    const auto lufsAlarm = "LUFS-I alarm -- loudness above -8 LUFS  check your delivery target";

    // All three readings are past their limits, so only loudnessValid decides whether the alarm
    // texts appear.
    panel.clipDepthDb = 4.0f;
    panel.truePeakMaxDb = 0.5f;
    panel.integratedLufs = -6.0f;

    // Without a gated block there are no alarms, whatever the readings.
    EXPECT_NE (hoverAt (panel, 460.0f, 150.0f), depthAlarm);
    // Editor y 260 falls in the TP MAX band and y 300 in the LUFS-I band, matching the plain texts
    // in the band test.
    EXPECT_NE (hoverAt (panel, 460.0f, 260.0f), tpAlarm);
    EXPECT_NE (hoverAt (panel, 460.0f, 300.0f), lufsAlarm);

    panel.loudnessValid = true;
    EXPECT_EQ (hoverAt (panel, 460.0f, 150.0f), depthAlarm);
    EXPECT_EQ (hoverAt (panel, 460.0f, 260.0f), tpAlarm);
    EXPECT_EQ (hoverAt (panel, 460.0f, 300.0f), lufsAlarm);

    // With MATCH engaged, the row's hover switches to the DRIFT text. The y of 320 lies inside the
    // MATCH band.
    panel.matchEngaged = true;
    EXPECT_EQ (hoverAt (panel, 460.0f, 320.0f), "DRIFT -- how far the held match has drifted since press  re-press to re-capture");
}

TEST_F (ReadoutPanelTest, LampHoverWithinEightUnitsOfItsCentre)
{
    const auto plain = "Alarm -- lights when any readout exceeds its threshold";
    const auto lit = "Alarm -- a readout has exceeded its limits  check the readout panel";
    const auto title = "Readout -- live clipper and output measurements  click held values to reset";

    // The lamp hover reaches just under 8 units from (520, 97) along each axis: 527.9 and 104.9
    // still show it, while 528 and 105 fall back to the title text.
    EXPECT_EQ (hoverAt (panel, 520.0f, 97.0f), plain);
    EXPECT_EQ (hoverAt (panel, 527.9f, 97.0f), plain);
    EXPECT_EQ (hoverAt (panel, 528.0f, 97.0f), title);
    EXPECT_EQ (hoverAt (panel, 520.0f, 104.9f), plain);
    EXPECT_EQ (hoverAt (panel, 520.0f, 105.0f), title);
    // Outside the title band the lamp still wins within its radius.
    EXPECT_EQ (hoverAt (panel, 520.0f, 89.5f), plain);

    // TP MAX 0.2 with valid loudness lights the lamp, so the lamp's hover switches to the lit
    // text.
    panel.loudnessValid = true;
    panel.truePeakMaxDb = 0.2f;
    EXPECT_EQ (hoverAt (panel, 521.0f, 96.0f), lit);
}

TEST_F (ReadoutPanelTest, ExitSendsEmptyAndNothingIsSentWithoutACallback)
{
    juce::StringArray sent;
    panel.mouseMove (mouseEvent (panel, { 10.0f, 50.0f })); // no callback: nothing to call
    panel.onHoverText = [&] (const juce::String& text) { sent.add (text); };
    panel.mouseExit (mouseEvent (panel, { 300.0f, 50.0f }));
    // Exactly one empty entry arrives, and it comes from mouseExit. The earlier move ran before
    // any callback was set and sent nothing.
    EXPECT_EQ (sent, juce::StringArray (""));
}

TEST_F (ReadoutPanelTest, ChildrenForwardTheirHoverTexts)
{
    juce::StringArray sent;
    panel.onHoverText = [&] (const juce::String& text) { sent.add (text); };

    // The knob and the reset button pass their hover texts up through the panel's onHoverText.
    // Leaving the reset button sends an empty string, giving three entries in order.
    auto& knob = panel.getTrimKnob();
    knob.mouseEnter (mouseEvent (knob, { 28.0f, 28.0f }));
    auto& reset = panel.getResetButton();
    reset.mouseEnter (mouseEvent (reset, { 5.0f, 5.0f }));
    reset.mouseExit (mouseEvent (reset, { 80.0f, 5.0f }));

    EXPECT_EQ (sent, juce::StringArray ({ "TRIM -- attenuate output after the clipper  moves with Shift drag on DRIVE",
                                          "reset -- clears all accumulating readouts at once", "" }));
}

TEST_F (ReadoutPanelTest, ResetButtonCallsOnReset)
{
    int resets = 0;
    panel.onReset = [&] { ++resets; };
    // Button clicks are delivered asynchronously, so the test pumps messages until onReset has run
    // once.
    panel.getResetButton().triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return resets == 1; }));
    EXPECT_EQ (panel.getResetButton().getButtonText(), "reset");
}

TEST_F (ReadoutPanelTest, MatchRowReadsDriftWhileMatchIsOn)
{
    // The row label depends only on matchEngaged: it reads MATCH when off and DRIFT when on.
    EXPECT_EQ (panel.getRowLabel (Row::match), "MATCH");
    panel.matchEngaged = true;
    EXPECT_EQ (panel.getRowLabel (Row::match), "DRIFT");
}

//==============================================================================
// The typed TRIM value.
TEST_F (ReadoutPanelTest, TypedTrimIgnoresTheSignAndIsLimitedToThirty)
{
    // Text with no number is a typo: TRIM stays at 5 dB instead of jumping to 0.
    const struct
    {
        // The typed text and the attenuation expected afterwards. The cases show that the sign is
        // ignored, values are capped at 30, a comma counts as the decimal point, leading spaces
        // and a trailing " dB" are accepted, and text that does not start with a number leaves
        // TRIM unchanged.
        const char* typed;
        float expected;
    } cases[] {
        { "-12.5", 12.5f },
        { "12.5", 12.5f },
        { "45", 30.0f },
        { "-45", 30.0f },
        { "  7 dB", 7.0f },
        { "7 dB", 7.0f },
        { "2,5", 2.5f },
        { "-2,5 dB", 2.5f },
        { ".5", 0.5f },
        { "+3", 3.0f },
        { "0", 0.0f },
        { "abc", 5.0f },
        { "q", 5.0f },
        { "-", 5.0f },
        { "dB 6", 5.0f },
        { ",", 5.0f },
    };

    // One field is reused for every case.
    auto& label = panel.getTrimValueLabel();
    for (const auto& c : cases)
    {
        // TRIM is put back to 5 before each case, so a rejected text shows up as 5 rather than the
        // previous case's value.
        setValue (pTrimSldr, 5.0f);
        label.showEditor();
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        // The editor opens with the displayed value without its unit.
        EXPECT_EQ (editor->getText(), "-5.0") << "opens with the displayed value";
        // All four characters of "-5.0" are selected, so typing replaces the whole text.
        EXPECT_EQ (editor->getHighlightedRegion().getLength(), 4);

        editor->setText (c.typed, false);
        // Passing false commits the text instead of discarding it.
        label.hideEditor (false);

        EXPECT_NEAR (trim(), c.expected, 0.051f) << '"' << c.typed << '"';
        // Outside editing the field holds no text; its idle text colour is transparent, as the
        // styling test checks.
        EXPECT_EQ (label.getText(), "") << "cleared after the commit";
    }
}

TEST_F (ReadoutPanelTest, TypedTrimIsOneUndoStepAndAnEmptyEditChangesNothing)
{
    setValue (pTrimSldr, 5.0f);
    auto& label = panel.getTrimValueLabel();
    // Reads the value held by the parameter state, which can lag the parameter until messages are
    // pumped.
    const auto storedTrim = [&] { return (float) processor.parameterState.getParameterAsValue (pTrimSldr).getValue(); };
    // The test waits for the setup value to settle first, so its undo step is already counted in
    // stepsBefore.
    pumpMessagesUntil ([&] { return juce::approximatelyEqual (storedTrim(), 5.0f); });
    const auto stepsBefore = processor.undoManager.getUndoDescriptions().size();

    label.showEditor();
    label.getCurrentTextEditor()->setText ("", false);
    // Committing an empty text leaves TRIM at 5 dB.
    label.hideEditor (false);
    EXPECT_NEAR (trim(), 5.0f, 0.051f);

    label.showEditor();
    label.getCurrentTextEditor()->setText ("20", false);
    // Tab leaves the editor, and that commits "20".
    label.getCurrentTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::tabKey));
    runPendingMessages();
    EXPECT_NEAR (trim(), 20.0f, 0.051f);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return juce::approximatelyEqual (storedTrim(), 20.0f); }));
    // The typed commit adds exactly one undo step, and undoing it returns TRIM to 5.
    EXPECT_EQ (processor.undoManager.getUndoDescriptions().size(), stepsBefore + 1);
    processor.undoManager.undo();
    EXPECT_NEAR (trim(), 5.0f, 0.051f);
}

TEST_F (ReadoutPanelTest, TrimFieldIsStyledFromTheTheme)
{
    auto& label = panel.getTrimValueLabel();
    // The field uses a 13-point theme font. Its idle colours are transparent, and only the editing
    // colours are visible.
    EXPECT_EQ (label.getFont(), theme.getFont (13.0f));
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (label.findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (label.findColour (juce::Label::textWhenEditingColourId), theme.getColor (0.85f));
    EXPECT_EQ (label.findColour (juce::Label::backgroundWhenEditingColourId), theme.background.brighter (0.06f));
    EXPECT_EQ (label.findColour (juce::Label::outlineWhenEditingColourId), theme.getColor (0.30f));
    // The field sits at a fixed spot in panel coordinates and opens on a single click, not a
    // double click.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (125, 124, 52, 15));
    EXPECT_TRUE (label.isEditableOnSingleClick());
    EXPECT_FALSE (label.isEditableOnDoubleClick());

    // After the theme intensity changes, the editing colour is looked up again and still matches
    // the theme's 0.85 level.
    theme.setIntensity (90.0f);
    EXPECT_EQ (label.findColour (juce::Label::textWhenEditingColourId), theme.getColor (0.85f));
}

//==============================================================================
// Bus kinds: rows, rule, reset position and the accessible rows.
struct BusCase
{
    // The bus under test, the y of the reset button for that bus, and the accessible row titles in
    // child order.
    Bus bus;
    int resetY;
    juce::StringArray accessibleRows;
};

class ReadoutPanelBusTest : public ::testing::TestWithParam<BusCase>
{
};

TEST_P (ReadoutPanelBusTest, RowsAndResetButtonFollowTheBus)
{
    // Parameterised tests take no fixture, so each one builds its own processor and theme. The
    // panel here is built without the undo-manager argument.
    const auto& c = GetParam();
    PluginProcessor processor;
    PhosphorTheme theme;
    ReadoutPanel panel (theme, *processor.parameterState.getParameter (pTrimSldr),
                        c.bus.hasLfe, c.bus.isMultichannel, c.bus.hasHeight);
    panel.setBounds (ReadoutPanel::getDesignBounds());

    // The reset button sits at y 282 on stereo and 330 on surround buses, 48 units lower to make
    // room for the LFE PEAK and CLIP BAL rows.
    EXPECT_EQ (panel.getResetButton().getBounds(), juce::Rectangle<int> (146, c.resetY, 52, 20));
    // The knob starts at x -4, reaching past the panel's left edge.
    EXPECT_EQ (panel.getTrimKnob().getBounds(), juce::Rectangle<int> (-4, 113, 56, 56));

    juce::StringArray titles;
    for (auto& handler : rowHandlers (panel))
        titles.add (handler->getTitle());
    EXPECT_EQ (titles, c.accessibleRows);

    juce::String sent;
    panel.onHoverText = [&] (const juce::String& text) { sent = text; };
    // Editor y 370 and 395 are moved into panel space by subtracting 80. They hit the LFE PEAK and
    // CLIP BAL bands only when the bus has those rows.
    panel.mouseMove (mouseEvent (panel, { 10.0f, 370.0f - 80.0f }));
    EXPECT_EQ (sent.startsWith ("LFE PEAK"), c.bus.hasLfe);
    panel.mouseMove (mouseEvent (panel, { 10.0f, 395.0f - 80.0f }));
    EXPECT_EQ (sent.startsWith ("CLIP BAL"), c.bus.isMultichannel);
}

// The stereo rows in child order. "Alarm" is the lamp, which is also an accessible row.
const juce::StringArray kStereoRows { "Alarm", "PK IN", "CLIP DEPTH", "CLIP %", "TRIM", "TP", "TP MAX", "LUFS-I", "MATCH", "LRA" };

// Both surround buses add LFE PEAK and CLIP BAL after LRA. 7.1.4 shares 5.1's reset position and
// rows.
INSTANTIATE_TEST_SUITE_P (Buses, ReadoutPanelBusTest, ::testing::Values (BusCase { stereo, 282, kStereoRows }, BusCase { surround51, 330, [] { auto r = kStereoRows; r.addArray ({ "LFE PEAK", "CLIP BAL" }); return r; }() }, BusCase { surround714, 330, [] { auto r = kStereoRows; r.addArray ({ "LFE PEAK", "CLIP BAL" }); return r; }() }));

TEST (ReadoutPanelBalance, HeightGroupOnlyWithHeightChannels)
{
    PluginProcessor processor;
    PhosphorTheme theme;
    auto& trim = *processor.parameterState.getParameter (pTrimSldr);
    // Both panels are LFE and multichannel; only the height flag differs.
    ReadoutPanel flat (theme, trim, true, true, false);
    ReadoutPanel immersive (theme, trim, true, true, true);
    for (auto* p : { &flat, &immersive })
    {
        // The shares sum to 100. The flat panel is given a height share too, so its text shows
        // that the H group is left out rather than zero.
        p->clipBalanceFront = 62.5f;
        p->clipBalanceSurround = 25.0f;
        p->clipBalanceHeight = 12.5f;
    }
    EXPECT_EQ (flat.getValueText (Row::clipBalance), "F 62.5 S 25.0 %");
    EXPECT_EQ (immersive.getValueText (Row::clipBalance), "F 62.5 S 25.0 H 12.5 %");
}

//==============================================================================
TEST_F (ReadoutPanelTest, RowsAreAccessibleAsReadOnlyValues)
{
    // The PK IN reading is set so its formatted value can be checked. matchEngaged should give the
    // MATCH row the title DRIFT.
    panel.peakInDb = -3.26f;
    panel.matchEngaged = true;

    // The map below holds raw pointers, so `handlers` must stay alive for the rest of the test.
    const auto handlers = rowHandlers (panel);
    std::map<juce::String, juce::AccessibilityHandler*> rows;
    for (auto& handler : handlers)
    {
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::staticText);
        rows[handler->getTitle()] = handler.get();
    }
    // With MATCH engaged, the accessible title follows the drawn label.
    EXPECT_EQ (rows.count ("DRIFT"), 1u);

    ASSERT_EQ (rows.count ("PK IN"), 1u);
    auto* pk = rows["PK IN"];
    EXPECT_EQ (pk->getRole(), juce::AccessibilityRole::staticText);
    ASSERT_NE (pk->getValueInterface(), nullptr);
    EXPECT_TRUE (pk->getValueInterface()->isReadOnly());
    EXPECT_EQ (pk->getValueInterface()->getCurrentValueAsString(), "-3.3 dB");

    // Values are read when asked, so they follow the readings.
    panel.peakInDb = -140.0f;
    EXPECT_EQ (pk->getValueInterface()->getCurrentValueAsString(), "-- dB");

    ASSERT_EQ (rows.count ("Alarm"), 1u);
    // The Alarm row reads "off" or "lit", following the same rule as the lamp: valid loudness with
    // LUFS -6 is over -8.
    EXPECT_EQ (rows["Alarm"]->getValueInterface()->getCurrentValueAsString(), "off");
    panel.loudnessValid = true;
    panel.integratedLufs = -6.0f;
    EXPECT_EQ (rows["Alarm"]->getValueInterface()->getCurrentValueAsString(), "lit");

    // The TRIM field is exposed as editable text titled TRIM. Its value has no unit.
    const auto field = panel.getTrimValueLabel().createAccessibilityHandler();
    EXPECT_EQ (field->getRole(), juce::AccessibilityRole::editableText);
    EXPECT_EQ (field->getTitle(), "TRIM");
    EXPECT_EQ (field->getValueInterface()->getCurrentValueAsString(), "0.0");
    // A screen reader's "-6" is handled like typed text: the sign is dropped and TRIM becomes 6 dB
    // of attenuation, shown as "-6.0".
    field->getValueInterface()->setValueAsString ("-6");
    EXPECT_NEAR (trim(), 6.0f, 0.051f) << "set like a typed value";
    EXPECT_EQ (field->getValueInterface()->getCurrentValueAsString(), "-6.0");

    const auto knob = panel.getTrimKnob().createAccessibilityHandler();
    EXPECT_EQ (knob->getRole(), juce::AccessibilityRole::slider);

    // The row accessors never take the mouse from the panel.
    for (auto* child : panel.getChildren())
        if (dynamic_cast<ReadoutPanel::RowAccessor*> (child) != nullptr)
        {
            // Both flags start true, so a false result shows that getInterceptsMouseClicks wrote
            // it. Only the self flag is checked.
            bool self = true, children = true;
            child->getInterceptsMouseClicks (self, children);
            EXPECT_FALSE (self);
            EXPECT_TRUE (child->isVisible());
        }
}

//==============================================================================
// MATCH/DRIFT pulse: drawn at another level while highlightUntilMs is ahead.
TEST_F (ReadoutPanelTest, MatchRowPulsesOnlyWhileHighlighted)
{
    panel.matchReadoutValid = true;
    panel.matchReadout = 1.0f;
    // The label and value area of the row, in panel coordinates.
    const juce::Rectangle<int> row (0, 312 - 80, 234, 19);

    // Snapshots of the same rectangle have equal sizes, which the pixel loop in differs relies on.
    const auto rowImage = [&] { return panel.createComponentSnapshot (row, false, 1.0f); };
    const auto differs = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;
        return false;
    };

    // The baseline is taken with highlightUntilMs at its initial value.
    const auto steady = rowImage();
    // A highlight time already in the past must draw exactly like no highlight.
    panel.highlightUntilMs = juce::Time::getMillisecondCounterHiRes() - 1.0;
    EXPECT_FALSE (differs (steady, rowImage())) << "a past highlight does not pulse";

    // Two seconds ahead stays in the future while the snapshot is taken.
    panel.highlightUntilMs = juce::Time::getMillisecondCounterHiRes() + 2000.0;
    EXPECT_TRUE (differs (steady, rowImage()));

    // The highlight is turned off, so any difference now comes from the DRIFT label alone.
    panel.highlightUntilMs = 0.0;
    panel.matchEngaged = true;
    EXPECT_TRUE (differs (steady, rowImage())) << "DRIFT is drawn instead of MATCH";
}

//==============================================================================
// Pixels through the snapshot library.
juce::Image renderPanel (std::initializer_list<std::pair<const char*, const char*>> settings)
{
    // The snapshot library's "readout-panel" entry is rendered with string settings such as
    // "valid", "tpmax", "depth" and "bus".
    const auto* entry = ControlSnapshots::find ("readout-panel");
    EXPECT_NE (entry, nullptr);
    ControlSnapshots::Settings s;
    for (const auto& [key, value] : settings)
        s.set (key, value);
    return ControlSnapshots::render (*entry, s);
}

/** The brightest pixel of a design-space area of the panel. */
juce::Colour brightestIn (const juce::Image& image, juce::Rectangle<float> design)
{
    // Design coordinates are moved to the panel origin (450, 80) and scaled to the snapshot
    // resolution. For example, the lamp area (519, 96, 2, 2) becomes (69, 16, 2, 2) times the
    // scale. The result is rounded outward and clipped to the image.
    const auto scale = ControlSnapshots::defaultScale;
    const auto area = (design - juce::Point<float> (450.0f, 80.0f)).transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer().getIntersection (image.getBounds());
    // The default colour has zero brightness, and only a strictly brighter pixel replaces the best
    // one, so among equal pixels the first found wins.
    juce::Colour best;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > best.getPerceivedBrightness())
                best = image.getPixelAt (x, y);
    return best;
}

TEST (ReadoutPanelPixels, LampLitOnlyWithAnAlarm)
{
    const juce::Rectangle<float> lampCentre (519.0f, 96.0f, 2.0f, 2.0f);
    // unlit has valid loudness but TP MAX below 0; unlitInvalid is over the limit but has no gated
    // block. Both must render the lamp alike.
    const auto unlit = brightestIn (renderPanel ({ { "valid", "1" }, { "tpmax", "-1" } }), lampCentre);
    const auto unlitInvalid = brightestIn (renderPanel ({ { "valid", "0" }, { "tpmax", "2" } }), lampCentre);
    const auto lit = brightestIn (renderPanel ({ { "valid", "1" }, { "tpmax", "0.5" } }), lampCentre);

    // A lit lamp must be more than 0.25 brighter than an unlit one.
    EXPECT_GT (lit.getPerceivedBrightness(), unlit.getPerceivedBrightness() + 0.25f)
        << lit.toDisplayString (true) << " vs " << unlit.toDisplayString (true);
    EXPECT_EQ (unlit, unlitInvalid);
}

TEST (ReadoutPanelPixels, AlarmValueDrawnAtTheHotLevel)
{
    PhosphorTheme theme;
    // The hot (0.95) and normal (0.70) levels are computed at intensity 55 for comparison with the
    // rendered value.
    theme.setIntensity (55.0f);
    const auto hot = theme.getColor (0.95f);
    const auto normal = theme.getColor (0.70f);
    // The CLIP DEPTH value, right-aligned at 645 on baseline 156.
    const juce::Rectangle<float> value (605.0f, 144.0f, 40.0f, 12.0f);

    // The same 4.2 dB depth is rendered with and without valid loudness, so only the alarm state
    // differs.
    const auto alarm = brightestIn (renderPanel ({ { "valid", "1" }, { "depth", "4.2" } }), value);
    const auto calm = brightestIn (renderPanel ({ { "valid", "0" }, { "depth", "4.2" } }), value);

    // The alarm value's blue must be within 20 of the hot level. The calm value must stay below
    // the midpoint between hot and normal.
    EXPECT_NEAR (alarm.getBlue(), hot.getBlue(), 20) << alarm.toDisplayString (true);
    EXPECT_LT (calm.getBlue(), (hot.getBlue() + normal.getBlue()) / 2) << calm.toDisplayString (true);
}

TEST (ReadoutPanelPixels, SurroundRuleAndRowsOnlyOnSurroundBuses)
{
    // Three design-space probes for the surround-only parts: a piece of the rule above the extra
    // rows, a mark in the LFE row, and the start of the CLIP BAL label.
    const juce::Rectangle<float> rule (600.0f, 358.0f, 20.0f, 2.0f);
    const juce::Rectangle<float> lfeMark (533.0f, 372.0f, 2.0f, 2.0f);
    const juce::Rectangle<float> balanceLabel (455.0f, 390.0f, 40.0f, 9.0f);

    const auto stereoImage = renderPanel ({ { "bus", "stereo" } });
    const auto surroundImage = renderPanel ({ { "bus", "5.1" } });

    PhosphorTheme theme;
    const auto ground = theme.background;
    // On stereo each probe shows nothing brighter than the background.
    EXPECT_EQ (brightestIn (stereoImage, rule), ground);
    EXPECT_EQ (brightestIn (stereoImage, lfeMark), ground);
    EXPECT_EQ (brightestIn (stereoImage, balanceLabel), ground);

    // On 5.1 the rule must be slightly brighter than the background, the LFE mark strongly blue,
    // and the label clearly lit.
    EXPECT_GT (brightestIn (surroundImage, rule).getPerceivedBrightness(), ground.getPerceivedBrightness() + 0.03f);
    EXPECT_GT (brightestIn (surroundImage, lfeMark).getBlue(), 170);
    EXPECT_GT (brightestIn (surroundImage, balanceLabel).getPerceivedBrightness(), 0.3f);
}

TEST (ReadoutPanelPixels, HeightGroupOnlyOnImmersiveBuses)
{
    // The "H" letter at 606 on the clip-balance baseline.
    const juce::Rectangle<float> hLetter (606.0f, 391.0f, 6.0f, 8.0f);
    PhosphorTheme theme;
    // 5.1 leaves the H area as plain background; 7.1.4 draws the letter there.
    EXPECT_EQ (brightestIn (renderPanel ({ { "bus", "5.1" } }), hLetter), theme.background);
    EXPECT_GT (brightestIn (renderPanel ({ { "bus", "7.1.4" } }), hLetter).getPerceivedBrightness(), 0.2f);
}
} // namespace

TEST_F (ReadoutPanelTest, ChangedValuesRepaintOnlyThemselves)
{
    // Both pictures resampled alike, so that they can be compared exactly.
    PhosphorGlow::setCompositeMode (PhosphorGlow::CompositeMode::resampleEveryPaint);

    // Paints the whole panel into a transparent software ARGB image at the panel's size.
    const auto paintAll = [this] {
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
        return image;
    };

    // JUCE ignores repaint requests from an invisible component, so the panel is made visible
    // before the probe counts them.
    panel.setVisible (true);
    panel.loudnessValid = true;
    panel.peakInDb = -100.0f;
    panel.clipDepthDb = 1.0f;
    panel.lraLu = 5.0f;
    auto picture = paintAll();

    auto* probe = &probeRepaints (panel);

    // A much narrower text, an alarm colour, and a reading behind the same text.
    const auto before = panel.describeRows();
    panel.peakInDb = -140.0f;
    panel.clipDepthDb = 4.2f;
    panel.lraLu = 5.01f;
    panel.repaintChangedRows (before);

    EXPECT_FALSE (probe->areas.isEmpty());
    // The PK IN label at editor y 121 and the whole LRA row at editor y 329, in panel coordinates.
    const juce::Rectangle<int> peakLabel (0, 121 - ReadoutPanel::designY, 40, 19), lraRow (0, 329 - ReadoutPanel::designY, 234, 19);
    EXPECT_FALSE (probe->areas.intersects (peakLabel)) << "labels stay";
    EXPECT_FALSE (probe->areas.intersects (lraRow)) << "LRA still reads 5.0 LU";

    // The areas asked for are enough to show the new readings (the panel
    // draws on the editor's ground, which a window clears first).
    for (const auto& area : probe->areas)
        picture.clear (area);
    {
        juce::Graphics g (picture);
        g.reduceClipRegion (probe->areas);
        panel.paintEntireComponent (g, true);
    }
    const auto reference = paintAll();
    int differing = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            differing += picture.getPixelAt (x, y) != reference.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);

    // The mode is set back to copyWhenSteady so later tests don't run with per-paint resampling.
    // No ASSERT comes before this line, so it always runs.
    PhosphorGlow::setCompositeMode (PhosphorGlow::CompositeMode::copyWhenSteady);
}
