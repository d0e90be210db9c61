#pragma once

#include "look/PhosphorButtons.h"
#include "look/PhosphorTheme.h"
#include "processor/ABSlotManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The row under the controls: the A|B toggle and copy button on the left,
    MATCH and BYPASS on the right. A dot beside the copy button shows that
    the two stored slots differ. Draws in the editor's design units. */
class UtilityRow : public juce::Component,
                   public PhosphorTheme::Listener
{
public:
    UtilityRow (PhosphorTheme& theme, juce::AudioProcessorValueTreeState& parameterState, ABSlotManager& abSlots);
    ~UtilityRow() override;

    std::function<void (const juce::String&)> onHoverText;

    /** Two letters, the active slot's lit. Clicking does not change what it
        shows: that follows the slots only. */
    class ABToggleButton : public PhosphorHoverButton
    {
    public:
        ABToggleButton (const juce::String& name, PhosphorTheme& theme);

        bool showsA = true;

        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        PhosphorTheme* theme;
    };

    /** Brings the toggle and the copy caption in line with the slots. */
    void refreshAbControls();

    /** Whether the difference dot is drawn: the stored slots differ. */
    bool slotsDiffer() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void themeChanged() override { repaint(); }

private:
    PhosphorTheme* theme;
    juce::AudioProcessorValueTreeState* parameterState;
    ABSlotManager* abSlots;

public:
    ABToggleButton abToggle;
    PhosphorTextButton copyButton;
    PhosphorTextButton matchButton;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> matchAttachment;

public:
    PhosphorTextButton bypassButton;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UtilityRow)
};
