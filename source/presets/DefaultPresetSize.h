#pragma once

#include <juce_core/juce_core.h>

/** "Set Default Size" on disk: the window size every new instance opens at
    is written into the default preset. Only real files inside the presets
    folder are touched: links are neither followed nor written through. */
namespace DefaultPresetSize
{
/** Deletes hidden preset files (".name.K19Preset") in the folder tree;
    returns how many were deleted. */
int deleteHiddenPresets (const juce::File& presetsFolder);

/** Every default preset ("Default" + extension in any case) in the folder
    tree, in the order the folder is walked. */
juce::Array<juce::File> findDefaultPresets (const juce::File& presetsFolder);

/** Rewrites every default preset with the window size, from the content of
    the last one found; returns false (writing nothing) when there is none
    or it is not a readable preset of this plug-in. Each file is replaced
    through a temporary file. */
bool writeWindowSize (const juce::File& presetsFolder, int width, int height);
} // namespace DefaultPresetSize
