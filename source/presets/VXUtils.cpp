#include "presets/VXUtils.h"
#include "processor/PluginProcessor.h"

juce::File VXUtils::getDefaultPresetsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".local/share/Corvane/K19 Varn/Presets");
}

bool VXUtils::loadDefaultPreset (PluginProcessor&)
{
    return false;
}
