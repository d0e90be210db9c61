#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** A parameter attachment that remembers whether a drag gesture is open, so
    that a control destroyed in the middle of a drag (the host closing the
    editor) still ends it: a host left with a begun gesture keeps the
    parameter in touch and ignores its automation. */
class GestureAttachment
{
public:
    GestureAttachment (juce::RangedAudioParameter& parameter, std::function<void (float)> onValueChange,
                       juce::UndoManager* undoManager)
        : attachment (parameter, std::move (onValueChange), undoManager)
    {
    }

    ~GestureAttachment() { endGesture(); }

    void sendInitialUpdate() { attachment.sendInitialUpdate(); }

    void beginGesture()
    {
        if (gestureOpen)
            return;

        gestureOpen = true;
        attachment.beginGesture();
    }

    void setValueAsPartOfGesture (float newValue) { attachment.setValueAsPartOfGesture (newValue); }

    void endGesture()
    {
        if (! gestureOpen)
            return;

        gestureOpen = false;
        attachment.endGesture();
    }

    void setValueAsCompleteGesture (float newValue) { attachment.setValueAsCompleteGesture (newValue); }

    bool isGestureOpen() const noexcept { return gestureOpen; }

private:
    juce::ParameterAttachment attachment;
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE (GestureAttachment)
};
