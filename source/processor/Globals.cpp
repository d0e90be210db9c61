/*
 * Defines the parameter IDs and the product names and keys of the saved state. Saved sessions find
 * each parameter's child by its id, so renaming an ID leaves an older session's value unread and
 * the parameter restored to its default.
 */
#include "processor/Globals.h"

const juce::String pDriveSldr  { "vx_k19_drive_s" };
const juce::String pFlavorSldr { "vx_k19_flavor_s" };
const juce::String pTrimSldr   { "vx_k19_trim_s" };
const juce::String pBypassBtn  { "vx_k19_bypass_btn" };
const juce::String pMatchBtn   { "vx_k19_match_btn" };

namespace Globals
{
const juce::String ProjectName            { "K19 Varn" };
const juce::String PresetExtention        { ".K19Preset" };
const juce::String PluginNameInPresetFile { "K19Varn" };
const juce::String PluginFolderName       { "K19 Varn" };
const juce::String MakerFolderName        { "Corvane" };
// The child type of each parameter in the saved tree; SessionState.cpp sanitises only children of
// this type.
const juce::String pJUCETree              { "PARAM" };
const juce::String pEXTRATree             { "EXTRA" };
const juce::String pVersion               { "vx_k19_version" };
const juce::String pWindowHeight          { "vx_k19_wheight" };
const juce::String pWindowWidth           { "vx_k19_wwidth" };
const juce::String pPresetName            { "vx_k19_presetname" };
// timerCallback stores 1 under this key in the EXTRA tree.
const juce::String pRedDotState           { "vx_k19_reddotstate" };
const juce::String pIntensityS            { "vx_k19_intensity_s" };
} // namespace Globals
