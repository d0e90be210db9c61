#pragma once

#include <juce_core/juce_core.h>

// Inline, so that any static object defined after this include is constructed
// after these strings, whatever the link order.

/** Parameter IDs. */
inline const juce::String pDriveSldr { "vx_k19_drive_s" };
inline const juce::String pFlavorSldr { "vx_k19_flavor_s" };
inline const juce::String pTrimSldr { "vx_k19_trim_s" };
inline const juce::String pBypassBtn { "vx_k19_bypass_btn" };
inline const juce::String pMatchBtn { "vx_k19_match_btn" };

/** Product names and the keys of the saved state. */
namespace Globals
{
inline const juce::String ProjectName { "K19 Varn" };
inline const juce::String PresetExtention { ".K19Preset" };
inline const juce::String PluginNameInPresetFile { "K19Varn" };
inline const juce::String PluginFolderName { "K19 Varn" };
inline const juce::String MakerFolderName { "Corvane" };
inline const juce::String pJUCETree { "PARAM" };
inline const juce::String pEXTRATree { "EXTRA" };
inline const juce::String pVersion { "vx_k19_version" };
inline const juce::String pWindowHeight { "vx_k19_wheight" };
inline const juce::String pWindowWidth { "vx_k19_wwidth" };
inline const juce::String pPresetName { "vx_k19_presetname" };
inline const juce::String pRedDotState { "vx_k19_reddotstate" };
inline const juce::String pIntensityS { "vx_k19_intensity_s" };

/** The maker's web site: the address the about window shows, the page its
    link opens and the quick guide the menu opens. */
inline const juce::String MakerWebAddress { "corvane.audio" };
inline const juce::String MakerHomePage { "https://corvane.audio/" };
inline const juce::String QuickGuidePage { "https://corvane.audio/k19_varn_quick_guide/" };
} // namespace Globals
