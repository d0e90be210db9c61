#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace Varn
{
/** One bus layout the processor accepts, with every name it goes by. */
struct BusLayout
{
    const char* name;  // the renderer's --layout name
    const char* label; // what the editor shows
    juce::AudioChannelSet (*channels)();

    /** How a WAV file of this layout labels its channels: the standard
        speaker mask where WAV has a bit for every speaker, otherwise
        discrete (no mask, the channels in the same order). */
    juce::AudioChannelSet (*wavChannels)();

    /** Also accepts any other set of this size that has an LFE, as hosts
        name 16-channel immersive buses in different ways. */
    bool anySetWithLfe;

    /** The channels in the order files carry them (the WAV order where a
        mask exists: back pair before side pair, heights last; otherwise
        the conventional listing), as channel types of `channels`. */
    std::vector<juce::AudioChannelSet::ChannelType> fileOrder;

    bool accepts (const juce::AudioChannelSet& set) const;

    /** For each channel of a file, the index the processor's buffer gives
        the same speaker: the processor orders a set by channel type. */
    std::vector<int> processorIndicesOfFileChannels() const;
};

/** Every accepted layout, one entry each; channel counts are unique. */
const std::vector<BusLayout>& busLayouts();

/** The entry that accepts set, or nullptr. */
const BusLayout* findBusLayout (const juce::AudioChannelSet& set);

/** The entry of a renderer name (any case), or nullptr. */
const BusLayout* findBusLayoutNamed (const juce::String& name);

/** The entry for a file of numChannels channels, or nullptr. */
const BusLayout* findBusLayoutForChannelCount (int numChannels);
} // namespace Varn
