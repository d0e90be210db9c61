#pragma once

#include "GestureAttachment.h"

#include "look/PhosphorGlow.h"
#include "look/PhosphorTheme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** The small TRIM knob of the readout panel: 0..30 dB of attenuation after
    the clipper, dragged, wheeled or double-clicked back to 0. */
class TrimKnob : public juce::Component,
                 private PhosphorTheme::Listener
{
public:
    /** With an undo manager (the parameter state's), every gesture starts
        a new undoable transaction. */
    TrimKnob (PhosphorTheme& theme, juce::RangedAudioParameter& trimParameter,
              juce::UndoManager* undoManager = nullptr);
    ~TrimKnob() override;

    /** Called with the new TRIM (dB) after every parameter change. */
    std::function<void (float)> onValueChange;
    std::function<void (const juce::String&)> onHoverText;

    static constexpr const char* hoverText = "TRIM -- attenuate output after the clipper  moves with Shift drag on DRIVE";

    float getTrimDb() const;

    /** Sets TRIM as one complete gesture (one undoable step). */
    void setTrimAsGesture (float db);

    /** The attenuation a typed text asks for: its leading number without its
        sign ("-6" and "6 dB" both mean 6 dB), a decimal comma read as a
        point, limited to the range; nothing when the text holds no number. */
    static std::optional<float> parseTypedDb (const juce::String& typed);

    /** TRIM for a drag by (dx, dy) pixels from a start value: right or up
        lowers the attenuation, 0.3 dB per pixel, a tenth of that when fine. */
    static float dragValue (float startDb, int dx, int dy, bool fine) noexcept;

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void themeChanged() override;
    void sendHover (const juce::String& text);

    PhosphorTheme& theme;
    juce::RangedAudioParameter& parameter;
    GestureAttachment attachment;

    // The pointer's halos, kept while TRIM and the colour stay the same.
    PhosphorGlow::Cache pointerGlow;

    float dragStartValue = 0.0f;
    int dragStartX = 0, dragStartY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrimKnob)
};
