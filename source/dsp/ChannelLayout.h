#pragma once

#include <vector>

namespace Varn
{
/** Group codes for CLIP BAL. */
enum ChannelGroup : int
{
    groupFront = 0,
    groupSurround = 1,
    groupHeight = 2,
    groupNone = 255
};

/** Which channels of a bus are clipped and measured, and which are LFE. */
struct ChannelLayout
{
    int numChannels = 0;
    int numProcessed = 0;
    std::vector<int> processedChannels; // ascending
    std::vector<int> lfeChannels;       // ascending

    static ChannelLayout fromDiscreteChannels (int numChannels, int unused = 0);
};

/** The roles of every channel of a bus, derived once at preparation.
    Channel types are the numeric values of juce::AudioChannelSet::ChannelType
    in channel order, so this stays free of the framework. */
struct ChannelAnalysis
{
    ChannelLayout layout;
    int firstLfeChannel = -1;
    bool hasLfe = false;
    bool isMultichannel = false;
    bool hasHeight = false;
    std::vector<int> channelGroups;      // per processed channel
    std::vector<double> loudnessWeights; // per processed channel

    /** channelTypes empty means a bus without a channel set: totalInputChannels
        discrete channels are used instead. */
    static ChannelAnalysis fromChannelTypes (const std::vector<int>& channelTypes, int totalInputChannels);
};

/** Delays the LFE channels by the oversampler's latency so they stay aligned
    with the clipped channels. */
class LfeAlignmentDelay
{
public:
    /** Allocates: one ring of max(1, delay) per LFE channel, one scratch row
        of max(1, maxBlockSize) per LFE channel. */
    void prepare (int numLfeChannels, int delay, int maxBlockSize);

    /** Before up-sampling: copies the block's LFE input aside. */
    void capture (const double* const* channels, int numChannels, int n, const std::vector<int>& lfeChannels) noexcept;

    /** After down-sampling: writes the delayed LFE signal back. Blocks longer
        than prepared are handled for their first maxBlockSize samples only;
        the caller splits longer blocks. */
    void restore (double* const* channels, int numChannels, int n, const std::vector<int>& lfeChannels) noexcept;

    std::vector<std::vector<double>> lines;
    std::vector<double> scratch;
    int delaySamples = 0;
    int writePos = 0;

private:
    int rowLength = 1;
};
} // namespace Varn
