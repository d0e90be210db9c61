#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class PluginProcessor;

/** Preset file utility shared by the processor and the preset browser. */
class VXUtils
{
public:
    /** The folder the presets live in: <shared documents>/Corvane/K19 Varn/Presets. */
    static juce::File getDefaultPresetsFolder();

    void setPresetsFolder (const juce::File& folder) { presetsFolder = folder; }
    const juce::File& getPresetsFolder() const noexcept { return presetsFolder; }

    void setState (juce::AudioProcessorValueTreeState* state, juce::UndoManager* undo)
    {
        parameterState = state;
        undoManager = undo;
    }

    /** Creates "Default.K19Preset" when missing and loads it into the processor. */
    bool loadDefaultPreset (PluginProcessor& processor);

private:
    juce::File presetsFolder;
    juce::AudioProcessorValueTreeState* parameterState = nullptr;
    juce::UndoManager* undoManager = nullptr;
};
