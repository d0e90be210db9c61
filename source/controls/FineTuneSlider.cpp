#include "FineTuneSlider.h"

void FineTuneSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
    {
        // The swap modifier switches to velocity mode: Shift or Control for a
        // left drag, the right button itself for a right drag.
        const auto swapModifier = e.mods.isRightButtonDown() ? juce::ModifierKeys::rightButtonModifier
                                                             : juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier;
        setVelocityModeParameters (0.01, 0, 0.1, true, (juce::ModifierKeys::Flags) swapModifier);
    }

    juce::Slider::mouseDown (e);
}
