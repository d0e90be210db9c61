#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Preset files: where they live, the default preset every new instance
    starts from, loading a preset file, and the naming rules the preset
    browser shares.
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
    // Preset files

    /** Reads a preset file whole and gives it to the processor's
        setStateInformation. Missing, unreadable, empty or malformed files
        leave the processor untouched and return false with a message. */
    static bool loadPresetFile (const juce::File& file, juce::AudioProcessor& processor, juce::String& error);

    /** Reads a preset file whole, refusing what cannot be a preset (folders,
        devices and pipes, empty or oversized files). */
    static bool readPresetBytes (const juce::File& file, juce::MemoryBlock& data, juce::String& error);

    /** Writes the file next to its target and renames it into place, so a
        reader sees either the old or the whole new content. */
    static bool writeFileAtomically (const juce::File& target, const juce::MemoryBlock& data);

    /** A file with the preset extension whose name does not start with ".". */
    static bool isPresetFile (const juce::File& file);

    //==============================================================================
    // Names

    /** The legal form of a name typed by the user; may be empty. */
    static juce::String makeLegalName (const juce::String& name);

    /** A preset's name: its path relative to the presets folder, "/" between
        folders, without the preset extension ("Drums/Punchy"). */
    static juce::String presetNameFromFile (const juce::File& presetsFolder, const juce::File& file);

    /** The file a preset name (outside input: it comes from saved state)
        stands for, or juce::File() when the name is empty, absolute, climbs
        with "..", or resolves (through links) to a place outside the presets
        folder. The file need not exist. */
    static juce::File presetFileFromName (const juce::File& presetsFolder, const juce::String& presetName);

    /** True when `file` lies strictly below `folder` once every link on the
        way is followed (a dangling link counts where it points). */
    static bool isInsideFolder (const juce::File& folder, const juce::File& file);

    /** As isInsideFolder, counting the folder itself in (a place to move or
        copy into, say). */
    static bool isFolderOrInside (const juce::File& folder, const juce::File& file);

    /** The child `name` + `extension` of `parent` for a name the user typed,
        or juce::File() when the name is empty, "." or "..", holds a path
        separator, or the child would resolve to a place outside `root`.
        The child need not exist. */
    static juce::File childForUserName (const juce::File& root, const juce::File& parent,
                                        const juce::String& name, const juce::String& extension = {});

private:
    juce::Array<juce::File> findDefaultPresets() const;
    void createDefaultPreset();

    juce::File presetsFolder;
    juce::AudioProcessorValueTreeState* parameterState = nullptr;
    juce::UndoManager* undoManager = nullptr;
};
