#include "HostedPlugin.h"

#include <algorithm>

namespace HostTest
{
const char* const kParameterIds[5] = {
    "vx_k19_drive_s",
    "vx_k19_flavor_s",
    "vx_k19_trim_s",
    "vx_k19_bypass_btn",
    "vx_k19_match_btn",
};

namespace
{
// VST3 parameter IDs are derived from the string IDs; hosts save automation
// and projects under these numbers, so they must never change. Pinned rather
// than recomputed, so a change of the derivation shows up here.
struct Vst3Id
{
    const char* pluginId;
    const char* hostId;
};

constexpr Vst3Id kVst3Ids[] = {
    { "vx_k19_drive_s", "1148878997" },
    { "vx_k19_flavor_s", "1334875227" },
    { "vx_k19_trim_s", "1464949535" },
    { "vx_k19_bypass_btn", "708892046" },
    { "vx_k19_match_btn", "99821753" },
};

// The built bundles, unless the environment names others (the installed
// ones, for the test that loads what `cmake --install` put in place).
juce::File bundleOf (Format format)
{
    const auto vst3 = format == Format::vst3;
    const auto overridden = juce::SystemStats::getEnvironmentVariable (
        vst3 ? "K19VARN_VST3_BUNDLE_OVERRIDE" : "K19VARN_LV2_BUNDLE_OVERRIDE", {});
    if (overridden.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (overridden);
    return juce::File (vst3 ? K19VARN_VST3_BUNDLE : K19VARN_LV2_BUNDLE);
}
} // namespace

juce::String formatName (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (Format format, double sampleRate, int blockSize,
                                                       juce::String& error)
{
    const auto bundle = bundleOf (format);
    if (! bundle.isDirectory())
    {
        error = "no bundle at " + bundle.getFullPathName();
        return {};
    }

    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> found;

    if (format == Format::vst3)
    {
        auto* vst3 = new juce::VST3PluginFormat();
        formats.addFormat (vst3);
        vst3->findAllTypesForFile (found, bundle.getFullPathName());
    }
    else
    {
        auto* lv2 = new juce::LV2PluginFormat();
        formats.addFormat (lv2);
        // Loads the bundles of the folder into the format's world; the plug-in
        // itself is then found by its URI, as LV2 hosts address it.
        lv2->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
        lv2->findAllTypesForFile (found, K19VARN_LV2_URI);
    }

    if (found.size() != 1)
    {
        error = juce::String (found.size()) + " plug-ins found in " + bundle.getFullPathName();
        return {};
    }

    auto instance = formats.createPluginInstance (*found[0], sampleRate, blockSize, error);
    if (instance == nullptr && error.isEmpty())
        error = "the host could not create an instance";
    return instance;
}

juce::String hostParameterId (Format format, const juce::String& pluginId)
{
    // The LV2 bypass is the host's own switch, the port LV2 designates for
    // it; the other parameters are control ports named by their IDs.
    if (format == Format::lv2)
        return "sym:" + (pluginId == "vx_k19_bypass_btn" ? juce::String ("enabled") : pluginId);

    for (const auto& id : kVst3Ids)
        if (pluginId == id.pluginId)
            return id.hostId;
    return {};
}

juce::HostedAudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, Format format,
                                                    const juce::String& pluginId)
{
    const auto wanted = hostParameterId (format, pluginId);
    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == wanted)
                return hosted;
    return nullptr;
}

void setFromText (juce::HostedAudioProcessorParameter& parameter, const juce::String& text)
{
    // A list of named items also takes an item's number, as hosts that show
    // the list do.
    const auto items = parameter.getAllValueStrings();
    const auto named = std::none_of (items.begin(), items.end(), [] (const juce::String& item) { return item.containsAnyOf ("0123456789"); });
    if (items.size() > 1 && named && text.isNotEmpty() && text.containsOnly ("0123456789"))
    {
        parameter.setValueNotifyingHost (juce::jlimit (0, items.size() - 1, text.getIntValue()) / (float) (items.size() - 1));
        return;
    }
    parameter.setValueNotifyingHost (parameter.getValueForText (text));
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace HostTest
