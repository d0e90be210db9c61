#pragma once

#include "processor/BusLayouts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

class PluginProcessor;

/** What LV2 hosts see of the plug-in: one plug-in per bus layout, and the
    ports of each, derived from the processor's parameters and the layout
    table. The bundle's description and the running plug-in both read it, so
    port indices cannot drift apart. */
namespace Varn::Lv2
{
/** The URI of the stereo plug-in; the state's keys and the UI hang off it. */
juce::String baseUri();
juce::String uiUri();

juce::String pluginUri (const BusLayout& layout);
juce::String pluginName (const BusLayout& layout);

/** The layout of a plug-in URI, or nullptr. */
const BusLayout* findLayoutOfUri (const char* uri);

/** The reading output ports: what the readout panel shows, for a host's
    generic view and meters. */
struct Reading
{
    enum class Unit
    {
        decibel,
        percent,
        lufs,
        loudnessUnit
    };

    const char* symbol;
    const char* name;
    Unit unit;
    float minimum, maximum;
    float (*read) (const PluginProcessor&);
};

const std::vector<Reading>& readings();

enum class PortKind
{
    audioInput,
    audioOutput,
    parameter, // a processor parameter, same value
    enabled,   // the host's bypass switch: 1 - BYPASS
    latency,
    reading,
    time // transport position, for the meters' activity
};

struct Port
{
    PortKind kind = PortKind::audioInput;
    uint32_t index = 0;
    juce::String symbol, name;

    int channel = -1; // audio: the processor's channel index
    juce::AudioChannelSet::ChannelType channelType = juce::AudioChannelSet::unknown;
    int parameter = -1; // parameter and enabled: index in the processor's parameter list
    int reading = -1;   // reading: index in readings()

    bool isControlInput() const noexcept { return kind == PortKind::parameter || kind == PortKind::enabled; }
};

/** Every port of the plug-in of a layout, in index order: audio inputs and
    outputs in the order files carry the channels, then the parameters in
    the processor's order, the latency, the readings and the time port. */
std::vector<Port> describePorts (const BusLayout& layout, juce::AudioProcessor& processor);

/** A control input's value for the parameter's current value, and back. */
float portValueOf (const Port& port, const juce::AudioProcessorParameter& parameter);
float normalisedValueOf (const Port& port, const juce::AudioProcessorParameter& parameter, float portValue);

/** The value the bundle declares as a control input's default. */
float declaredDefaultOf (const Port& port, const juce::AudioProcessorParameter& parameter);

/** Writes manifest.ttl, dsp.ttl and ui.ttl of the bundle into folder. */
juce::Result writeBundleDescription (const juce::File& folder, juce::AudioProcessor& processor,
                                     const juce::String& binaryName, const juce::String& version);
} // namespace Varn::Lv2
