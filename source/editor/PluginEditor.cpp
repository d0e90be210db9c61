#include "PluginEditor.h"

#include "processor/Globals.h"

#include <cmath>

namespace
{
juce::RangedAudioParameter& parameter (PluginProcessor& p, const juce::String& id)
{
    auto* result = p.parameterState.getParameter (id);
    jassert (result != nullptr);
    return *result;
}

float currentValue (juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getValue());
}
} // namespace

//==============================================================================
PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      phosphorLaf (theme),
      topStrip (theme),
      driveDial (theme, parameter (p, pDriveSldr), &p.undoManager),
      flavorSelector (theme, parameter (p, pFlavorSldr), &p.undoManager),
      readoutPanel (theme, parameter (p, pTrimSldr), p.hasLfe, p.isMultichannel, p.hasHeight, &p.undoManager),
      utilityRow (theme, p.parameterState, p.abSlots),
      tooltipStrip (theme),
      aboutWindow (p, theme),
      presetManager (p),
      levelHold (parameter (p, pTrimSldr), &p.undoManager)
{
    phosphorLaf.updateColours();

    if (theme.typeface != nullptr)
    {
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (theme.typeface);
        phosphorLaf.setDefaultSansSerifTypeface (theme.typeface);
    }
    setLookAndFeel (&phosphorLaf);

    for (auto* panel : std::initializer_list<juce::Component*> { &topStrip, &driveDial, &flavorSelector, &readoutPanel, &utilityRow, &tooltipStrip })
        addAndMakeVisible (panel);
    addChildComponent (aboutWindow);
    addAndMakeVisible (presetManager);
    aboutWindow.addComponentListener (this);

    topStrip.onIntensityChange = [this] (float percent) { applyIntensity (percent); };
    topStrip.onMenuClicked = [this] { showMainMenu(); };

    flavorSelector.onChange = [this] (int index) {
        index = juce::jlimit (0, 2, index);
        if (index != lastFlavorIndex)
        {
            lastFlavorIndex = index;
            driveDial.repaint();
        }
    };

    driveDial.onShiftDragStart = [this] { levelHold.start(); };
    driveDial.onShiftDrag = [this] (float deltaDb) { levelHold.step (deltaDb); };
    driveDial.onShiftDragEnd = [this] { levelHold.end(); };

    readoutPanel.onReset = [this] { processor.resetRequested.store (true); };

    setupTooltipCallbacks();
    presetManager.applyTheme (theme);

    auto intensity = (float) processor.getEXTRAState (Globals::pIntensityS, Globals::pEXTRATree).toString().getDoubleValue();
    if (! (intensity >= 0.0f && intensity <= 100.0f))
        intensity = fallbackIntensity;
    topStrip.intensitySlider.setValue (intensity, juce::dontSendNotification);
    applyIntensity (intensity);

    flavorSelector.onChange (flavorSelector.getSelectedIndex());
    topStrip.channelLabel = processor.getChannelLayoutLabel();

    static const char* const guideSuffixes[] { "EN_D.pdf", "DE_D.pdf", "JA_D.pdf", "EN.pdf", "DE.pdf", "JA.pdf" };
    for (size_t i = 0; i < userGuideFiles.size(); ++i)
        userGuideFiles[i] = findUserGuide (guideSuffixes[i]);

    NativeWindow::guardHostAgainstWindowErrors();
    setWantsKeyboardFocus (true);
    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (aspectRatio);
    updateResizeLimits();

    const auto storedWidth = processor.getEXTRAState (Globals::pWindowWidth, Globals::pEXTRATree).toString().getIntValue();
    const auto size = initialSizeFor (storedWidth, findUserArea());
    setSize (size.getWidth(), size.getHeight());
    setSize (size.getWidth() + 1, size.getHeight() + 1);
    setSize (size.getWidth(), size.getHeight());

    startTimer (meterTimer, 16);
    startTimer (housekeepingTimer, 500);
}

PluginEditor::~PluginEditor()
{
    NativeWindow::giveKeyboardFocusBack (*this);
    processor.setEXTRAState (getWidth(), Globals::pWindowWidth, Globals::pEXTRATree);
    processor.setEXTRAState (getHeight(), Globals::pWindowHeight, Globals::pEXTRATree);
    levelHold.end();
    aboutWindow.removeComponentListener (this);
    stopTimer (housekeepingTimer);
    stopTimer (meterTimer);
    setLookAndFeel (nullptr);
}

//==============================================================================
juce::Rectangle<int> PluginEditor::initialSizeFor (int storedWidth, juce::Rectangle<int> userArea)
{
    auto w = storedWidth < 1 ? defaultWidth : (storedWidth < 625 ? 624 : storedWidth);
    auto h = juce::roundToInt ((double) w * defaultHeight / defaultWidth);

    // Without a display to measure there is nothing to fit into.
    if (userArea.isEmpty())
        return { w, h };

    const auto maxW = 0.9f * (float) userArea.getWidth();
    const auto maxH = 0.9f * (float) userArea.getHeight();

    if ((float) w > maxW)
    {
        w = (int) maxW;
        h = (int) (maxW * (float) defaultHeight / (float) defaultWidth);
    }
    if ((float) h > maxH)
    {
        w = (int) (maxH * (float) defaultWidth / (float) defaultHeight);
        h = (int) maxH;
    }
    return { w, h };
}

std::pair<juce::Point<int>, juce::Point<int>> PluginEditor::resizeLimitsFor (juce::Rectangle<int> userArea)
{
    if (userArea.isEmpty())
        return { { 624, 462 }, { 1 << 14, 1 << 14 } };

    const auto maxW = 0.9f * (float) userArea.getWidth();
    const auto maxH = 0.9f * (float) userArea.getHeight();
    return { { (int) juce::jmin (maxW, 624.0f), (int) juce::jmin (maxH, 462.0f) }, { (int) maxW, (int) maxH } };
}

const juce::Displays::Display* PluginEditor::chooseDisplay (const juce::Array<juce::Displays::Display>& displays,
                                                            juce::Rectangle<int> windowBounds, juce::Point<int> pointer)
{
    const juce::Displays::Display* best = nullptr;

    if (windowBounds.isEmpty())
    {
        // Not on the screen yet: it opens where the user asked for it.
        for (const auto& d : displays)
            if (d.totalArea.contains (pointer))
                return &d;
        for (const auto& d : displays)
            if (d.isMain)
                return &d;
        return displays.isEmpty() ? nullptr : &displays.getReference (0);
    }

    auto bestOverlap = 0.0;
    for (const auto& d : displays)
    {
        const auto overlap = d.totalArea.getIntersection (windowBounds);
        const auto area = (double) overlap.getWidth() * (double) overlap.getHeight();
        if (area > 0.0 && area >= bestOverlap)
        {
            bestOverlap = area;
            best = &d;
        }
    }

    if (best == nullptr)
    {
        auto bestDistance = std::numeric_limits<double>::max();
        for (const auto& d : displays)
        {
            const auto distance = (double) d.totalArea.getConstrainedPoint (windowBounds.getCentre()).getDistanceFrom (windowBounds.getCentre());
            if (distance < bestDistance)
            {
                bestDistance = distance;
                best = &d;
            }
        }
    }
    return best;
}

juce::Rectangle<int> PluginEditor::findUserArea() const
{
    const auto displays = listDisplays();
    if (const auto* display = chooseDisplay (displays, locateOnScreen(), juce::Desktop::getMousePosition()))
        return display->userArea;

    juce::Rectangle<int> all;
    for (const auto& d : displays)
        all = all.getUnion (d.userArea);
    return all;
}

void PluginEditor::updateResizeLimits()
{
    currentDisplayArea = findUserArea();
    const auto [minimum, maximum] = resizeLimitsFor (currentDisplayArea);
    setResizeLimits (minimum.x, minimum.y, maximum.x, maximum.y);
}

void PluginEditor::followDisplay()
{
    const auto onScreen = ! locateOnScreen().isEmpty();
    const auto firstPlacement = onScreen && ! placedOnScreen;
    placedOnScreen = placedOnScreen || onScreen;

    if (findUserArea() == currentDisplayArea)
        return;

    updateResizeLimits();

    // The opening size was worked out before the window was on any display:
    // on its first display it opens as if it had opened there. Later moves
    // keep the size while it fits.
    const auto maximum = resizeLimitsFor (currentDisplayArea).second;
    auto fitted = getLocalBounds();
    if (firstPlacement)
        fitted = initialSizeFor (processor.getEXTRAState (Globals::pWindowWidth, Globals::pEXTRATree).toString().getIntValue(), currentDisplayArea);
    else if (getWidth() > maximum.x || getHeight() > maximum.y)
        fitted = initialSizeFor (getWidth(), currentDisplayArea);

    if (fitted.getWidth() != getWidth() || fitted.getHeight() != getHeight())
        setSize (fitted.getWidth(), fitted.getHeight());
}

void PluginEditor::moved()
{
    followDisplay();
}

void PluginEditor::parentHierarchyChanged()
{
    followDisplay();
    if (isShowing())
        takeFocusUntilMs = juce::Time::getMillisecondCounterHiRes() + 2000.0;
}

void PluginEditor::visibilityChanged()
{
    if (isShowing())
        takeFocusUntilMs = juce::Time::getMillisecondCounterHiRes() + 2000.0;
}

void PluginEditor::keepKeyboardFocus (bool viewable)
{
    using Focus = NativeWindow::Focus;
    const auto now = juce::Time::getMillisecondCounterHiRes();

    // A host may hide and show its window around the editor instead of
    // closing it: showing it again counts as opening it.
    if (viewable && ! wasViewable)
        takeFocusUntilMs = now + 2000.0;
    wasViewable = viewable;

    // Activated: the keyboard comes back to the window the editor is in (the
    // host's, or the stand-alone application's own). The framework hands it
    // to whatever had it before when it sees the window's focus event, which
    // may come after this tick: the editor keeps asking for a moment.
    const auto focus = NativeWindow::getKeyboardFocus (*this);
    const auto ours = [] (Focus f) { return f == Focus::around || f == Focus::inside; };
    if (ours (focus) && ! ours (lastFocus) && lastFocus != Focus::unknown)
        takeFocusUntilMs = juce::jmax (takeFocusUntilMs, now + 500.0);

    // A window manager gives the keys to the window around the editor when
    // the user clicks its frame, even when it was the active window already:
    // that is an activation too. A host that takes them back again and again
    // as soon as the editor has them wants them there; the editor then leaves
    // them until the window is left.
    if (focus == Focus::around && lastFocus == Focus::inside)
    {
        if (now - tookFromWindowAroundMs < 1000.0)
            ++quickTakeBacks;
        if (quickTakeBacks >= 3)
            takeFocusUntilMs = 0.0;
        else
            takeFocusUntilMs = juce::jmax (takeFocusUntilMs, now + 500.0);
    }
    if (focus == Focus::host || focus == Focus::elsewhere)
        quickTakeBacks = 0;
    lastFocus = focus;

    // The framework may still believe the editor has the keys after the
    // window system moved them to the window around it: where they really
    // are is what counts.
    const auto believesItHasKeys = hasKeyboardFocus (true);
    if (! isShowing() || ! viewable || (believesItHasKeys && (focus == Focus::inside || focus == Focus::unknown)))
        return;

    // The window has the keys but nothing in it does, or only a component
    // around the editor (the framework's fallback when what had them last is
    // hidden): they belong to the editor.
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focus == Focus::inside && (focused == nullptr || focused->isParentOf (this)))
    {
        grabKeyboardFocus();
        return;
    }

    // Never taken from another application: only from the host, when the
    // editor was just opened or its window activated.
    if (now < takeFocusUntilMs && focus != Focus::elsewhere && ! (focus == Focus::around && quickTakeBacks >= 3))
    {
        if (focus == Focus::around)
            tookFromWindowAroundMs = now;
        if (believesItHasKeys)
            getPeer()->grabFocus();
        else
            grabKeyboardFocus();
    }
}

void PluginEditor::resized()
{
    const auto s = (float) getWidth() / (float) designWidth;
    const auto scale = juce::AffineTransform::scale (s);

    // clang-format off
    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] {
        { &topStrip,       {   0,   0, 700,  80 } },
        { &driveDial,      DriveDial::getDesignBounds() },
        { &flavorSelector, FlavorSelector::getDesignBounds() },
        { &readoutPanel,   ReadoutPanel::getDesignBounds() },
        { &utilityRow,     {  16, 452, 668,  24 } },
        { &tooltipStrip,   {   0, 476, 700,  42 } },
        { &aboutWindow,    { 105, (designHeight - 255) / 2, 490, 255 } },
    };
    // clang-format on

    for (const auto& [component, bounds] : layout)
    {
        component->setTransform ({});
        component->setBounds (bounds);
        component->setTransform (scale);
    }

    presetManager.setBounds (juce::roundToInt (140.0f * s), juce::roundToInt (12.0f * s),
                             juce::roundToInt (420.0f * s), juce::roundToInt (290.0f * s));
}

void PluginEditor::paint (juce::Graphics& g)
{
    if (aboutWindow.showing)
    {
        if (! blurredBackground.isValid())
        {
            g.fillAll (theme.background);
            return;
        }
        g.drawImage (blurredBackground, getLocalBounds().toFloat());
        g.fillAll (juce::Colour (0xFF232323).withAlpha (0.2f));
    }
    else
    {
        g.fillAll (theme.background);

        const auto s = (float) getWidth() / (float) designWidth;
        const float dashes[] { 2.0f, 4.0f };
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::scale (s));
        g.setColour (theme.getColor (0.18f));
        // Meter ticks rarely repaint near the rule: its dashes are not built for nothing.
        if (g.clipRegionIntersects ({ 14, 77, 672, 6 }))
            g.drawDashedLine ({ 16.0f, 80.0f, 684.0f, 80.0f }, dashes, 2, 0.5f);
    }

    // A preset was just saved or loaded: the window size goes with it.
    if (presetManager.presetStoredFlag != 0)
    {
        presetManager.presetStoredFlag = 0;
        processor.setEXTRAState (getWidth(), Globals::pWindowWidth, Globals::pEXTRATree);
        processor.setEXTRAState (getHeight(), Globals::pWindowHeight, Globals::pEXTRATree);
        presetManager.clearRedDot();
    }
}

//==============================================================================
void PluginEditor::applyIntensity (float percent)
{
    theme.setIntensity (percent);
    processor.setEXTRAState (percent, Globals::pIntensityS, Globals::pEXTRATree);
    phosphorLaf.updateColours();
    presetManager.applyTheme (theme);
}

void PluginEditor::setupTooltipCallbacks()
{
    auto show = [this] (const juce::String& text) { tooltipStrip.setText (text); };
    topStrip.onHoverText = show;
    driveDial.onHoverText = show;
    flavorSelector.onHoverText = show;
    readoutPanel.onHoverText = show;
    utilityRow.onHoverText = show;
}

void PluginEditor::stepParameter (const juce::String& id, float newValue)
{
    auto& p = parameter (processor, id);
    processor.undoManager.beginNewTransaction();
    p.beginChangeGesture();
    p.setValueNotifyingHost (p.convertTo0to1 (newValue));
    p.endChangeGesture();
}

bool PluginEditor::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto fine = key.getModifiers().isShiftDown();

    if (code == juce::KeyPress::escapeKey && aboutWindow.showing)
    {
        aboutWindow.close();
        return true;
    }

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const auto step = (fine ? 0.1f : 1.0f) * (code == juce::KeyPress::upKey ? 1.0f : -1.0f);
        stepParameter (pDriveSldr, juce::jlimit (0.0f, 18.0f, currentValue (parameter (processor, pDriveSldr)) + step));
        return true;
    }

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const auto current = juce::jlimit (0, 2, juce::roundToInt (currentValue (parameter (processor, pFlavorSldr))));
        const auto next = (current + (code == juce::KeyPress::rightKey ? 1 : 2)) % 3;
        stepParameter (pFlavorSldr, (float) next);
        return true;
    }

    return false;
}

//==============================================================================
void PluginEditor::timerCallback (int timerID)
{
    if (timerID == meterTimer)
    {
        if (processor.meter.matchCancelled.exchange (false))
        {
            auto& match = parameter (processor, pMatchBtn);
            if (match.getValue() >= 0.5f)
                match.setValueNotifyingHost (0.0f);
        }

        // A host may hide its window instead of closing the editor: nothing
        // would be seen, so the meters are not drawn until it shows again.
        const auto viewable = NativeWindow::isViewable (*this);
        if (viewable)
        {
            const auto& readings = processor.meterReadings;
            const auto signal = readings.signalDb.load (std::memory_order_relaxed);
            const auto ring = readings.clipRingDb.load (std::memory_order_relaxed);

            // The dial repaints only the stretch of its arc or ring that moved.
            if (std::abs (signal - driveDial.signalDb) >= 0.02f)
                driveDial.setSignalDb (signal);
            if (std::abs (ring - driveDial.clipRingDb) >= 0.01f)
                driveDial.setClipRingDb (ring);
        }

        if ((meterTick++ & 1) != 0 && viewable)
            updateReadouts();

        keepKeyboardFocus (viewable);
    }
    else if (timerID == housekeepingTimer)
    {
        followDisplay();

        if (! aboutWindow.showing && ! topStrip.isVisible())
            setPanelsVisible (true);

        if (processor.hostDisplayUpdatePending != 0)
        {
            processor.hostDisplayUpdatePending = 0;
            processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withLatencyChanged (true).withParameterInfoChanged (true).withProgramChanged (true));
        }
    }
}

void PluginEditor::updateReadouts()
{
    const auto& r = processor.meterReadings;
    const auto load = [] (const std::atomic<float>& v) { return v.load (std::memory_order_relaxed); };

    const auto matchOn = parameter (processor, pMatchBtn).getValue() >= 0.5f;
    const auto matchReading = processor.meter.matchReadingDb (matchOn);

    // A fresh capture is highlighted when there was something to capture.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (matchOn && ! matchWasOn && processor.meter.matchReadingDb (false).has_value())
        readoutPanel.highlightUntilMs = now + 2000.0;
    matchWasOn = matchOn;

    // The panel repaints only when what it shows changes, not for every
    // new value behind the same text.
    auto& panel = readoutPanel;
    const auto shownBefore = panel.describeRows();

    panel.peakInDb = load (r.peakInDb);
    panel.clipDepthDb = load (r.clipDepthDb);
    panel.clipPercent = load (r.clipPercent);
    panel.truePeakDb = load (r.truePeakDb);
    panel.truePeakMaxDb = load (r.truePeakMaxDb);
    panel.integratedLufs = load (r.integratedLufs);
    panel.lraLu = load (r.lraLu);
    panel.lfePeakDb = load (r.lfePeakDb);
    panel.clipBalanceFront = load (r.clipBalanceFront);
    panel.clipBalanceSurround = load (r.clipBalanceSurround);
    panel.clipBalanceHeight = load (r.clipBalanceHeight);
    panel.loudnessValid = r.loudnessValid.load (std::memory_order_relaxed);
    panel.trimDisplayDb = 0.0f - currentValue (parameter (processor, pTrimSldr));
    panel.matchReadout = matchReading.value_or (0.0f);
    panel.matchReadoutValid = matchReading.has_value();
    panel.matchEngaged = matchOn;

    // The pulse animates the MATCH row until its last highlighted frame is painted over.
    if (panel.highlightUntilMs > now || panel.highlightShown)
        panel.repaint (panel.getRowArea (ReadoutPanel::Row::match));
    panel.repaintChangedRows (shownBefore);

    const auto label = processor.getChannelLayoutLabel();
    if (label != topStrip.channelLabel)
    {
        topStrip.channelLabel = label;
        topStrip.repaint();
    }
}

//==============================================================================
void PluginEditor::setPanelsVisible (bool shouldBeVisible)
{
    for (auto* panel : std::initializer_list<juce::Component*> { &topStrip, &driveDial, &flavorSelector, &readoutPanel, &utilityRow, &tooltipStrip, &presetManager })
        panel->setVisible (shouldBeVisible);
    repaint();
}

void PluginEditor::showAboutOverlay()
{
    rebuildBlurredBackground();
    setPanelsVisible (false);
    aboutWindow.showing = true;
    aboutWindow.setVisible (true);
    aboutWindow.toFront (false);

    // The menu's window had the keys; Esc must find the editor.
    grabKeyboardFocus();
    repaint();
}

void PluginEditor::componentVisibilityChanged (juce::Component& component)
{
    if (&component == &aboutWindow && ! aboutWindow.showing && ! topStrip.isVisible())
        setPanelsVisible (true);
}

void PluginEditor::rebuildBlurredBackground()
{
    auto snapshot = createComponentSnapshot (getLocalBounds(), true, 1.0f);
    juce::ImageConvolutionKernel kernel (7);
    kernel.createGaussianBlur (3.0f);
    kernel.applyToImage (snapshot, snapshot, snapshot.getBounds());
    blurredBackground = snapshot;
}
