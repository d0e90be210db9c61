#pragma once

#include "NativeWindow.h"
#include "TooltipStrip.h"
#include "UtilityRow.h"
#include "VarnTopStrip.h"
#include "VersionWindowGui.h"

#include "controls/DriveDial.h"
#include "controls/FlavorSelector.h"
#include "controls/LevelHold.h"
#include "controls/ReadoutPanel.h"
#include "look/PhosphorLookAndFeel.h"
#include "look/PhosphorTheme.h"
#include "presets/MPresetManager.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** The plug-in's window. Every panel is laid out on a 700 x 518 design
    canvas scaled uniformly to the window, which keeps 780 : 577. Meters are
    polled every 16 ms; the window size and the INTENSITY outlive the editor
    in the processor's extra state. */
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::MultiTimer,
                     public juce::ComponentListener
{
public:
    explicit PluginEditor (PluginProcessor&);
    ~PluginEditor() override;

    static constexpr int designWidth = 700;
    static constexpr int defaultWidth = 780, defaultHeight = 577;
    static constexpr double aspectRatio = (double) defaultWidth / (double) defaultHeight;
    static constexpr float fallbackIntensity = 55.0f;

    enum TimerIds
    {
        housekeepingTimer = 0, // 500 ms: hidden panels, host display refresh
        meterTimer = 2         // 16 ms: meters, refused MATCH, channel label
    };

    /** The opening size for a stored width on a display whose user area is
        given: at least 624 wide, at most 90 % of the area, aspect kept. */
    static juce::Rectangle<int> initialSizeFor (int storedWidth, juce::Rectangle<int> userArea);

    /** Minimum and maximum window size on a display's user area. */
    static std::pair<juce::Point<int>, juce::Point<int>> resizeLimitsFor (juce::Rectangle<int> userArea);

    /** The display a window with the given screen bounds is on: the one it
        overlaps most (the later one on a tie), the nearest one when it is
        off every display. A window not yet on the screen (empty bounds) is
        taken to open where the pointer is, else on the main display. */
    static const juce::Displays::Display* chooseDisplay (const juce::Array<juce::Displays::Display>& displays,
                                                         juce::Rectangle<int> windowBounds, juce::Point<int> pointer);

    /** The user area of the display the editor is on (or of all displays). */
    juce::Rectangle<int> findUserArea() const;

    /** Where the editor's window is on the screen, empty before it is on
        one. Replaceable, so that tests can place it on given displays. */
    std::function<juce::Rectangle<int>()> locateOnScreen = [this] { return NativeWindow::getScreenBounds (*this).value_or (getScreenBounds()); };

    /** The displays to choose from (replaceable like locateOnScreen). */
    std::function<juce::Array<juce::Displays::Display>()> listDisplays = [] { return juce::Desktop::getInstance().getDisplays().displays; };

    /** Follows the display the window is on: new limits, and a size that
        fits them. A host moving its own window tells the editor nothing, so
        this runs from the timer as well as on moves. */
    void followDisplay();

    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;
    bool keyPressed (const juce::KeyPress&) override;
    void timerCallback (int timerID) override;
    void componentVisibilityChanged (juce::Component&) override;

    void updateResizeLimits();
    void rebuildBlurredBackground();
    void showMainMenu();
    void handleMenuResult (int itemId);
    void displayNoFileFoundMessage();
    void setupTooltipCallbacks();

    /** The about overlay: hides the panels over a blurred picture of them. */
    void showAboutOverlay();

    /** Rewrites the default preset(s) with the current window size, stores
        it in the live state and asks the host to refresh. */
    void setDefaultSize();

    /** Opens a user guide, or says it is missing. */
    void openUserGuide (const juce::File& guide);

    /** Where a user guide of the given suffix ("EN_D.pdf") is looked for:
        the shared documents folder first, then the system data folders. */
    static juce::File findUserGuide (const juce::String& suffix);

    /** The menu item ids. */
    enum MenuIds
    {
        menuAbout = 1,
        menuQuickGuides = 4,
        menuGuideFirst = 8, // EN Dark, EN Print, DE Dark, DE Print, JA Dark, JA Print
        menuOpenPresetFolder = 14,
        menuSetDefaultSize = 15
    };

    static juce::String getMissingGuideText();

    /** Hands a file, folder or web address to the system's default
        application. Replaceable, so that tests can see what would open. */
    std::function<void (const juce::String&)> openExternally = [] (const juce::String& target) {
        if (target.startsWith ("https://"))
            juce::URL (target).launchInDefaultBrowser();
        else
            juce::Process::openDocument (target, {});
    };

    PluginProcessor& processor;

    PhosphorTheme theme;
    PhosphorLookAndFeel phosphorLaf;
    VarnTopStrip topStrip;
    DriveDial driveDial;
    FlavorSelector flavorSelector;
    ReadoutPanel readoutPanel;
    UtilityRow utilityRow;
    TooltipStrip tooltipStrip;
    VersionWindowGui aboutWindow;
    MPresetManager presetManager;
    /** Shared with the open menu, which can outlive the editor: a host may
        close the window while the menu is up. */
    std::shared_ptr<juce::LookAndFeel_V4> menuLaf = std::make_shared<juce::LookAndFeel_V4>();

    /** The user area of the display the size limits were last computed for
        (an area, not a pointer into the display list, which the framework
        rebuilds when displays change). */
    juce::Rectangle<int> currentDisplayArea;
    juce::Image blurredBackground;
    std::array<juce::File, 6> userGuideFiles;
    int designHeight = 518;
    int meterTick = 0;
    bool matchWasOn = false;

    /** TRIM follows DRIVE while the dial is Shift-dragged. */
    LevelHold levelHold;

private:
    void applyIntensity (float percent);
    void keepKeyboardFocus (bool viewable);
    void setPanelsVisible (bool shouldBeVisible);
    void stepParameter (const juce::String& id, float newValue);
    void updateReadouts();

    int lastFlavorIndex = 1;

    // Keyboard focus is taken when the editor is shown and when the host's
    // window around it is activated, as a stand-alone window would be.
    double takeFocusUntilMs = 0.0;
    NativeWindow::Focus lastFocus = NativeWindow::Focus::unknown;
    double tookFromWindowAroundMs = -1.0e9;
    int quickTakeBacks = 0;
    bool wasViewable = false;
    bool placedOnScreen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
