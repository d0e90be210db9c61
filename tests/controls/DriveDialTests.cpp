/*
 * Tests DriveDial and LevelHold against a real processor fixture by calling the dial's mouse,
 * wheel, double-click and accessibility entry points directly, then reading DRIVE in dB, the host
 * gesture pairs and the undo step count. The press, drag and release helpers all act at x 200, and
 * a drag is measured from a press at y 150, so only vertical distance drives the value.
 * ParameterLog listens to one parameter and records gesture begins and ends and value
 * notifications. LevelHoldTest connects the dial's Shift-drag callbacks to a LevelHold on TRIM.
 * Static checks cover value text, gradient colours and snapshot pixels, which are found by
 * design-space angle and radius.
 */
#include "ControlTestSupport.h"

#include "controls/DriveDial.h"
#include "controls/LevelHold.h"
#include "processor/Globals.h"

#include <cmath>
#include <vector>

namespace
{
using ControlTest::leftButton;
using ControlTest::mouseEvent;
using ControlTest::wheel;

// Short names for the modifier flags. The Case tables combine them as plain ints or as
// juce::ModifierKeys.
constexpr auto shift = juce::ModifierKeys::shiftModifier;
constexpr auto ctrl = juce::ModifierKeys::ctrlModifier;
constexpr auto rightButton = juce::ModifierKeys::rightButtonModifier;

/** A point at an angle (degrees clockwise from 12 o'clock) and distance
    from the dial's centre, in the dial's own coordinates. */
juce::Point<float> dialPoint (float degrees, float distance)
{
    // The design-space centre (236, 250) minus the offset (16, 80) gives dial-local coordinates,
    // and 0 degrees points straight up because y subtracts the cosine. Example: 0 degrees at
    // distance 100 gives (220, 70).
    const auto a = juce::degreesToRadians (degrees);
    return { 236.0f + distance * std::sin (a) - 16.0f, 250.0f - distance * std::cos (a) - 80.0f };
}

/** Records begin/end gestures and host notifications of one parameter. */
struct ParameterLog : public juce::AudioProcessorParameter::Listener
{
    explicit ParameterLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterLog() override { parameter.removeListener (this); }

    // Counts every host notification, including repeated ones.
    // NotifiesTheHostOnlyWhenTrimReallyMoves relies on this count.
    void parameterValueChanged (int, float) override { ++changes; }
    // Gestures are kept in arrival order, so a correct interaction reads exactly { true, false }.
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }

    juce::AudioProcessorParameter& parameter;
    std::vector<bool> gestures; // true = begin, false = end
    int changes = 0;
};

// The fixture holds one dial bound to DRIVE and the processor's undo manager.
class DriveDialTest : public ControlTest::ProcessorFixture
{
protected:
    DriveDialTest()
    {
        // Delivers the messages queued while the processor and dial were built, so they are not
        // counted inside a test's measurements.
        Varn::Testing::runPendingMessages();
        // 434 by 300 is the same size that the rendered snapshot in SignalArcEndsAtTheLevel is
        // checked against, after scaling.
        dial.setBounds (0, 0, 434, 300);
    }

    float driveNorm() { return drive.getValue(); }
    float driveDb() { return valueOf (pDriveSldr); }
    // The clamp to 0..1 lets an expected value computed past either end, such as 0.5 + 1.5, match
    // the parameter's own clamped result.
    float dbAtNorm (float norm) { return drive.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, norm)); }

    /** Undo transactions, once the parameter state has taken in every change. */
    int undoSteps()
    {
        // Keeps pumping messages while either DRIVE or TRIM in the parameter state differs from
        // the live parameter by more than 1e-4. EXPECT_TRUE reports a timeout. The undo
        // descriptions are counted only after the two agree.
        EXPECT_TRUE (Varn::Testing::pumpMessagesUntil ([this] {
            for (auto* id : { &pDriveSldr, &pTrimSldr })
                if (std::abs ((float) processor.parameterState.getParameterAsValue (*id).getValue() - valueOf (*id)) > 1.0e-4f)
                    return false;
            return true;
        }));
        return processor.undoManager.getUndoDescriptions().size();
    }

    // Gives the event position and the mouse-down position the same y, so this event starts the
    // drag.
    void press (juce::ModifierKeys mods, float y = 150.0f)
    {
        dial.mouseDown (mouseEvent (dial, { 200.0f, y }, mods, 1, { 200.0f, y }));
    }

    // startY is passed as the mouse-down position, so the distance moved upwards is startY - y.
    void dragTo (juce::ModifierKeys mods, float y, float startY = 150.0f)
    {
        dial.mouseDrag (mouseEvent (dial, { 200.0f, y }, mods, 1, { 200.0f, startY }, true));
    }

    // Always reports the mouse-down position at y 150, so it matches only drags that started at
    // the default press height.
    void release (juce::ModifierKeys mods = {}, float y = 150.0f)
    {
        dial.mouseUp (mouseEvent (dial, { 200.0f, y }, mods, 1, { 200.0f, 150.0f }, true));
    }

    // Must stay declared before dial, because dial's initialiser takes this reference.
    juce::RangedAudioParameter& drive { parameter (pDriveSldr) };
    DriveDial dial { theme, drive, &processor.undoManager };
};
} // namespace

//==============================================================================
TEST_F (DriveDialTest, DragMovesTheNormalisedValueBy200PixelsPerRange)
{
    struct Case
    {
        const char* name;
        int mods;
        float startNorm;
        float dy; // pixels upwards
        float expectedNorm;
    };

    // The expected change is dy / 200 of the range, or dy / 2000 with Ctrl or the right button,
    // clamped to 0..1. Example: "Control downwards" gives 0.3 - 100 / 2000 = 0.25, and 0.5 + 300 /
    // 200 clamps to 1.
    const Case cases[] {
        { "up 100 px", 0, 0.2f, 100.0f, 0.7f },
        { "down 20 px", 0, 0.6f, -20.0f, 0.5f },
        { "200 px covers the range", 0, 0.0f, 200.0f, 1.0f },
        { "beyond the top stops at 1", 0, 0.5f, 300.0f, 1.0f },
        { "beyond the bottom stops at 0", 0, 0.5f, -300.0f, 0.0f },
        { "Control: 200 px is 0.1", ctrl, 0.3f, 200.0f, 0.4f },
        { "Control downwards", ctrl, 0.3f, -100.0f, 0.25f },
        { "right button: 200 px is 0.1", rightButton, 0.3f, 200.0f, 0.4f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        drive.setValueNotifyingHost (c.startNorm);
        const auto start = driveNorm();
        // Right-button cases pass their modifiers unchanged. Every other case goes through
        // leftButton so that the left button is held as well.
        const auto buttons = (c.mods & rightButton) != 0 ? juce::ModifierKeys (c.mods) : leftButton (c.mods);

        press (buttons);
        // The halfway step makes the final value come from several drag events, not from a single
        // one.
        dragTo (buttons, 150.0f - c.dy * 0.5f);
        dragTo (buttons, 150.0f - c.dy);
        release();

        // The start is read back from the parameter rather than taken from c.startNorm, and the
        // result is compared in dB after dbAtNorm clamps it.
        EXPECT_NEAR (driveDb(), dbAtNorm (start + (c.expectedNorm - c.startNorm)), 1.0e-4f);
    }
}

TEST_F (DriveDialTest, DragIsOneGestureAndOneUndoStep)
{
    setValue (pDriveSldr, 4.0f);
    const auto stepsBefore = undoSteps();
    // The log is created after setValue, so only the drag's own gestures are recorded.
    ParameterLog log (drive);

    press (leftButton());
    dragTo (leftButton(), 120.0f);
    dragTo (leftButton(), 100.0f);
    release();

    // Two drag events still produce one begin and one end.
    EXPECT_EQ (log.gestures, (std::vector<bool> { true, false }));
    EXPECT_GT (driveDb(), 4.0f);
    EXPECT_EQ (undoSteps(), stepsBefore + 1);

    // A single undo goes back to the 4 dB set before the drag, which shows the whole drag is one
    // transaction.
    processor.undoManager.undo();
    EXPECT_FLOAT_EQ (driveDb(), 4.0f);
}

TEST_F (DriveDialTest, WheelStepsAreFourHundredthsOfTheRange)
{
    struct Case
    {
        const char* name;
        float dy;
        bool reversed;
        bool buttonDown;
        float expectedChange;
    };

    // The change is dy * 0.04 of the range, with its sign flipped when the wheel is reversed.
    // Example: -0.25 reversed gives +0.01. A wheel event with a button held, or with no vertical
    // movement, changes nothing and records neither a gesture nor an undo step.
    const Case cases[] {
        { "one unit up", 1.0f, false, false, 0.04f },
        { "half a unit down", -0.5f, false, false, -0.02f },
        { "reversed wheel", 1.0f, true, false, -0.04f },
        { "reversed wheel down", -0.25f, true, false, 0.01f },
        { "no vertical movement", 0.0f, false, false, 0.0f },
        { "ignored while a button is down", 1.0f, false, true, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        drive.setValueNotifyingHost (0.5f);
        const auto start = driveNorm();
        const auto stepsBefore = undoSteps();
        // Scoped to one iteration, so each case's log unregisters before the next case starts.
        ParameterLog log (drive);

        dial.mouseWheelMove (mouseEvent (dial, { 200.0f, 150.0f }, c.buttonDown ? leftButton() : juce::ModifierKeys()),
                             wheel (c.dy, c.reversed));

        EXPECT_NEAR (driveDb(), dbAtNorm (start + c.expectedChange), 1.0e-4f);
        const auto moved = c.expectedChange != 0.0f;
        EXPECT_EQ (log.gestures, (moved ? std::vector<bool> { true, false } : std::vector<bool> {}));
        EXPECT_EQ (undoSteps(), stepsBefore + (moved ? 1 : 0));
    }

    // From 0.99 one step would reach 1.03. It clamps to 1, the top of the range, which is 18 dB.
    drive.setValueNotifyingHost (0.99f);
    dial.mouseWheelMove (mouseEvent (dial, { 200.0f, 150.0f }), wheel (1.0f));
    EXPECT_FLOAT_EQ (driveDb(), 18.0f);
}

TEST_F (DriveDialTest, DoubleClickReturnsToZeroInOneUndoableStep)
{
    setValue (pDriveSldr, 9.0f);
    const auto stepsBefore = undoSteps();
    ParameterLog log (drive);

    // The click position is off the press point used elsewhere. The result only depends on the
    // click count being 2.
    dial.mouseDoubleClick (mouseEvent (dial, { 220.0f, 170.0f }, leftButton(), 2));

    EXPECT_FLOAT_EQ (driveDb(), 0.0f);
    EXPECT_EQ (log.gestures, (std::vector<bool> { true, false }));
    EXPECT_EQ (undoSteps(), stepsBefore + 1);

    processor.undoManager.undo();
    EXPECT_FLOAT_EQ (driveDb(), 9.0f);
}

//==============================================================================
TEST_F (DriveDialTest, ShiftDragReportsTheDriveChangeInDecibels)
{
    struct Event
    {
        char kind; // 's' start, 'd' drag, 'e' end
        float delta;
    };

    // Records callback order. Drag deltas are kept so they can be compared with the DRIVE change.
    std::vector<Event> events;
    dial.onShiftDragStart = [&] { events.push_back ({ 's', 0.0f }); };
    dial.onShiftDrag = [&] (float delta) { events.push_back ({ 'd', delta }); };
    dial.onShiftDragEnd = [&] { events.push_back ({ 'e', 0.0f }); };

    struct Case
    {
        const char* name;
        juce::ModifierKeys atPress, whileDragging;
        bool levelHold;
    };

    // Only Shift held with the left button at the press starts a level-hold drag. Shift with the
    // right button, or Shift added mid-drag, stays an ordinary drag.
    const Case cases[] {
        { "Shift with the left button", leftButton (shift), leftButton (shift), true },
        { "Shift with the right button is a normal drag", juce::ModifierKeys (shift | rightButton), juce::ModifierKeys (shift | rightButton), false },
        { "Shift pressed after the drag began", leftButton(), leftButton (shift), false },
        { "no Shift", leftButton(), leftButton(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        events.clear();
        setValue (pDriveSldr, 6.0f);

        press (c.atPress);
        dragTo (c.whileDragging, 110.0f);
        // Both deltas are measured from the 6 dB at the press, so each onShiftDrag value is the
        // total change since the press. The second one is negative because y 170 lies below the
        // press at 150.
        const auto firstDelta = driveDb() - 6.0f;
        dragTo (c.whileDragging, 170.0f);
        const auto secondDelta = driveDb() - 6.0f;
        release (c.whileDragging);

        EXPECT_NE (driveDb(), 6.0f); // every case still edits DRIVE

        if (c.levelHold)
        {
            // Exactly start, two drags and end, with no extra callback on release.
            ASSERT_EQ (events.size(), 4u);
            EXPECT_EQ (events[0].kind, 's');
            EXPECT_EQ (events[1].kind, 'd');
            EXPECT_NEAR (events[1].delta, firstDelta, 1.0e-4f);
            EXPECT_GT (events[1].delta, 0.0f);
            EXPECT_EQ (events[2].kind, 'd');
            EXPECT_NEAR (events[2].delta, secondDelta, 1.0e-4f);
            EXPECT_LT (events[2].delta, 0.0f);
            EXPECT_EQ (events[3].kind, 'e');
        }
        else
        {
            EXPECT_TRUE (events.empty());
        }
    }
}

/** The dial's Shift-drag wired to TRIM as the editor does it. */
class LevelHoldTest : public DriveDialTest
{
protected:
    // The same wiring as the editor's, so each Shift-drag step passes DRIVE's total dB change to
    // the hold on TRIM.
    LevelHoldTest()
    {
        dial.onShiftDragStart = [this] { hold.start(); };
        dial.onShiftDrag = [this] (float delta) { hold.step (delta); };
        dial.onShiftDragEnd = [this] { hold.end(); };
    }

    /** The mouse y, dragging from y 150, that first raises DRIVE by at least deltaDb. */
    float yRaising (float startDb, float deltaDb)
    {
        // Steps dy one pixel at a time up to 200, at 0.005 of the range per pixel (200 pixels
        // cover the range). It returns 150 - dy for the first pixel whose dB rise reaches deltaDb
        // within 1e-4.
        const auto startNorm = drive.convertTo0to1 (startDb);

        for (float dy = 0.0f; dy <= 200.0f; dy += 1.0f)
            if (dbAtNorm (startNorm + dy * 0.005f) - startDb >= deltaDb - 1.0e-4f)
                return 150.0f - dy;

        ADD_FAILURE() << "DRIVE cannot rise by " << deltaDb;
        return 150.0f;
    }

    juce::RangedAudioParameter& trim { parameter (pTrimSldr) };
    // Declared after trim, because its initialiser reads that reference.
    LevelHold hold { trim, &processor.undoManager };
};

TEST_F (LevelHoldTest, TrimFollowsDriveAndStopsAtItsLimits)
{
    struct Case
    {
        const char* name;
        float trimDb;
        float driveDb;
        bool raise; // else lower
        float trimAtTurn;
    };

    // TRIM stops at 30 on the way up and at 0 on the way down. Example: 28 + 3 stops at 30 and 1 -
    // 3 stops at 0, while 10 + 3 moves freely to about 13.
    const Case cases[] {
        { "raised by 3 dB from TRIM 28 stops at 30", 28.0f, 6.0f, true, 30.0f },
        { "lowered by 3 dB from TRIM 1 stops at 0", 1.0f, 9.0f, false, 0.0f },
        { "inside the range TRIM moves by the full change", 10.0f, 6.0f, true, 13.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setValue (pTrimSldr, c.trimDb);
        setValue (pDriveSldr, c.driveDb);
        ParameterLog trimLog (trim);

        // To lower DRIVE by about 3 dB, the search runs from driveDb - 3 upwards, and that pixel
        // distance is then mirrored below 150. This way the dB-per-pixel rate near the end value
        // is the one that counts.
        const auto turnY = c.raise ? yRaising (c.driveDb, 3.0f) : 150.0f + (150.0f - yRaising (c.driveDb - 3.0f, 3.0f));

        press (leftButton (shift));
        dragTo (leftButton (shift), turnY);
        const auto driveChange = driveDb() - c.driveDb;
        // Positions are whole pixels, so DRIVE moves by about 3 dB rather than exactly 3. The
        // tolerance is 0.35 dB.
        ASSERT_NEAR (std::abs (driveChange), 3.0f, 0.35f);

        // When the limit is less than 3 dB away TRIM sits on it. Otherwise TRIM moves by exactly
        // the DRIVE change that was actually reached.
        if (std::abs (c.trimAtTurn - c.trimDb) < 3.0f)
            EXPECT_NEAR (valueOf (pTrimSldr), c.trimAtTurn, 1.0e-4f);
        else
            EXPECT_NEAR (valueOf (pTrimSldr), c.trimDb + driveChange, 1.0e-4f);

        // Coming back to the press point must restore the original TRIM, not the clamped value.
        // Example: 28 goes to 30 and then back to 28, not to 27.
        dragTo (leftButton (shift), 150.0f); // back where the drag began, in the same drag
        EXPECT_NEAR (valueOf (pTrimSldr), c.trimDb, 1.0e-4f);
        release (leftButton (shift));

        // Every TRIM move inside one drag forms a single gesture.
        EXPECT_EQ (trimLog.gestures, (std::vector<bool> { true, false }));
        EXPECT_FALSE (hold.isActive());
    }
}

TEST_F (LevelHoldTest, NotifiesTheHostOnlyWhenTrimReallyMoves)
{
    setValue (pTrimSldr, 28.0f);
    ParameterLog trimLog (trim);

    hold.start();
    hold.step (3.0f);
    // Steps are totals since start: 3 takes 28 to 30 (first notification), 5 would pass 30 and
    // stays there (none), and 0 returns to 28 (second).
    hold.step (5.0f); // still 30: no news for the host
    hold.step (0.0f);
    hold.end();

    EXPECT_EQ (trimLog.changes, 2);
    EXPECT_FLOAT_EQ (valueOf (pTrimSldr), 28.0f);
}

// DRIVE and TRIM edits from one Shift-drag must share a single undo transaction.
TEST_F (LevelHoldTest, ShiftDragIsOneUndoStepForDriveAndTrim)
{
    setValue (pTrimSldr, 10.0f);
    setValue (pDriveSldr, 6.0f);
    const auto stepsBefore = undoSteps();

    press (leftButton (shift));
    dragTo (leftButton (shift), 120.0f);
    release (leftButton (shift));

    // Raising DRIVE by dragging from y 150 to 120 also raises TRIM.
    EXPECT_GT (valueOf (pTrimSldr), 10.0f);
    EXPECT_EQ (undoSteps(), stepsBefore + 1);

    // One undo restores both parameters together.
    processor.undoManager.undo();
    EXPECT_FLOAT_EQ (valueOf (pTrimSldr), 10.0f);
    EXPECT_FLOAT_EQ (driveDb(), 6.0f);
}

//==============================================================================
TEST_F (DriveDialTest, HoverTextsFollowTheBands)
{
    const juce::String varnText ("0 dBFS -- the varn  anything above this line is shaped by the clipper");
    const juce::String signalText ("Signal arc -- peak level approaching the varn  0 dBFS is the varn itself");
    const juce::String clipLitText ("Clip ring -- how deep the signal is into the clipper  2-3 dB is a strong setting");
    const juce::String clipDarkText ("Clip ring -- dark until the signal crosses the varn, then shows the depth");
    const juce::String driveOffText ("DRIVE -- no drive added  a hot program is still clipped at its peaks");
    const juce::String driveOnText ("DRIVE -- push peaks into the clipper, aim 2-3 dB  Shift drag holds level");

    struct Case
    {
        const char* name;
        float degrees, distance;
        float clipDb, driveDb;
        const juce::String& expected;
    };

    const juce::String empty;
    // Bands by radius: the signal band is inside only strictly between 107 and 145, the clip ring
    // is dark at 0.001 dB and lit at 0.002 dB with 76 and 92 outside it, and radius 70 still
    // belongs to the knob. Example: a knob with 0.1 dB of drive already shows the drive-on text.
    const Case cases[] {
        { "on the varn line", 140.0f, 120.0f, 0.0f, 0.0f, varnText },
        { "8 degrees off the line is the arc", 127.0f, 120.0f, 0.0f, 0.0f, signalText },
        { "the other side of the line", 142.9f, 130.0f, 0.0f, 0.0f, varnText },
        { "signal band", -60.0f, 120.0f, 0.0f, 0.0f, signalText },
        { "signal band inner edge is outside", 0.0f, 107.0f, 0.0f, 0.0f, empty },
        { "just inside the inner edge", 0.0f, 107.5f, 0.0f, 0.0f, signalText },
        { "signal band outer edge is outside", 0.0f, 145.0f, 0.0f, 0.0f, empty },
        { "between the rings", 30.0f, 100.0f, 0.0f, 0.0f, empty },
        { "clip ring, dark", 0.0f, 84.0f, 0.001f, 0.0f, clipDarkText },
        { "clip ring, lit", 0.0f, 84.0f, 0.002f, 0.0f, clipLitText },
        { "clip band edges are outside", 0.0f, 76.0f, 3.0f, 0.0f, empty },
        { "", 0.0f, 92.0f, 3.0f, 0.0f, empty },
        { "knob edge belongs to the knob", 0.0f, 70.0f, 0.0f, 0.0f, driveOffText },
        { "knob with drive", 45.0f, 20.0f, 0.0f, 5.0f, driveOnText },
        { "knob with the least drive", 45.0f, 20.0f, 0.0f, 0.1f, driveOnText },
        { "outside everything", -170.0f, 160.0f, 0.0f, 0.0f, empty },
    };

    std::vector<juce::String> sent;
    dial.onHoverText = [&] (const juce::String& text) { sent.push_back (text); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (c.degrees) + " deg, " + juce::String (c.distance));
        // clipRingDb is a public field, so the ring's depth is set directly instead of through
        // metering.
        dial.clipRingDb = c.clipDb;
        setValue (pDriveSldr, c.driveDb);
        sent.clear();

        dial.mouseMove (mouseEvent (dial, dialPoint (c.degrees, c.distance)));

        // Every move sends exactly one hover text, including an empty one where nothing is hit.
        ASSERT_EQ (sent.size(), 1u);
        EXPECT_EQ (sent.front(), c.expected);
    }

    sent.clear();
    // Leaving the dial clears the text by sending an empty string.
    dial.mouseExit (mouseEvent (dial, { 0.0f, 0.0f }));
    EXPECT_EQ (sent, std::vector<juce::String> { juce::String() });
}

TEST_F (DriveDialTest, HostChangeRepaints)
{
    // Counts repaint requests so the test can see that a host-side DRIVE change reaches the dial.
    auto& probe = ControlTest::probeRepaints (dial);

    setValue (pDriveSldr, 12.0f);

    EXPECT_GE (probe.requests, 1);
    dial.setCachedComponentImage (nullptr);
}

TEST (DriveDialFormat, ValueTexts)
{
    // The sign is always shown, with one decimal place. Example: 2.36 rounds to +2.4.
    EXPECT_EQ (DriveDial::formatValue (0.0f), "+0.0");
    EXPECT_EQ (DriveDial::formatValue (9.0f), "+9.0");
    EXPECT_EQ (DriveDial::formatValue (18.0f), "+18.0");
    EXPECT_EQ (DriveDial::formatValue (2.36f), "+2.4");
}

TEST (DriveDialGradient, StopsAndSegments)
{
    // The argument is a fraction of the arc. 12.5 / 40 is the middle of segment 12 of 40, and 1.5
    // gives the same colour as the last segment.
    EXPECT_EQ (DriveDial::signalGradientAt (0.0f), juce::Colour (0xFF806600));
    EXPECT_EQ (DriveDial::signalGradientAt (12.5f / 40.0f), juce::Colour (0xFF806600)); // segment 12
    EXPECT_EQ (DriveDial::signalGradientAt (0.67f), juce::Colour (0xFFFFD700));
    EXPECT_EQ (DriveDial::signalGradientAt (37.5f / 40.0f), juce::Colour (0xFFFFE99B)); // segment 37
    EXPECT_EQ (DriveDial::signalGradientAt (1.5f), juce::Colour (0xFFFFE99B));

    // Halfway between 0.67 and 0.85 (green 0xD7 .. 0xE1).
    const auto mid = DriveDial::signalGradientAt (0.76f);
    // Checks that 0.76 is blended between the two stops, not snapped to either.
    EXPECT_EQ (mid.getRed(), 0xFF);
    EXPECT_NEAR ((int) mid.getGreen(), 0xDC, 1);
    EXPECT_NEAR ((int) mid.getBlue(), 0x26, 1);
}

//==============================================================================
TEST_F (DriveDialTest, AccessibleAsASliderInDecibels)
{
    setValue (pDriveSldr, 9.0f);
    auto handler = dial.createAccessibilityHandler();

    // Exposed as a slider titled DRIVE whose value text is dB, with a unit suffix that formatValue
    // leaves out.
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
    EXPECT_EQ (handler->getTitle(), "DRIVE");

    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_FALSE (value->isReadOnly());
    EXPECT_EQ (value->getCurrentValueAsString(), "+9.0 dB");
    // The range is given in dB, 0 to 18, not as the normalised value.
    EXPECT_DOUBLE_EQ (value->getRange().getMinimumValue(), 0.0);
    EXPECT_DOUBLE_EQ (value->getRange().getMaximumValue(), 18.0);
    EXPECT_GT (value->getRange().getInterval(), 0.0);

    const auto stepsBefore = undoSteps();
    ParameterLog log (drive);
    // One accessibility set gives one gesture and one undo step, like a drag.
    value->setValue (12.5);

    EXPECT_FLOAT_EQ (driveDb(), 12.5f);
    EXPECT_EQ (value->getCurrentValueAsString(), "+12.5 dB");
    EXPECT_EQ (log.gestures, (std::vector<bool> { true, false }));
    EXPECT_EQ (undoSteps(), stepsBefore + 1);

    // Out-of-range requests clamp to the 18 dB top.
    value->setValue (40.0);
    EXPECT_FLOAT_EQ (driveDb(), 18.0f);
}

//==============================================================================
namespace
{
// The snapshot pixel scale. Design coordinates are shifted and then multiplied by it.
constexpr float scale = ControlSnapshots::defaultScale;

/** The pixel under a design point (angle, radius) of the dial. */
juce::Colour pixelAt (const juce::Image& image, float degrees, float radius)
{
    const auto a = juce::degreesToRadians (degrees);
    // Same polar placement as dialPoint, but the design point is scaled to image pixels and
    // rounded.
    const juce::Point<float> design (236.0f + radius * std::sin (a), 250.0f - radius * std::cos (a));
    const auto p = (design - juce::Point<float> (16.0f, 80.0f)) * scale;
    return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
}

juce::Image renderDial (const char* signal, const char* clip, const char* drive = "6")
{
    ControlSnapshots::Settings settings;
    settings.set ("signal", signal);
    settings.set ("clip", clip);
    settings.set ("drive", drive);
    const auto* entry = ControlSnapshots::find ("drive-dial");
    EXPECT_NE (entry, nullptr);
    // When the entry is missing, the failure is recorded and an empty image is returned, so the
    // pixel checks that follow fail instead of dereferencing null.
    return entry != nullptr ? ControlSnapshots::render (*entry, settings) : juce::Image();
}

int red (juce::Colour c) { return c.getRed(); }
} // namespace

TEST (DriveDialPixels, SignalArcEndsAtTheLevel)
{
    const auto silent = renderDial ("-140", "0");
    // The rendered size is the dial's 434 by 300 design bounds times the scale.
    ASSERT_EQ (silent.getWidth(), juce::roundToInt (434.0f * scale));
    ASSERT_EQ (silent.getHeight(), juce::roundToInt (300.0f * scale));

    const auto track = [&] (float degrees) { return pixelAt (silent, degrees, 122.0f); };
    // Red stays below 45 where only the unlit track is drawn.
    EXPECT_LT (red (track (0.0f)), 45); // the dim track alone

    {
        SCOPED_TRACE ("-15 dBFS ends at -7.5 degrees, segment 19");
        const auto image = renderDial ("-15", "0");
        const auto segment19 = DriveDial::signalGradientAt (19.5f / 40.0f);
        // Sampled just before the arc's end, the pixel matches segment 19's colour within 12.
        EXPECT_NEAR (red (pixelAt (image, -9.5f, 122.0f)), red (segment19), 12);
        EXPECT_NEAR (red (pixelAt (image, -140.0f, 122.0f)), 0x80, 12); // the first segments' colour
        EXPECT_LT (red (pixelAt (image, -5.0f, 122.0f)), 100);          // only the halo past the end
        // Past the halo the pixel is identical to the silent render.
        EXPECT_EQ (pixelAt (image, 60.0f, 122.0f), track (60.0f));
    }
    {
        SCOPED_TRACE ("+2 dBFS reaches +135 degrees and no further");
        const auto image = renderDial ("2", "0");
        EXPECT_GE (red (pixelAt (image, 133.0f, 122.0f)), 250);
        EXPECT_LT (red (pixelAt (image, 142.0f, 122.0f)), 60);
        EXPECT_EQ (pixelAt (image, 148.0f, 122.0f), track (148.0f));
    }
    // Both -30 and -29.97 dBFS leave every sampled track pixel unchanged.
    for (auto* level : { "-30", "-29.97" })
    {
        SCOPED_TRACE (juce::String (level) + " dBFS draws no arc");
        const auto image = renderDial (level, "0");
        for (auto degrees : { -148.0f, -140.0f, -100.0f, 0.0f })
            EXPECT_EQ (pixelAt (image, degrees, 122.0f), track (degrees)) << degrees;
    }
}

TEST (DriveDialPixels, ClipRingGrowsWithTheDepth)
{
    const auto dark = renderDial ("-140", "0");
    const auto ring = [] (const juce::Image& image, float degrees) { return red (pixelAt (image, degrees, 84.0f)); };

    EXPECT_LT (ring (dark, -130.0f), 60);
    // A depth of 0.001 dB renders no differently from 0, checked both at a fixed pixel and on the
    // ring.
    EXPECT_EQ (renderDial ("-140", "0.001").getPixelAt (100, 100), dark.getPixelAt (100, 100));
    EXPECT_EQ (pixelAt (renderDial ("-140", "0.001"), -130.0f, 84.0f), pixelAt (dark, -130.0f, 84.0f));

    {
        SCOPED_TRACE ("3 dB: up to 12 o'clock");
        const auto image = renderDial ("-140", "3");
        EXPECT_GE (ring (image, -130.0f), 240);
        EXPECT_GE (ring (image, -3.0f), 240);
        EXPECT_LT (ring (image, 3.0f), 160); // past the rounded end
        EXPECT_LT (ring (image, 8.0f), 60);
        EXPECT_LT (ring (image, 130.0f), 60);
    }
    // At 6 and 9 dB the ring is lit at every sampled angle, through to 132 degrees.
    for (auto* depth : { "6", "9" })
    {
        SCOPED_TRACE (juce::String (depth) + " dB: the full ring");
        const auto image = renderDial ("-140", depth);
        for (auto degrees : { -130.0f, 0.0f, 90.0f, 132.0f })
            EXPECT_GE (ring (image, degrees), 240) << degrees;
    }
}

TEST (DriveDialPixels, FaceShowsTheValue)
{
    // The numerals sit around (236, 263): "+0.0" and "+18.0" differ in width,
    // so the leftmost glyph ink moves.
    const auto inkLeft = [] (const juce::Image& image) {
        // Scans one row at design y 255, starting from design x 180, for the first pixel with red
        // above 150. A wider value text starts further left.
        const auto y = juce::roundToInt ((255.0f - 80.0f) * scale);
        for (int x = juce::roundToInt ((180.0f - 16.0f) * scale); x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getRed() > 150)
                return x;
        return -1;
    };

    const auto zero = inkLeft (renderDial ("-140", "0", "0"));
    const auto eighteen = inkLeft (renderDial ("-140", "0", "18"));
    EXPECT_GT (zero, 0);
    EXPECT_GT (eighteen, 0);
    // "+18.0" is wider than "+0.0", so its ink begins further to the left.
    EXPECT_LT (eighteen, zero);
}
