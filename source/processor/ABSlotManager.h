/*
 * Holds two copies of the whole parameter tree and swaps the live state between them; aActive
 * names the slot being edited, and each Stored flag turns true once its slot holds a copy.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Two comparison slots holding complete settings (the whole state tree). */
class ABSlotManager
{
public:
    explicit ABSlotManager (juce::AudioProcessorValueTreeState& state);

    void toggleActive();
    void copyActiveToInactive();
    bool isAActive() const noexcept { return aActive; }

    juce::AudioProcessorValueTreeState& parameterState;
    juce::ValueTree slotA;
    juce::ValueTree slotB;
    bool aActive = true;
    bool slotAStored = false;
    bool slotBStored = false;

private:
    void replaceLiveState (const juce::ValueTree& slot);
};
