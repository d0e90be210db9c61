// The editor window through its own handlers: size and limits, keys, the
// meter timer, the strips' hover texts and buttons, the about overlay.

#include "ControlTestSupport.h"
#include "EditorSnapshots.h"

#include "editor/PluginEditor.h"
#include "processor/Globals.h"

using namespace ControlTest;

namespace
{
/** A processor that has played a program, and an editor on it. */
struct EditorFixture : public ::testing::Test
{
    // Declared before editor, so when the fixture is destroyed the editor goes first and the
    // processor outlives it.
    EditorSnapshots::Rig rig;
    std::unique_ptr<PluginEditor> editor;

    // Tests call open after any playback they need, so the editor starts from the processor as the
    // test left it.
    void open (int width = 780) { editor = rig.openEditor (width); }

    float valueOf (const juce::String& id)
    {
        auto* p = rig.processor.parameterState.getParameter (id);
        // getValue is normalised to 0 to 1, and convertFrom0to1 maps it back to the parameter's
        // own range, which the test cases are written in.
        return p->convertFrom0to1 (p->getValue());
    }

    juce::String stored (const juce::String& key) { return rig.processor.getEXTRAState (key, Globals::pEXTRATree).toString(); }

    void click (juce::Component& c)
    {
        // Both events use the centre, so the release lands inside the component just as a real
        // click would.
        const auto centre = c.getLocalBounds().getCentre().toFloat();
        // Only the press carries the left button; the release has no button down.
        c.mouseDown (mouseEvent (c, centre, leftButton()));
        c.mouseUp (mouseEvent (c, centre));
    }

    void pressKey (int keyCode, int modifiers = 0)
    {
        // A key the editor does not handle fails the test here, so tests check unhandled keys with
        // keyPressed directly.
        EXPECT_TRUE (editor->keyPressed (juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0)));
    }
};

juce::Rectangle<int> area (int w, int h)
{
    return { 0, 0, w, h };
}
} // namespace

//==============================================================================
TEST (EditorSize, OpeningSizeFromStoredWidthAndDisplay)
{
    // Each case pairs a stored width and a user area with the expected size. A stored 0 or -1
    // opens at 780 x 577, and widths under 624 are raised to 624. A size past 90 % of the area in
    // either direction is cut back: 2000 on 1920 x 1080 ends 972 high, 90 % of 1080, and on 1200 x
    // 2000 it ends 1080 wide, 90 % of 1200.
    struct Case
    {
        int storedWidth;
        juce::Rectangle<int> userArea;
        int w, h;
    };

    // clang-format off
    const Case cases[] {
        { -1,   area (1920, 1080),  780,  577 }, // nothing stored
        { 0,    area (1920, 1080),  780,  577 },
        { 300,  area (1920, 1080),  624,  462 }, // below the minimum
        { 624,  area (1920, 1080),  624,  462 },
        { 1000, area (1920, 1080), 1000,  740 },
        { 2000, area (1920, 1080), 1313,  972 }, // 90 % of the height decides
        { 2000, area (1200, 2000), 1080,  798 }, // 90 % of the width decides
        { 0,    area (800, 600),    720,  532 }, // a small display shrinks even the default
        { 1000, {},                1000,  740 }, // no display to fit into
    };
    // clang-format on

    for (const auto& c : cases)
    {
        // An empty user area leaves nothing to fit into, so the stored 1000 is kept.
        const auto size = PluginEditor::initialSizeFor (c.storedWidth, c.userArea);
        EXPECT_EQ (size.getWidth(), c.w) << c.storedWidth << " on " << c.userArea.toString();
        EXPECT_EQ (size.getHeight(), c.h) << c.storedWidth << " on " << c.userArea.toString();
    }
}

TEST (EditorSize, ResizeLimitsFollowTheDisplay)
{
    const auto [minimum, maximum] = PluginEditor::resizeLimitsFor (area (1920, 1080));
    EXPECT_EQ (minimum, juce::Point<int> (624, 462));
    // The maximum is 90 % of the area: 1728 = 0.9 * 1920 and 972 = 0.9 * 1080.
    EXPECT_EQ (maximum, juce::Point<int> (1728, 972));

    // A display smaller than the minimum: the limits meet at 90 % of it.
    const auto [smallMin, smallMax] = PluginEditor::resizeLimitsFor (area (600, 400));
    // Here the usual 624 x 462 minimum would exceed the maximum, so the minimum is pulled down to
    // equal it.
    EXPECT_EQ (smallMin, juce::Point<int> (540, 360));
    EXPECT_EQ (smallMax, juce::Point<int> (540, 360));
}

TEST_F (EditorFixture, ResizingKeepsTheAspectAndTheLimits)
{
    open();
    const auto [minimum, maximum] = PluginEditor::resizeLimitsFor (editor->findUserArea());

    // The wanted sizes are too wide, too small, too large and too tall for the aspect. Each must
    // come back at about 780:577 within the limits.
    for (const auto& wanted : { juce::Rectangle<int> (0, 0, 1000, 600), juce::Rectangle<int> (0, 0, 300, 300),
                                juce::Rectangle<int> (0, 0, 5000, 4000), juce::Rectangle<int> (0, 0, 900, 900) })
    {
        editor->setBoundsConstrained (wanted);
        const auto w = editor->getWidth(), h = editor->getHeight();
        EXPECT_NEAR ((double) w / h, 780.0 / 577.0, 0.01) << wanted.toString() << " gave " << w << " x " << h;
        EXPECT_GE (w, minimum.x);
        EXPECT_LE (w, maximum.x);
        EXPECT_LE (h, maximum.y);
    }
}

TEST_F (EditorFixture, PanelsAreScaledFromTheDesignCanvas)
{
    open (1170);
    EXPECT_EQ (editor->getWidth(), 1170);
    // Panels are laid out on a 700-wide design canvas and scaled; 1170 / 700 is about 1.671.
    const auto s = 1170.0f / 700.0f;
    // getBounds stays in design units while the transform does the scaling, so the left edge in
    // the parent is round(450 * 1170 / 700) = 752.
    EXPECT_EQ (editor->readoutPanel.getBounds(), juce::Rectangle<int> (450, 80, 234, 370));
    EXPECT_TRUE (editor->readoutPanel.getTransform() == juce::AffineTransform::scale (s));
    EXPECT_EQ (editor->readoutPanel.getBoundsInParent().getX(), juce::roundToInt (450 * s));
    // The preset manager's bounds are checked in editor pixels, not design units.
    EXPECT_EQ (editor->presetManager.getBounds(), juce::Rectangle<int> (234, 20, 702, 485));
}

TEST_F (EditorFixture, WidthAndIntensitySurviveReopening)
{
    open();
    EXPECT_EQ (stored (Globals::pIntensityS).getFloatValue(), 55.0f) << "the first opening stores 55";

    editor->topStrip.intensitySlider.setValue (70.0, juce::sendNotificationSync);
    editor->setSize (1000, 740);
    editor.reset();
    // The width is read after the editor has been destroyed, so it must have been stored by the
    // time the editor closed.
    EXPECT_EQ (stored (Globals::pWindowWidth), "1000");

    editor = std::make_unique<PluginEditor> (rig.processor);
    EXPECT_EQ (editor->getWidth(), PluginEditor::initialSizeFor (1000, editor->findUserArea()).getWidth());
    EXPECT_EQ (editor->topStrip.intensitySlider.getValue(), 70.0);

    // A theme set to 70 gives the level offset that the reopened editor's theme must match.
    PhosphorTheme reference;
    reference.setIntensity (70.0f);
    EXPECT_EQ (editor->theme.getLevelOffset(), reference.getLevelOffset());
}

TEST_F (EditorFixture, AnIntensityOutOfRangeFallsBackTo55)
{
    // Values below 0 or above 100, however slightly, are out of range. Each is replaced by 55 in
    // both the slider and the stored state.
    for (const auto* text : { "-1", "250", "-0.5", "100.1" })
    {
        rig.processor.setEXTRAState (juce::String (text), Globals::pIntensityS, Globals::pEXTRATree);
        // The editor is built inside the loop, so each one reads the value just written.
        PluginEditor e (rig.processor);
        EXPECT_EQ (e.topStrip.intensitySlider.getValue(), 55.0) << text;
        EXPECT_EQ (stored (Globals::pIntensityS).getFloatValue(), 55.0f) << text;
    }
}

TEST (EditorInstances, TwoEditorsOfTwoInstancesKeepTheirOwnSettings)
{
    // Two rigs mean two separate processors, and each editor opens with its own width and
    // intensity.
    EditorSnapshots::Rig first, second;
    auto a = first.openEditor (780, 20.0f);
    auto b = second.openEditor (1000, 90.0f);

    a->topStrip.intensitySlider.setValue (30.0, juce::sendNotificationSync);
    // The up key steps only a's drive, from 0 to 1, while b's stays at 0.
    a->keyPressed (juce::KeyPress (juce::KeyPress::upKey));

    EXPECT_EQ (b->topStrip.intensitySlider.getValue(), 90.0);
    EXPECT_NE (a->theme.getLevelOffset(), b->theme.getLevelOffset());
    EXPECT_EQ (second.processor.getEXTRAState (Globals::pIntensityS, Globals::pEXTRATree).toString().getFloatValue(), 90.0f);
    EXPECT_EQ (b->driveDial.getDriveDb(), 0.0f);
    EXPECT_EQ (a->driveDial.getDriveDb(), 1.0f);
}

//==============================================================================
TEST_F (EditorFixture, ArrowKeysStepDriveAndWrapTheFlavour)
{
    open();
    // Up and down move drive to the next whole value, so 17.5 up gives 18, not 18.5. With Shift
    // the step is 0.1, and drive stops at 0. Right and left step the flavour through 0 to 2 and
    // wrap at either end, so 2 right gives 0. Shift does not enlarge the flavour step: from 1 it
    // still gives 0.
    struct Case
    {
        const juce::String id;
        float before;
        int key;
        int modifiers;
        float after;
    };

    // clang-format off
    const Case cases[] {
        { pDriveSldr,  17.5f, juce::KeyPress::upKey,    0,                                 18.0f },
        { pDriveSldr,   9.0f, juce::KeyPress::downKey,  0,                                  8.0f },
        { pDriveSldr,   9.0f, juce::KeyPress::upKey,    juce::ModifierKeys::shiftModifier,  9.1f },
        { pDriveSldr,  0.05f, juce::KeyPress::downKey,  juce::ModifierKeys::shiftModifier,  0.0f },
        { pDriveSldr,   0.0f, juce::KeyPress::downKey,  0,                                  0.0f },
        { pFlavorSldr,  2.0f, juce::KeyPress::rightKey, 0,                                  0.0f },
        { pFlavorSldr,  0.0f, juce::KeyPress::leftKey,  0,                                  2.0f },
        { pFlavorSldr,  1.0f, juce::KeyPress::rightKey, 0,                                  2.0f },
        { pFlavorSldr,  1.0f, juce::KeyPress::leftKey,  juce::ModifierKeys::shiftModifier,  0.0f },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        // rig.set puts the parameter at its starting value before each key.
        rig.set (c.id, c.before);
        pressKey (c.key, c.modifiers);
        EXPECT_NEAR (valueOf (c.id), c.after, 1.0e-4f) << c.id << " from " << c.before;
    }

    // Keys other than the arrows are not handled, so keyPressed returns false.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
}

TEST_F (EditorFixture, EachKeyIsOneGesture)
{
    // The counter records gesture starts, gesture ends and value changes on one parameter.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended)++; }
        int begun = 0, ended = 0, changes = 0;
    } counter;

    open();
    auto* drive = rig.processor.parameterState.getParameter (pDriveSldr);
    drive->addListener (&counter);
    pressKey (juce::KeyPress::upKey);
    pressKey (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier);
    drive->removeListener (&counter);

    // Each press is wrapped in its own start and end with a single value change, so two presses
    // give 2, 2 and 2.
    EXPECT_EQ (counter.begun, 2);
    EXPECT_EQ (counter.ended, 2);
    EXPECT_EQ (counter.changes, 2);
}

//==============================================================================
TEST_F (EditorFixture, MeterTimerFeedsTheDialEveryTickAndTheReadoutsEverySecond)
{
    // Two seconds of play give the processor readings before the editor opens.
    rig.play (2.0, 0.0);
    open();
    const auto& readings = rig.processor.meterReadings;

    rig.play (0.1, 0.0);
    // -140 is a marker: if it survives the first tick, the readouts were not copied on that tick.
    editor->readoutPanel.peakInDb = -140.0f;
    // Starting the count at 0 puts the readout refresh on the second of the two ticks below.
    editor->meterTick = 0;
    editor->timerCallback (PluginEditor::meterTimer);
    EXPECT_EQ (editor->driveDial.signalDb, readings.signalDb.load());
    EXPECT_EQ (editor->readoutPanel.peakInDb, -140.0f) << "readouts wait for the second tick";

    editor->timerCallback (PluginEditor::meterTimer);
    EXPECT_EQ (editor->readoutPanel.peakInDb, readings.peakInDb.load());
    EXPECT_EQ (editor->readoutPanel.integratedLufs, readings.integratedLufs.load());
    EXPECT_EQ (editor->readoutPanel.clipPercent, readings.clipPercent.load());
}

TEST_F (EditorFixture, TheDialRepaintsOnlyForChangesItCanShow)
{
    open();
    // The probe counts repaint requests made on the dial.
    auto& probe = probeRepaints (editor->driveDial);

    rig.processor.meterReadings.signalDb = -10.0f;
    editor->timerCallback (PluginEditor::meterTimer);
    EXPECT_EQ (probe.requests, 1);

    rig.processor.meterReadings.signalDb = -10.015f; // under 0.02 dB
    rig.processor.meterReadings.clipRingDb = 0.005f; // under 0.01 dB
    editor->timerCallback (PluginEditor::meterTimer);
    // Neither change reaches its threshold, so there is no repaint and the dial keeps -10 rather
    // than taking the new level.
    EXPECT_EQ (probe.requests, 1);
    EXPECT_EQ (editor->driveDial.signalDb, -10.0f);

    // A clip ring of 0.5 dB is over the 0.01 dB threshold, so the dial asks for one more repaint.
    rig.processor.meterReadings.clipRingDb = 0.5f;
    editor->timerCallback (PluginEditor::meterTimer);
    EXPECT_EQ (probe.requests, 2);
}

TEST_F (EditorFixture, ARefusedMatchIsSwitchedOffWithinATick)
{
    open(); // nothing has played: the meter has no loudness to match
    click (editor->utilityRow.matchButton);
    EXPECT_TRUE (rig.processor.meter.matchCancelled.load()) << "the meter refused";

    // On this tick the editor sees the meter's cancel flag and switches both the match parameter
    // and its button off.
    editor->timerCallback (PluginEditor::meterTimer);
    EXPECT_EQ (valueOf (pMatchBtn), 0.0f);
    EXPECT_FALSE (editor->utilityRow.matchButton.getToggleState());
}

TEST_F (EditorFixture, MatchInPlaybackShowsDriftAndHighlightsTheCapture)
{
    // Four seconds of play give the meter a loudness it can capture.
    rig.play (4.0, 0.0);
    open();
    click (editor->utilityRow.matchButton);
    EXPECT_EQ (valueOf (pMatchBtn), 1.0f) << "accepted during playback";

    // A little more play follows the capture, then two ticks so the readouts refresh as well.
    rig.play (0.05, 0.0);
    editor->timerCallback (PluginEditor::meterTimer);
    editor->timerCallback (PluginEditor::meterTimer);
    EXPECT_TRUE (editor->utilityRow.matchButton.getToggleState());
    EXPECT_TRUE (editor->readoutPanel.matchEngaged);
    EXPECT_TRUE (editor->readoutPanel.matchReadoutValid);
    EXPECT_LT (std::abs (editor->readoutPanel.matchReadout), 1.0f) << "DRIFT just after the capture";
    // The capture highlight must last more than a second past now.
    EXPECT_GT (editor->readoutPanel.highlightUntilMs, juce::Time::getMillisecondCounterHiRes() + 1000.0);
}

TEST_F (EditorFixture, BypassFollowsItsParameterBothWays)
{
    open();
    // From parameter to button: setting the parameter on shows as the toggle being on.
    rig.set (pBypassBtn, 1.0f);
    EXPECT_TRUE (editor->utilityRow.bypassButton.getToggleState());

    // From button to parameter: a click turns both off.
    click (editor->utilityRow.bypassButton);
    EXPECT_EQ (valueOf (pBypassBtn), 0.0f);
    EXPECT_FALSE (editor->utilityRow.bypassButton.getToggleState());
}

TEST_F (EditorFixture, ChannelLabelReachesTheTopStrip)
{
    open();
    EXPECT_EQ (editor->topStrip.channelLabel, rig.processor.getChannelLayoutLabel());

    // The placeholder must be replaced by the processor's layout label within two ticks.
    editor->topStrip.channelLabel = "-";
    editor->timerCallback (PluginEditor::meterTimer);
    editor->timerCallback (PluginEditor::meterTimer);
    EXPECT_EQ (editor->topStrip.channelLabel, rig.processor.getChannelLayoutLabel());
}

TEST_F (EditorFixture, HousekeepingTellsTheHostOnce)
{
    open();
    // The flag is set by hand; a single housekeeping tick must tell the host and clear it to 0.
    rig.processor.hostDisplayUpdatePending = 1;
    editor->timerCallback (PluginEditor::housekeepingTimer);
    EXPECT_EQ (rig.processor.hostDisplayUpdatePending, 0);
}

//==============================================================================
TEST_F (EditorFixture, UtilityRowSwitchesAndCopiesSlots)
{
    open();
    auto& row = editor->utilityRow;
    const auto arrow = juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92"));

    // A fresh editor shows slot A and offers to copy A onto B.
    EXPECT_TRUE (row.abToggle.showsA);
    EXPECT_EQ (row.copyButton.getButtonText(), "A" + arrow + "B");
    EXPECT_FALSE (row.slotsDiffer());

    click (row.abToggle);
    EXPECT_FALSE (row.abToggle.showsA);
    EXPECT_EQ (row.copyButton.getButtonText(), "B" + arrow + "A");
    EXPECT_FALSE (row.slotsDiffer()) << "both slots hold the same setting";

    rig.set (pDriveSldr, 12.0f);
    click (row.abToggle); // stores B with DRIVE 12, back to A
    EXPECT_TRUE (row.abToggle.showsA);
    EXPECT_TRUE (row.slotsDiffer());

    // The dot beside the copy button, at (114, 10) in the row.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    // Design coordinates are scaled by width / 700 to find the dot's pixel in the snapshot.
    const auto s = editor->getWidth() / 700.0f;
    const auto dot = image.getPixelAt (juce::roundToInt ((16 + 116) * s), juce::roundToInt ((452 + 12) * s));
    // A lit dot, with brightness above 0.6, shows that the slots differ.
    EXPECT_GT (dot.getBrightness(), 0.6f) << dot.toDisplayString (true);

    click (row.copyButton); // A onto B
    EXPECT_NEAR (valueOf (pDriveSldr), 0.0f, 1.0e-6f) << "copy leaves the live setting";
    click (row.abToggle);
    EXPECT_NEAR (valueOf (pDriveSldr), 0.0f, 1.0e-6f) << "B now holds A's setting";
}

//==============================================================================
TEST_F (EditorFixture, TooltipStripShowsWhatEveryPanelReports)
{
    open();
    auto& strip = editor->tooltipStrip;
    auto& top = editor->topStrip;

    // Points are in the top strip's own coordinates. They fall in turn on the product area, the
    // channel area, the slider and an empty spot that clears the text.
    top.mouseMove (mouseEvent (top, { 50.0f, 30.0f }));
    EXPECT_EQ (strip.getText(), VarnTopStrip::productHoverText);
    top.mouseMove (mouseEvent (top, { 240.0f, 45.0f }));
    EXPECT_EQ (strip.getText(), VarnTopStrip::channelHoverText);
    top.mouseMove (mouseEvent (top.intensitySlider, { 5.0f, 5.0f }));
    EXPECT_EQ (strip.getText(), VarnTopStrip::intensityHoverText);
    top.mouseMove (mouseEvent (top, { 400.0f, 70.0f }));
    EXPECT_EQ (strip.getText(), "");

    top.menuButton.mouseEnter (mouseEvent (top.menuButton, { 5.0f, 5.0f }));
    EXPECT_EQ (strip.getText(), "Menu -- About, Manuals");
    top.menuButton.mouseExit (mouseEvent (top.menuButton, { 30.0f, 5.0f }));
    EXPECT_EQ (strip.getText(), "");

    auto& dial = editor->driveDial;
    const juce::Point<float> dialCentre = DriveDial::centre;
    dial.mouseMove (mouseEvent (dial, dialCentre));
    // Hover text is looked up in design coordinates, so the local point is offset by the dial's
    // design position before comparing. The selector and readout checks below do the same.
    EXPECT_EQ (strip.getText(), dial.hoverTextAt (dialCentre + juce::Point<float> (DriveDial::designX, DriveDial::designY)));
    EXPECT_NE (strip.getText(), "");
    dial.mouseExit (mouseEvent (dial, {}));
    EXPECT_EQ (strip.getText(), "");

    auto& selector = editor->flavorSelector;
    // The point lies on the third item's centre line.
    const juce::Point<float> onSharp { FlavorSelector::kItems[2].centreX, 30.0f };
    selector.mouseMove (mouseEvent (selector, onSharp));
    EXPECT_EQ (strip.getText(), FlavorSelector::hoverTextFor (FlavorSelector::itemAt (onSharp + juce::Point<float> (FlavorSelector::designX, FlavorSelector::designY))));
    EXPECT_NE (strip.getText(), "");

    auto& row = editor->utilityRow;
    row.abToggle.mouseEnter (mouseEvent (row.abToggle, { 5.0f, 5.0f }));
    EXPECT_EQ (strip.getText(), "A|B -- compare two settings without losing either  click to switch slots");
    row.abToggle.mouseExit (mouseEvent (row.abToggle, { 60.0f, 5.0f }));
    row.matchButton.mouseEnter (mouseEvent (row.matchButton, { 5.0f, 5.0f }));
    EXPECT_EQ (strip.getText(), "MATCH -- equal-loudness bypass reference  press in playback, re-press to re-capture");
    row.bypassButton.mouseEnter (mouseEvent (row.bypassButton, { 5.0f, 5.0f }));
    EXPECT_EQ (strip.getText(), "BYPASS -- take VARN out of the path  pair with MATCH for a level-matched check");
    row.copyButton.mouseEnter (mouseEvent (row.copyButton, { 5.0f, 5.0f }));
    EXPECT_EQ (strip.getText(), "Copy -- duplicate the current slot's settings onto the other");

    auto& panel = editor->readoutPanel;
    const juce::Point<float> peakRow { 60.0f, 65.0f };
    panel.mouseMove (mouseEvent (panel, peakRow));
    EXPECT_EQ (strip.getText(), panel.getHoverText (peakRow + juce::Point<float> (ReadoutPanel::designX, ReadoutPanel::designY)));
    EXPECT_NE (strip.getText(), "");
}

TEST_F (EditorFixture, TheStripRepaintsOnlyWhenItsTextChanges)
{
    open();
    auto& probe = probeRepaints (editor->tooltipStrip);
    auto& top = editor->topStrip;

    // Ten moves within the same area keep the same text, so the strip repaints only once, for the
    // first change.
    for (float x = 20.0f; x < 120.0f; x += 10.0f)
        top.mouseMove (mouseEvent (top, { x, 30.0f }));
    EXPECT_EQ (probe.requests, 1);

    top.mouseExit (mouseEvent (top, {}));
    // Leaving the strip clears the text, which is the second change and the second repaint.
    EXPECT_EQ (probe.requests, 2);
}

//==============================================================================
TEST_F (EditorFixture, AboutOverlayHidesThePanelsUntilAClickOutsideTheLink)
{
    open();
    // Opening the overlay blurs the background and hides every panel beneath it.
    editor->handleMenuResult (PluginEditor::menuAbout);
    auto& about = editor->aboutWindow;

    EXPECT_TRUE (about.showing);
    EXPECT_TRUE (about.isVisible());
    EXPECT_TRUE (editor->blurredBackground.isValid());
    for (auto* panel : { (juce::Component*) &editor->topStrip, (juce::Component*) &editor->driveDial, (juce::Component*) &editor->readoutPanel,
                         (juce::Component*) &editor->tooltipStrip, (juce::Component*) &editor->presetManager })
        EXPECT_FALSE (panel->isVisible());

    const auto onLink = about.link.getBounds().getCentre().toFloat();
    // A press on the link leaves the overlay up; a press anywhere else closes it and brings the
    // panels back.
    about.mouseDown (mouseEvent (about, onLink, leftButton()));
    EXPECT_TRUE (about.showing) << "the link keeps the window open";

    about.mouseDown (mouseEvent (about, { 20.0f, 20.0f }, leftButton()));
    EXPECT_FALSE (about.showing);
    EXPECT_FALSE (about.isVisible());
    EXPECT_TRUE (editor->topStrip.isVisible());
    EXPECT_TRUE (editor->presetManager.isVisible());
}

TEST (AboutWindow, SaysWhatRunsWhere)
{
    PluginProcessor processor;
    PhosphorTheme theme;
    VersionWindowGui about (processor, theme);
    // The format line joins the wrapper name and the system description. A trailing version number
    // in the description is dropped, as the second pair shows.
    processor.wrapperTypeName = "VST3";
    processor.systemDescription = "Linux";
    EXPECT_EQ (about.getFormatLine(), "VST3 plug-in for Linux");
    processor.wrapperTypeName = "AU";
    processor.systemDescription = "Mac OSX 14.2";
    EXPECT_EQ (about.getFormatLine(), "AU plug-in for Mac OSX");

    // At 490 x 255 the link sits 25 in from the left and 24 from the right, 441 wide, and ends 5
    // above the bottom edge.
    about.setSize (490, 255);
    EXPECT_EQ (about.link.getBounds(), juce::Rectangle<int> (25, 235, 441, 15));
}
