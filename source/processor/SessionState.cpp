#include "processor/PluginProcessor.h"

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameterState.copyState();
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        parameterState.replaceState (juce::ValueTree::fromXml (*xml));
}

void PluginProcessor::setEXTRAState (juce::var, juce::String, juce::String)
{
}

juce::var PluginProcessor::getEXTRAState (juce::String, juce::String)
{
    return "-1";
}

bool PluginProcessor::valueTreeHasExtra (juce::String, juce::String)
{
    return false;
}
