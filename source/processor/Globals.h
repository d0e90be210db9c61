#pragma once

#include <juce_core/juce_core.h>

/** Parameter IDs. */
extern const juce::String pDriveSldr;
extern const juce::String pFlavorSldr;
extern const juce::String pTrimSldr;
extern const juce::String pBypassBtn;
extern const juce::String pMatchBtn;

/** Product names and the keys of the saved state. */
namespace Globals
{
extern const juce::String ProjectName;
extern const juce::String PresetExtention;
extern const juce::String PluginNameInPresetFile;
extern const juce::String PluginFolderName;
extern const juce::String MakerFolderName;
extern const juce::String pJUCETree;
extern const juce::String pEXTRATree;
extern const juce::String pVersion;
extern const juce::String pWindowHeight;
extern const juce::String pWindowWidth;
extern const juce::String pPresetName;
extern const juce::String pRedDotState;
extern const juce::String pIntensityS;
} // namespace Globals
