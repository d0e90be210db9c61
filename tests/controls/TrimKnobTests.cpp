// The TRIM knob: drag, fine drag, wheel and double-click maths, one undo
// step per gesture, hover text, repaint on host changes, accessibility and
// its pixels; the fine-tune slider's slow drags.

#include "ControlTestSupport.h"

#include "controls/FineTuneSlider.h"
#include "controls/TrimKnob.h"
#include "processor/Globals.h"

namespace
{
using namespace ControlTest;
using Varn::Testing::pumpMessagesUntil;
using Varn::Testing::runPendingMessages;

// Fixture that owns a processor and one TRIM knob bound to pTrimSldr with the processor's undo
// manager, so each gesture on the knob becomes undo steps that the tests can count.
struct TrimKnobTest : public ProcessorFixture
{
    TrimKnobTest()
    {
        // A 56 by 56 knob puts its centre at (28, 28), where most gestures start; the pixel tests
        // further down measure from the same centre.
        knob.setBounds (0, 0, 56, 56);
        // Waiting here lets each test read its undo count from a settled history, not one that a
        // pending timer is about to change.
        flushToUndo();
    }

    float trim() { return valueOf (pTrimSldr); }

    // Each undo description counts as one undo step, so a gesture that adds exactly one was
    // grouped as a single transaction.
    int undoSteps() { return processor.undoManager.getUndoDescriptions().size(); }

    /** The parameter state copies parameter values into its tree (and so
        into the undo history) on a timer; wait until it has. */
    void flushToUndo()
    {
        // Polls the message loop until the value stored in the parameter tree matches the live
        // parameter value, because only then can the change reach the undo history.
        pumpMessagesUntil ([this] {
            const auto stored = (float) processor.parameterState.getParameterAsValue (pTrimSldr).getValue();
            return juce::approximatelyEqual (stored, trim());
        });
        // Runs whatever the tree update queued, so listeners and the undo manager have handled it
        // before the caller reads them.
        runPendingMessages();
    }

    // Sets a start value and waits until it has landed, so the setup change and the following
    // gesture's undo step stay apart.
    void setTrim (float db)
    {
        setValue (pTrimSldr, db);
        flushToUndo();
    }

    // Simulates one gesture: a press at from, a drag through the midpoint and then to the end, and
    // a release. Every event gives from as the press position, so the knob can measure movement
    // from there. The release drops the button flags, as a real mouse-up does.
    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods)
    {
        knob.mouseDown (mouseEvent (knob, from, mods, 1, from));
        knob.mouseDrag (mouseEvent (knob, (from + to) / 2.0f, mods, 1, from, true));
        knob.mouseDrag (mouseEvent (knob, to, mods, 1, from, true));
        knob.mouseUp (mouseEvent (knob, to, mods.withoutMouseButtons(), 1, from, true));
    }

    // Declared after the fixture base, so the processor and its undo manager exist before the knob
    // takes them.
    TrimKnob knob { theme, parameter (pTrimSldr), &processor.undoManager };
};

// Worked example for the first case: 10 px right plus 10 px up is 20 px of movement, so 10 - 0.3 x
// 20 = 4 dB. With a fine modifier it is 10 - 0.03 x 20 = 9.4 dB.
TEST_F (TrimKnobTest, DragMovesThreeTenthsOfADecibelPerPixelAndATenthOfThatWhenFine)
{
    struct Case
    {
        const char* name;
        float start;
        float dx, dy;
        juce::ModifierKeys mods;
        float expected;
    };
    // Horizontal and vertical movement add together: right and up lower the value, left and down
    // raise it. dx 10 with dy 10 cancels to no change, and 100 px either way runs into the 0 or 30
    // dB limit.
    const Case cases[] {
        { "right and up lowers the attenuation", 10.0f, 10.0f, -10.0f, leftButton(), 4.0f },
        { "left and down raises it", 10.0f, -5.0f, 5.0f, leftButton(), 13.0f },
        { "Shift is fine", 10.0f, 10.0f, -10.0f, leftButton (juce::ModifierKeys::shiftModifier), 9.4f },
        { "Control is fine", 10.0f, 10.0f, -10.0f, leftButton (juce::ModifierKeys::ctrlModifier), 9.4f },
        { "the right button is fine", 10.0f, 10.0f, -10.0f, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 9.4f },
        { "opposite moves cancel", 10.0f, 10.0f, 10.0f, leftButton(), 10.0f },
        { "limited at 0", 10.0f, 100.0f, 0.0f, leftButton(), 0.0f },
        { "limited at 30", 10.0f, 0.0f, 100.0f, leftButton(), 30.0f },
    };

    for (const auto& c : cases)
    {
        setTrim (c.start);
        const auto stepsBefore = undoSteps();

        drag ({ 28.0f, 28.0f }, { 28.0f + c.dx, 28.0f + c.dy }, c.mods);
        EXPECT_NEAR (trim(), c.expected, 0.051f) << c.name;

        // A drag that ends on its start value is not checked for an undo step. Every other case
        // must add exactly one step, and undo must reverse it.
        if (! juce::approximatelyEqual (c.start, c.expected))
        {
            // Flushes before counting, since the drag's final value reaches the undo history only
            // after the tree catches up.
            flushToUndo();
            EXPECT_EQ (undoSteps(), stepsBefore + 1) << c.name << ": a whole drag is one undo step";
            processor.undoManager.undo();
            EXPECT_NEAR (trim(), c.start, 0.051f) << c.name << ": undo returns to the value before the drag";
        }
    }
}

TEST_F (TrimKnobTest, DragIsRelativeToTheValueAndPositionAtMouseDown)
{
    // Starts at 20 dB and moves 5 px right from a press near the corner: 20 - 0.3 x 5 = 18.5 dB,
    // so only the movement counts, not where the press landed.
    setTrim (20.0f);
    // Pressing far from the centre does not jump; only the movement counts.
    drag ({ 2.0f, 50.0f }, { 7.0f, 50.0f }, leftButton());
    EXPECT_NEAR (trim(), 18.5f, 0.051f);
}

TEST_F (TrimKnobTest, DoubleClickReturnsToZeroAsOneUndoStepEachTime)
{
    // 30 dB checks a reset from the very top of the range as well as from the middle.
    for (const auto start : { 12.0f, 30.0f })
    {
        setTrim (start);
        const auto stepsBefore = undoSteps();

        // A click count of 2 marks the event as a double-click.
        knob.mouseDoubleClick (mouseEvent (knob, { 28.0f, 28.0f }, leftButton(), 2));
        EXPECT_EQ (trim(), 0.0f);

        flushToUndo();
        EXPECT_EQ (undoSteps(), stepsBefore + 1);
        processor.undoManager.undo();
        EXPECT_NEAR (trim(), start, 0.051f);
    }
}

TEST_F (TrimKnobTest, WheelMovesFourAndAHalfDecibelsPerUnitAsOneGesture)
{
    struct Case
    {
        const char* name;
        float start, dy;
        bool reversed;
        juce::ModifierKeys mods;
        float expected;
    };
    // Worked numbers: up one unit gives 10 - 4.5 = 5.5 dB and down gives 14.5. A reversed wheel
    // flips the sign. 28 + 4.5 = 32.5 clamps to 30, and 3 - 2 x 4.5 = -6 clamps to 0.
    const Case cases[] {
        { "up lowers the attenuation", 10.0f, 1.0f, false, {}, 5.5f },
        { "down raises it", 10.0f, -1.0f, false, {}, 14.5f },
        { "a reversed wheel is turned back", 10.0f, 1.0f, true, {}, 14.5f },
        { "limited at 30", 28.0f, -1.0f, false, {}, 30.0f },
        { "limited at 0", 3.0f, 2.0f, false, {}, 0.0f },
        { "no vertical movement is ignored", 10.0f, 0.0f, false, {}, 10.0f },
        { "ignored while a button is down", 10.0f, 1.0f, false, leftButton(), 10.0f },
    };

    for (const auto& c : cases)
    {
        setTrim (c.start);
        const auto stepsBefore = undoSteps();

        knob.mouseWheelMove (mouseEvent (knob, { 28.0f, 28.0f }, c.mods), wheel (c.dy, c.reversed));
        EXPECT_NEAR (trim(), c.expected, 0.051f) << c.name;

        flushToUndo();
        // One step is expected when the value changed and none when the wheel event was ignored,
        // either for having no vertical movement or because a button was held.
        EXPECT_EQ (undoSteps(), stepsBefore + (juce::approximatelyEqual (c.start, c.expected) ? 0 : 1)) << c.name;
    }
}

TEST_F (TrimKnobTest, HoverSendsItsTextAndAnEmptyTextOnLeaving)
{
    juce::StringArray sent;
    // Collects each text in order, so the test can tell the enter text from the exit text.
    knob.onHoverText = [&] (const juce::String& text) { sent.add (text); };

    knob.mouseEnter (mouseEvent (knob, { 28.0f, 28.0f }));
    // The exit point (70, 28) lies outside the 56 px bounds.
    knob.mouseExit (mouseEvent (knob, { 70.0f, 28.0f }));

    ASSERT_EQ (sent.size(), 2);
    EXPECT_EQ (sent[0], "TRIM -- attenuate output after the clipper  moves with Shift drag on DRIVE");
    EXPECT_EQ (sent[1], "");
}

TEST_F (TrimKnobTest, HostChangeRepaintsAndReportsTheNewValue)
{
    auto& probe = probeRepaints (knob);
    float reported = -1.0f;
    knob.onValueChange = [&] (float v) { reported = v; };

    // Sets the value as a host would, without waiting for the undo flush. Running pending messages
    // before the checks lets an asynchronous repaint or callback arrive.
    setValue (pTrimSldr, 7.5f);
    runPendingMessages();

    EXPECT_GE (probe.requests, 1);
    EXPECT_FLOAT_EQ (reported, 7.5f);
}

TEST_F (TrimKnobTest, RepaintAfterATrimChangeMatchesAFreshKnob)
{
    // The pointer's halo is kept between paints: a stale one would show.
    const auto image = [] (TrimKnob& k) { return k.createComponentSnapshot (k.getLocalBounds(), false, 1.0f); };
    // Compares pixel by pixel. Both images come from bounds of the same size, so their dimensions
    // match.
    const auto same = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    // The values are taken in order on the same knob: 12.3 and 12.4 differ by only a tenth of a
    // decibel, so a halo left from the previous paint would show against the fresh knob.
    for (const auto db : { 0.0f, 30.0f, 12.3f, 12.4f })
    {
        setValue (pTrimSldr, db);
        // The fresh knob gets no undo manager; it is only painted.
        TrimKnob fresh (theme, parameter (pTrimSldr));
        fresh.setBounds (knob.getLocalBounds());
        EXPECT_TRUE (same (image (knob), image (fresh))) << db;
    }
}

TEST_F (TrimKnobTest, AccessibleAsASliderWithItsDecibelText)
{
    setTrim (12.0f);
    // The framework hands handlers out only inside a window; ask for one directly.
    const auto owned = knob.createAccessibilityHandler();
    auto* handler = owned.get();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
    EXPECT_EQ (handler->getTitle(), "TRIM");

    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_FALSE (value->isReadOnly());
    // Trim is shown as a negative attenuation with one decimal, 12 becoming "-12.0 dB", while the
    // range itself still tops out at a positive 30.
    EXPECT_EQ (value->getCurrentValueAsString(), "-12.0 dB");
    EXPECT_EQ (value->getRange().getMaximumValue(), 30.0);

    const auto stepsBefore = undoSteps();
    // A value set through the accessibility interface must also become exactly one undo step.
    value->setValue (4.5);
    EXPECT_NEAR (trim(), 4.5f, 0.051f);
    flushToUndo();
    EXPECT_EQ (undoSteps(), stepsBefore + 1);
    EXPECT_EQ (value->getCurrentValueAsString(), "-4.5 dB");

    value->setValue (0.0);
    // Zero shows as "0.0 dB", with no minus sign.
    EXPECT_EQ (value->getCurrentValueAsString(), "0.0 dB");
}

//==============================================================================
// Pixels: the hot dot at the -150 degree end of the arc, at (17, 47) of the
// knob, shows only at the very end of the range.
juce::Colour hotDotPixel (float trimDb)
{
    // Looks up the snapshot recipe for the knob; the renderer draws it with the settings given.
    const auto* entry = ControlSnapshots::find ("trim-knob");
    EXPECT_NE (entry, nullptr);
    ControlSnapshots::Settings settings;
    // The renderer takes the trim value as a string setting.
    settings.set ("trim", juce::String (trimDb));
    const auto image = ControlSnapshots::render (*entry, settings);
    const auto scale = ControlSnapshots::defaultScale;
    // The coordinates are unscaled knob points, (17, 47.05) being the centre (28, 28) plus (-11,
    // 19.05). Multiplying by defaultScale and rounding finds the same spot in the rendered image.
    return image.getPixelAt (juce::roundToInt (17.0f * scale), juce::roundToInt (47.05f * scale));
}

TEST (TrimKnobPixels, HotDotOnlyAtThirtyDecibels)
{
    const auto at30 = hotDotPixel (30.0f);
    // At 30 dB the dot must be bright in both blue and green.
    EXPECT_GT (at30.getBlue(), 170) << at30.toDisplayString (true);
    EXPECT_GT (at30.getGreen(), 210) << at30.toDisplayString (true);

    // Even 29.9 dB, a tenth below the top, must leave the dot dark in blue, just as 0 dB does.
    for (const auto db : { 0.0f, 29.9f })
    {
        const auto pixel = hotDotPixel (db);
        EXPECT_LT (pixel.getBlue(), 110) << db << ": " << pixel.toDisplayString (true);
    }
}

TEST (TrimKnobPixels, AttenuationArcFromFiveHundredthsOfADecibel)
{
    // The arc's +150 degree end (c + (11, 19.05)): the dim track at 0, the
    // brighter attenuation arc from 0.05 dB.
    const auto* entry = ControlSnapshots::find ("trim-knob");
    ASSERT_NE (entry, nullptr);
    const auto scale = ControlSnapshots::defaultScale;
    // Renders the knob at a trim string and reads the pixel at (39, 47.05), which is the centre
    // plus (11, 19.05), after scaling.
    const auto at = [&] (const char* trim) {
        ControlSnapshots::Settings settings;
        settings.set ("trim", trim);
        return ControlSnapshots::render (*entry, settings)
            .getPixelAt (juce::roundToInt (39.0f * scale), juce::roundToInt (47.05f * scale));
    };

    // At 0.1 dB the arc's end must be brighter by more than 0.15 than at 0 dB, where only the dim
    // track shows.
    EXPECT_GT (at ("0.1").getBrightness(), at ("0").getBrightness() + 0.15f);
}

//==============================================================================
struct FineTuneSliderTest : public ::testing::Test
{
    // A horizontal range of 0 to 100 across 220 px with no text box. The start value of 50 is set
    // without notification, so no listener fires.
    FineTuneSliderTest()
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 100.0);
        slider.setBounds (0, 0, 220, 20);
        slider.setValue (50.0, juce::dontSendNotification);
    }

    double dragBy (float dx, juce::ModifierKeys mods)
    {
        // The press lands where the current value is drawn, so only the movement changes the
        // value.
        const auto start = (float) slider.getPositionOfValue (slider.getValue());
        const juce::Point<float> from (start, 10.0f);
        const auto before = slider.getValue();

        slider.mouseDown (mouseEvent (slider, from, mods, 1, from));
        // Four equal drag steps reach dx, ending a quarter of dx apart.
        for (int step = 1; step <= 4; ++step)
            slider.mouseDrag (mouseEvent (slider, from + juce::Point<float> (dx * (float) step / 4.0f, 0.0f), mods, 1, from, true));
        slider.mouseUp (mouseEvent (slider, from + juce::Point<float> (dx, 0.0f), mods.withoutMouseButtons(), 1, from, true));

        // Returns the signed change of the value over the whole gesture.
        return slider.getValue() - before;
    }

    FineTuneSlider slider;
};

TEST_F (FineTuneSliderTest, PlainLeftDragMovesByTheNormalAmount)
{
    const auto moved = dragBy (40.0f, leftButton());
    // The track is a little shorter than the slider; 40 px is about a fifth.
    EXPECT_GT (moved, 15.0);
    EXPECT_LT (moved, 25.0);
    // A plain drag leaves velocity-based mode switched off.
    EXPECT_FALSE (slider.getVelocityBasedMode());
}

TEST_F (FineTuneSliderTest, ModifiersAndTheRightButtonMakeDragsVerySlow)
{
    const struct
    {
        const char* name;
        juce::ModifierKeys mods;
    } cases[] {
        { "Control", leftButton (juce::ModifierKeys::ctrlModifier) },
        { "Shift", leftButton (juce::ModifierKeys::shiftModifier) },
        { "right button", juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier) },
    };

    for (const auto& c : cases)
    {
        // Each case restarts from 50 so the moves can be compared.
        slider.setValue (50.0, juce::dontSendNotification);
        const auto moved = dragBy (40.0f, c.mods);
        EXPECT_GT (moved, 0.0) << c.name;
        EXPECT_LT (moved, 0.5) << c.name << ": far less per pixel than the 0.5 units of a plain drag";
        // The slow-drag velocity settings are read after the drag has ended.
        EXPECT_DOUBLE_EQ (slider.getVelocitySensitivity(), 0.01) << c.name;
        EXPECT_EQ (slider.getVelocityThreshold(), 0) << c.name;
        EXPECT_DOUBLE_EQ (slider.getVelocityOffset(), 0.1) << c.name;
    }
}

TEST_F (FineTuneSliderTest, RightButtonWithoutItsSwapStaysNormalForALeftDrag)
{
    // After a right drag set the right button as the swap key, a plain left
    // drag is normal again (Shift/Control are its swap keys once more).
    dragBy (10.0f, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    slider.setValue (50.0, juce::dontSendNotification);
    // A plain left drag of 40 px must again move more than 15 units.
    EXPECT_GT (dragBy (40.0f, leftButton()), 15.0);
}
} // namespace
