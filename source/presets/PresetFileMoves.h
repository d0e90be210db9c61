#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Moving and copying presets and preset folders inside the presets folder.
    No operation overwrites anything that exists, and none writes outside
    the presets folder, also when a folder inside it is a link to elsewhere. */
namespace PresetFileMoves
{
enum class Result
{
    done,
    destinationExists,
    outsidePresetsFolder,
    failed
};

/** Moves (or copies, with its whole content) a folder into targetFolder
    under its own name. A copy into the folder's own subtree copies what the
    folder held before the copy started. A copy creates a missing
    targetFolder; a move needs it to exist. */
Result transferFolder (const juce::File& folder, const juce::File& targetFolder,
                       const juce::File& presetsFolder, bool copy);

/** Moves or copies one file into targetFolder under its own name. */
Result transferFile (const juce::File& file, const juce::File& targetFolder,
                     const juce::File& presetsFolder, bool copy);

/** Shows a warning box with one button. Tests replace `messageSink` to read
    what the user would see. */
void showMessage (const juce::String& title, const juce::String& text);

using MessageSink = std::function<void (const juce::String& title, const juce::String& text)>;

/** Null shows the framework's asynchronous alert window. */
MessageSink& messageSink();
} // namespace PresetFileMoves
