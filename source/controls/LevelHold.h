#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Keeps the output level while a Shift-drag changes DRIVE: TRIM follows
    the DRIVE change decibel for decibel, within its own range. The editor
    wires it to the dial's Shift-drag callbacks. */
struct LevelHold
{
    LevelHold (juce::RangedAudioParameter& trimParameter, juce::UndoManager* undoManager = nullptr);

    /** Remembers TRIM and begins its gesture (one undo transaction). */
    void start();

    /** TRIM = the remembered value + deltaDb, limited to its range. */
    void step (float deltaDb);

    void end();

    bool isActive() const noexcept { return active; }

private:
    juce::RangedAudioParameter& trim;
    juce::UndoManager* undoManager;
    float startDb = 0.0f;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (LevelHold)
};
