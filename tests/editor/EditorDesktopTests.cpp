// The editor as a user meets it on a desktop: in a host's window, under the
// pointer, on one display of several, closed in the middle of a gesture or
// with its menu open.

#include "ControlTestSupport.h"
#include "EditorSnapshots.h"
#include "MessagePump.h"
#include "WindowManagerFocus.h"

#include "editor/PluginEditor.h"
#include "processor/Globals.h"

#include <fstream>

using namespace ControlTest;
using Varn::Testing::pumpMessagesUntil;

namespace
{
struct DesktopFixture : public ::testing::Test
{
    EditorSnapshots::Rig rig;
    std::unique_ptr<PluginEditor> editor = rig.openEditor();

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *rig.processor.parameterState.getParameter (id); }
    float valueOf (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    /** Puts the editor on the screen in a window of its own. */
    void showOnDesktop()
    {
        editor->setTopLeftPosition (100, 100);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return editor->isShowing() && editor->getPeer() != nullptr; }));
    }
};

struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended)++; }
    int begun = 0, ended = 0;
};

juce::Displays::Display display (juce::Rectangle<int> area, bool isMain, int menuBarHeight = 0)
{
    juce::Displays::Display d;
    d.totalArea = area;
    d.userArea = area.withTrimmedTop (menuBarHeight);
    d.isMain = isMain;
    d.scale = 1.0;
    d.dpi = 96.0;
    return d;
}
} // namespace

//==============================================================================
TEST (EditorDisplays, TheWindowBelongsToTheDisplayItIsOn)
{
    // A large main display and a small one to its right.
    const juce::Array<juce::Displays::Display> displays { display ({ 0, 0, 2560, 1440 }, true, 30),
                                                          display ({ 2560, 0, 1024, 768 }, false) };
    const auto big = &displays.getReference (0), small = &displays.getReference (1);

    struct Case
    {
        juce::Rectangle<int> window;
        juce::Point<int> pointer;
        const juce::Displays::Display* expected;
        const char* what;
    };

    // clang-format off
    const Case cases[] {
        { {},                       { 3000, 300 }, small, "not on screen yet: where the pointer is" },
        { {},                       { 100, 100 },  big,   "not on screen yet, pointer on the main display" },
        { {},                       { -50, -50 },  big,   "pointer off every display: the main one" },
        { { 2600, 100, 780, 577 },  { 100, 100 },  small, "on the small display, pointer elsewhere" },
        { { 2200, 100, 780, 577 },  { 3000, 300 }, small, "mostly on the small one" },
        { { 2000, 100, 780, 577 },  { 3000, 300 }, big,   "mostly on the big one" },
        { { 5000, 2000, 780, 577 }, { 0, 0 },      small, "off every display: the nearest" },
    };
    // clang-format on

    for (const auto& c : cases)
        EXPECT_EQ (PluginEditor::chooseDisplay (displays, c.window, c.pointer), c.expected) << c.what;

    EXPECT_EQ (PluginEditor::chooseDisplay ({}, {}, {}), nullptr);
}

TEST_F (DesktopFixture, SizeAndLimitsFollowTheDisplayTheWindowIsOn)
{
    const juce::Array<juce::Displays::Display> displays { display ({ 0, 0, 2560, 1440 }, true),
                                                          display ({ 2560, 0, 1024, 768 }, false) };
    auto where = juce::Rectangle<int>();
    editor->listDisplays = [&] { return displays; };
    editor->locateOnScreen = [&] { return where.withSize (editor->getWidth(), editor->getHeight()); };

    // The host shows the window on the small display: it opens there as it
    // would have opened there, and may not grow past 90 % of it.
    rig.processor.setEXTRAState (1000, Globals::pWindowWidth, Globals::pEXTRATree);
    where = { 2600, 50, 0, 0 };
    editor->timerCallback (PluginEditor::housekeepingTimer);
    EXPECT_EQ (editor->getWidth(), PluginEditor::initialSizeFor (1000, displays[1].userArea).getWidth());
    EXPECT_EQ (editor->getConstrainer()->getMaximumWidth(), (int) (0.9f * 1024.0f));
    EXPECT_EQ (editor->getConstrainer()->getMaximumHeight(), (int) (0.9f * 768.0f));

    // Dragged by the host onto the big display (the editor itself is not
    // moved, so only the timer can see it): larger sizes are allowed again.
    where = { 200, 200, 0, 0 };
    editor->timerCallback (PluginEditor::housekeepingTimer);
    EXPECT_EQ (editor->getConstrainer()->getMaximumWidth(), (int) (0.9f * 2560.0f));
    editor->setSize (1800, 1332);
    EXPECT_EQ (editor->getWidth(), 1800);

    // Back onto the small display, too large for it now: it shrinks to fit.
    where = { 2600, 50, 0, 0 };
    editor->timerCallback (PluginEditor::housekeepingTimer);
    EXPECT_LE (editor->getWidth(), (int) (0.9f * 1024.0f));
    EXPECT_LE (editor->getHeight(), (int) (0.9f * 768.0f));
    EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), PluginEditor::aspectRatio, 0.01);
}

//==============================================================================
TEST_F (DesktopFixture, ClosingTheEditorMidGestureEndsEveryGesture)
{
    struct Case
    {
        const char* what;
        std::function<void (PluginEditor&)> start;
    };

    const Case cases[] {
        { "DRIVE drag",
          [] (PluginEditor& e) {
              auto& dial = e.driveDial;
              const auto at = DriveDial::centre;
              dial.mouseDown (mouseEvent (dial, at, leftButton()));
              dial.mouseDrag (mouseEvent (dial, at.translated (0, -40), leftButton(), 1, at, true));
          } },
        { "DRIVE drag holding the level (Shift)",
          [] (PluginEditor& e) {
              auto& dial = e.driveDial;
              const auto at = DriveDial::centre;
              const auto mods = leftButton (juce::ModifierKeys::shiftModifier);
              dial.mouseDown (mouseEvent (dial, at, mods));
              dial.mouseDrag (mouseEvent (dial, at.translated (0, -40), mods, 1, at, true));
          } },
        { "TRIM drag",
          [] (PluginEditor& e) {
              auto& knob = e.readoutPanel.getTrimKnob();
              const auto at = knob.getLocalBounds().getCentre().toFloat();
              knob.mouseDown (mouseEvent (knob, at, leftButton()));
              knob.mouseDrag (mouseEvent (knob, at.translated (0, 30), leftButton(), 1, at, true));
          } },
    };

    for (const auto& c : cases)
    {
        GestureCounter drive, trim;
        parameter (pDriveSldr).addListener (&drive);
        parameter (pTrimSldr).addListener (&trim);

        editor = rig.openEditor();
        c.start (*editor);
        EXPECT_GT (drive.begun + trim.begun, 0) << c.what;
        editor.reset(); // the host closes the window mid-drag

        EXPECT_EQ (drive.begun, drive.ended) << c.what << ": DRIVE";
        EXPECT_EQ (trim.begun, trim.ended) << c.what << ": TRIM";
        parameter (pDriveSldr).removeListener (&drive);
        parameter (pTrimSldr).removeListener (&trim);
    }
}

TEST_F (DesktopFixture, AMenuLeftOpenOutlivesTheEditorSafely)
{
    showOnDesktop();
    std::weak_ptr<juce::LookAndFeel_V4> menuLook = editor->menuLaf;
    editor->showMainMenu();
    ASSERT_TRUE (pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));

    editor.reset(); // the host closes the window while the menu is up
    EXPECT_FALSE (menuLook.expired()) << "the open menu still draws with it";

    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return menuLook.expired(); })) << "released with the menu";
}

//==============================================================================
TEST_F (DesktopFixture, TheHoverTextFollowsAValueChangedUnderAStillPointer)
{
    showOnDesktop();
    auto& dial = editor->driveDial;
    auto& strip = editor->tooltipStrip;

    // The pointer rests on the dial's face; DRIVE is at 0. The window manager
    // may still be placing the window: the pointer follows the face until the
    // dial reports it. It steps a pixel back and forth on the way: a pointer
    // sent where it already is does not move, so neither the server nor the
    // framework would report a move to a window that appeared under it late.
    const auto face = DriveDial::centre.toInt() - juce::Point<int> (DriveDial::designX, DriveDial::designY);
    int moves = 0;
    ASSERT_TRUE (pumpMessagesUntil (
        [&] {
            juce::Desktop::setMousePosition (dial.localPointToGlobal (face + juce::Point<int> (moves++ % 2, 0)));
            juce::Thread::sleep (5);
            return strip.getText().startsWith ("DRIVE");
        },
        15000))
        << "\"" << strip.getText() << "\" after " << moves << " moves; pointer at " << juce::Desktop::getMousePosition().toString()
        << ", dial at " << dial.getScreenBounds().toString();
    const auto atZero = strip.getText();

    // Keys (or automation) add drive while the pointer stays put.
    editor->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_NE (strip.getText(), atZero);
    EXPECT_EQ (strip.getText(), dial.hoverTextAt (DriveDial::centre)) << "what the face says at +1.0 dB";

    rig.set (pDriveSldr, 0.0f);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return strip.getText() == atZero; })) << "automation back to 0";
}

//==============================================================================
TEST_F (DesktopFixture, TheMatchHighlightIsPaintedOverWhenItEnds)
{
    auto& panel = editor->readoutPanel;
    const auto matchRow = panel.getRowArea (ReadoutPanel::Row::match);
    editor->timerCallback (PluginEditor::meterTimer); // the panel shows the readings
    editor->timerCallback (PluginEditor::meterTimer);

    // A frame painted while the pulse runs...
    panel.highlightUntilMs = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
    }
    EXPECT_TRUE (panel.highlightShown);

    // ...and the pulse over, with nothing else to show.
    panel.highlightUntilMs = 0.0;
    auto* probe = &probeRepaints (panel);
    editor->timerCallback (PluginEditor::meterTimer);
    editor->timerCallback (PluginEditor::meterTimer);
    EXPECT_TRUE (probe->areas.containsRectangle (matchRow)) << "the last highlighted frame is painted over";

    {
        juce::Graphics g (image);
        g.reduceClipRegion (matchRow);
        panel.paint (g);
    }
    EXPECT_FALSE (panel.highlightShown);

    probe->areas.clear();
    editor->timerCallback (PluginEditor::meterTimer);
    editor->timerCallback (PluginEditor::meterTimer);
    EXPECT_FALSE (probe->areas.intersectsRectangle (matchRow)) << "and then left alone";
}

//==============================================================================
TEST_F (DesktopFixture, EscapeClosesTheAboutOverlay)
{
    editor->handleMenuResult (PluginEditor::menuAbout);
    ASSERT_TRUE (editor->aboutWindow.showing);

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (editor->aboutWindow.showing);
    EXPECT_FALSE (editor->aboutWindow.isVisible());
    EXPECT_TRUE (editor->topStrip.isVisible());

    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "nothing to close";
}

TEST_F (DesktopFixture, EscapeFromTheWindowReachesTheAboutOverlayOpenedFromTheMenu)
{
    // As in the stand-alone application: the editor inside a window of the
    // application's. The menu button takes the keys with the click, the
    // menu's own window has them while it is open, and the choice arrives
    // once that window has gone.
    juce::DocumentWindow window ("application", juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (100, 100);
    window.setVisible (true);
    window.toFront (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); }));

    editor->topStrip.menuButton.grabKeyboardFocus();
    editor->giveAwayKeyboardFocus();
    editor->handleMenuResult (PluginEditor::menuAbout);
    ASSERT_TRUE (editor->aboutWindow.showing);

    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (editor->aboutWindow.showing);

    // The framework's choice when what had the keys last is hidden as the
    // window gets them back: the window itself. The editor takes them.
    window.grabKeyboardFocus();
    ASSERT_TRUE (window.hasKeyboardFocus (false));
    editor->timerCallback (PluginEditor::meterTimer);
    EXPECT_TRUE (editor->hasKeyboardFocus (false));
    window.clearContentComponent();
}

TEST_F (DesktopFixture, TheAboutWindowShowsTheVersionHostsAreGiven)
{
    std::ifstream file (K19VARN_VERSION_FILE);
    std::string version;
    std::getline (file, version);

    EXPECT_EQ (version, "1.0.0");
    EXPECT_EQ (editor->aboutWindow.versionText, juce::String (version));
    EXPECT_EQ (juce::String (JucePlugin_VersionString), juce::String (version)) << "what hosts read";
}

//==============================================================================
TEST_F (DesktopFixture, TheEditorTakesTheKeysWhenShownAndWhenItsHostWindowIsActivated)
{
    // A host's plug-in window, with the editor embedded in it as a native
    // child window of its own (as plug-in formats embed editors), and some
    // other window of the host.
    juce::DocumentWindow host ("host", juce::Colours::black, juce::DocumentWindow::allButtons);
    host.setContentNonOwned (new juce::Component(), false);
    host.setBounds (100, 100, 900, 700);
    juce::DocumentWindow other ("other", juce::Colours::grey, juce::DocumentWindow::allButtons);
    other.setBounds (300, 300, 400, 300);
    std::unique_ptr<juce::Component> hostContent (host.getContentComponent());

    host.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return host.isShowing() && host.getPeer() != nullptr; }));
    host.toFront (true);
    editor->addToDesktop (0, host.getContentComponent()->getPeer()->getNativeHandle());
    editor->setVisible (true);

    EXPECT_TRUE (pumpMessagesUntil ([&] { return editor->hasKeyboardFocus (true); })) << "when shown";
    EXPECT_EQ (NativeWindow::getKeyboardFocus (*editor), NativeWindow::Focus::inside);

    // The user works in another window of the host, then comes back.
    other.setVisible (true);
    other.toFront (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return NativeWindow::getKeyboardFocus (*editor) == NativeWindow::Focus::host; }));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! editor->hasKeyboardFocus (true); }));

    host.toFront (true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return editor->hasKeyboardFocus (true); })) << "when its window is activated";
    EXPECT_EQ (NativeWindow::getKeyboardFocus (*editor), NativeWindow::Focus::inside);

    // A click on the frame of the window, active already: the window manager
    // gives the keys to the host's window itself.
    giveKeysToTopLevelWindow (*host.getPeer());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return NativeWindow::getKeyboardFocus (*editor) == NativeWindow::Focus::inside && editor->hasKeyboardFocus (true); }))
        << "when the window around it was given the keys";

    // Hosts hide their plug-in window when it is closed and show it again,
    // with the same editor inside, when it is opened.
    host.setVisible (false);
    other.toFront (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! editor->hasKeyboardFocus (true) && ! NativeWindow::isViewable (*editor); }));
    const auto tick = editor->meterTick;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->meterTick > tick + 1; })) << "the editor has seen its window hidden";

    // Meters that move behind a hidden window are not drawn.
    auto& dialRepaints = probeRepaints (editor->driveDial);
    auto& panelRepaints = probeRepaints (editor->readoutPanel);
    rig.processor.meterReadings.signalDb.store (-3.0f);
    rig.processor.meterReadings.clipRingDb.store (2.5f);
    rig.processor.meterReadings.peakInDb.store (-1.5f);
    for (int i = 0; i < 4; ++i)
        editor->timerCallback (PluginEditor::meterTimer);
    EXPECT_EQ (dialRepaints.requests, 0);
    EXPECT_EQ (panelRepaints.requests, 0);

    host.setVisible (true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return editor->hasKeyboardFocus (true); })) << "when its window is shown again";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return dialRepaints.requests > 0 && panelRepaints.requests > 0; })) << "and the meters are drawn again";
    EXPECT_EQ (editor->driveDial.signalDb, -3.0f);

    editor->removeFromDesktop();
    hostContent.reset();
}
