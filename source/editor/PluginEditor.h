#pragma once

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

    /** The user area of the display under the editor (or of all displays). */
    juce::Rectangle<int> findUserArea (const juce::Displays::Display** displayFound = nullptr) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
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
    juce::LookAndFeel_V4 menuLaf;

    const juce::Displays::Display* currentDisplay = nullptr;
    juce::Image blurredBackground;
    std::array<juce::File, 6> userGuideFiles;
    int designHeight = 518;
    int meterTick = 0;
    bool matchWasOn = false;

    /** TRIM follows DRIVE while the dial is Shift-dragged. */
    LevelHold levelHold;

private:
    void applyIntensity (float percent);
    void setPanelsVisible (bool shouldBeVisible);
    void stepParameter (const juce::String& id, float newValue);
    void updateReadouts();

    int lastFlavorIndex = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
