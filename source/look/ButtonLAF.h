#pragma once

#include "PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace LAFs
{
/** Look of one toggle button: a rounded lit/unlit frame with a text or
    chevron glyph. A toggle button it draws springs back off `flashMs` after
    each click that switched it on, so it acts as a push button that flashes. */
class ButtonLAF : public juce::LookAndFeel_V4,
                  public juce::MultiTimer,
                  public juce::Button::Listener
{
public:
    enum class ButtonTypes
    {
        text,
        chevronLeft,
        chevronRight,
        dot
    };

    explicit ButtonLAF (ButtonTypes type);
    ~ButtonLAF() override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void timerCallback (int timerID) override;
    void buttonClicked (juce::Button*) override;

    /** The owner reports the button's size whenever it lays it out; the
        height sets the corner size and the text height. */
    void setButtonSize (float width, float height) noexcept;
    float getButtonWidth() const noexcept { return buttonWidth; }
    float getButtonHeight() const noexcept { return buttonHeight; }

    float getCornerSize() const noexcept;

    /** Plain font of this look-and-feel's default sans-serif typeface,
        0.55 of the button height and at least 10 high. */
    juce::Font getGlyphFont();

    /** The button this look-and-feel drew last and listens to. */
    juce::Button* getAttachedButton() const noexcept { return attached.getComponent(); }

    const ButtonTypes type;

    /** Lit while the mouse is pressed on it, whatever the toggle state. */
    bool momentary = false;

    /** Without a theme the frame is white and the glyph black. */
    PhosphorTheme* theme = nullptr;

    int flashMs = 100;

    /** How far a text too wide for the button may be squeezed before it is
        cut with an ellipsis (1: never squeezed; 0: the framework's 0.7). */
    float minimumTextScale = 0.0f;

    /** The text is the user's (a preset name): drawn in the user-text font,
        which has glyphs for any script. */
    bool textIsUsers = false;

    static constexpr int flashTimerId = 3;

private:
    void attachTo (juce::Button& button);

    juce::Component::SafePointer<juce::Button> attached;
    float buttonWidth = 90.0f;
    float buttonHeight = 90.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonLAF)
};
} // namespace LAFs
