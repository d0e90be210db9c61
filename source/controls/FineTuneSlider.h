#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A slider whose drags turn very slow with Shift or Control held, or with
    the right button: the framework's velocity mode with a tiny sensitivity. */
class FineTuneSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    void mouseDown (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FineTuneSlider)
};
