#pragma once

#include "look/PhosphorGlow.h"
#include "look/PhosphorTheme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

/** The three FLAVOR radio choices under the drive dial. A click selects;
    the selection is always the parameter's value. Draws in the editor's
    design coordinates, placed by the editor at its design origin. */
class FlavorSelector : public juce::Component,
                       public PhosphorTheme::Listener
{
public:
    /** The undo manager, when given, gets one transaction per choice. */
    FlavorSelector (PhosphorTheme& theme, juce::RangedAudioParameter& flavorParameter,
                    juce::UndoManager* undoManager = nullptr);
    ~FlavorSelector() override;

    /** The selected index after every FLAVOR change, from the host or a click. */
    std::function<void (int)> onChange;
    std::function<void (const juce::String&)> onHoverText;
    /** A click that changes the flavour: (previous, new), before FLAVOR is set. */
    std::function<void (int, int)> onFlavourChosen;

    struct Item
    {
        const char* label;
        float centreX;
    };

    static constexpr std::array<Item, 3> kItems { { { "VINTAGE", 126.0f }, { "MODERN", 236.0f }, { "SHARP", 346.0f } } };

    /** Where the editor places the selector in its 700-unit design space. */
    static constexpr int designX = 16, designY = 380, designWidth = 434, designHeight = 55;
    static juce::Rectangle<int> getDesignBounds() { return { designX, designY, designWidth, designHeight }; }

    /** The item whose hit area holds a design point, or -1. */
    static int itemAt (juce::Point<float> designPoint) noexcept;

    static const juce::String& hoverTextFor (int index);

    int getSelectedIndex() const;

    /** Selects an item the way a click does. */
    void choose (int index);

    void paint (juce::Graphics&) override;
    void drawItem (juce::Graphics&, int index, bool selected);
    void themeChanged() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** One choice for assistive technology: an invisible child over the
        item's hit area that lets the mouse through to the selector. */
    class AccessibleItem : public juce::Component
    {
    public:
        AccessibleItem (FlavorSelector& selector, int index);

        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        bool isSelected() const;
        void select();

    private:
        FlavorSelector& selector;
        const int index;
    };

private:
    void parameterChanged();

    PhosphorTheme& theme;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    PhosphorGlow::Cache selectedRingGlow, selectedLabelGlow;
    std::array<std::unique_ptr<AccessibleItem>, kItems.size()> accessibleItems;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlavorSelector)
};
