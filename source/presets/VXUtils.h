#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Where preset files live, the default preset every new instance starts
    from, and loading one preset file. The file work itself is the preset
    library's (PresetLibrary).
*/
class VXUtils
{
public:
    //==============================================================================
    // Locations

    /** The folder shared by every instance: the common documents folder on
        macOS and Windows, the XDG data home on Linux. */
    static juce::File getSharedDocumentsFolder();

    /** <shared documents>/Corvane/K19 Varn/Presets */
    static juce::File getDefaultPresetsFolder();

    void setPresetsFolder (const juce::File& folder) { presetsFolder = folder; }
    const juce::File& getPresetsFolder() const noexcept { return presetsFolder; }

    void setState (juce::AudioProcessorValueTreeState* state, juce::UndoManager* undo)
    {
        parameterState = state;
        undoManager = undo;
    }

    //==============================================================================
    // The default preset

    /** "Default.K19Preset" */
    static juce::String getDefaultPresetFileName();

    /** Creates the default preset in the presets folder when no file of that
        name (in any case) is there, then loads it into the processor.
        Failing to create or write it is not reported. Returns true when a
        default preset was loaded. */
    bool loadDefaultPreset (juce::AudioProcessor& processor);

    //==============================================================================
    /** Reads a preset file whole and gives it to the processor's
        setStateInformation. Missing, unreadable, empty or malformed files
        leave the processor untouched and return false with a message. */
    static bool loadPresetFile (const juce::File& file, juce::AudioProcessor& processor, juce::String& error);

private:
    void createDefaultPreset();

    juce::File presetsFolder;
    juce::AudioProcessorValueTreeState* parameterState = nullptr;
    juce::UndoManager* undoManager = nullptr;
};
