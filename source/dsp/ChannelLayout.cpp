/*
 * Turns a bus's channel types into a processing layout. It lists which channel indices carry LFE
 * and are left out of processing, and gives each processed channel a group and a loudness weight.
 * With no types, or with only LFE channels, every channel is processed as a discrete channel.
 * LfeAlignmentDelay lets LFE bypass processing: capture copies it out before the block, and
 * restore writes it back delayed. prepare comes first, and each block calls capture then restore
 * with the same n and the same LFE list.
 */
#include "ChannelLayout.h"

#include <algorithm>
#include <cstdint>

namespace Varn
{
namespace
{
// Numeric values of juce::AudioChannelSet::ChannelType used for the roles.
constexpr int typeLfe = 4;
constexpr int typeLfe2 = 19;

bool isLfeType (int type) noexcept
{
    return type == typeLfe || type == typeLfe2;
}

bool isHeightType (int type) noexcept
{
    return (type >= 12 && type <= 18) || type == 28 || type == 29;
}

struct Role
{
    int group;
    double weight;
};

Role roleOf (int type) noexcept
{
    switch (type)
    {
        case 1:
        case 2:
        case 3:
        case 7:
        case 8:
            return { groupFront, 1.0 };

        case 5:
        case 6:
        case 9:
        case 10:
        case 11:
        case 20:
        case 21:
        case 22:
        case 23:
            return { groupSurround, 1.41 };

        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 28:
        case 29:
            return { groupHeight, 1.0 };

        default: // untyped, ambisonic, discrete and anything newer
            return { groupNone, 1.0 };
    }
}
} // namespace

// The second argument is ignored. A negative count gives an empty layout.
ChannelLayout ChannelLayout::fromDiscreteChannels (int numChannels, int)
{
    ChannelLayout layout;
    layout.numChannels = std::max (0, numChannels);
    layout.numProcessed = layout.numChannels;
    layout.processedChannels.reserve ((size_t) layout.numChannels);
    for (int i = 0; i < layout.numChannels; ++i)
        layout.processedChannels.push_back (i);
    return layout;
}

ChannelAnalysis ChannelAnalysis::fromChannelTypes (const std::vector<int>& channelTypes, int totalInputChannels)
{
    ChannelAnalysis result;
    auto& layout = result.layout;

    // Indices keep bus order: with four channels whose third is LFE, processedChannels is {0, 1,
    // 3} and lfeChannels is {2}.
    if (! channelTypes.empty())
    {
        layout.numChannels = (int) channelTypes.size();
        for (int i = 0; i < layout.numChannels; ++i)
        {
            if (isLfeType (channelTypes[(size_t) i]))
                layout.lfeChannels.push_back (i);
            else
                layout.processedChannels.push_back (i);
        }
        layout.numProcessed = (int) layout.processedChannels.size();
    }
    else
    {
        layout = ChannelLayout::fromDiscreteChannels (totalInputChannels);
    }

    // A bus of nothing but LFE is clipped like any other.
    if (layout.numProcessed < 1)
        layout = ChannelLayout::fromDiscreteChannels (layout.numChannels);

    // The fallback rebuilds the layout with an empty LFE list, so an all-LFE bus reports no LFE
    // and a firstLfeChannel of -1.
    result.hasLfe = ! layout.lfeChannels.empty();
    // These flags come from the types alone: with no types they are false whatever
    // totalInputChannels is.
    result.isMultichannel = channelTypes.size() > 4;
    result.hasHeight = std::any_of (channelTypes.begin(), channelTypes.end(), isHeightType);
    result.firstLfeChannel = result.hasLfe ? layout.lfeChannels.front() : -1;

    for (auto type : channelTypes)
    {
        if (isLfeType (type))
            continue;

        const auto role = roleOf (type);
        result.channelGroups.push_back (role.group);
        result.loudnessWeights.push_back (role.weight);
    }

    // Pads with front groups when there are no types, or after the all-LFE fallback: a bus of one
    // LFE channel gets one front entry.
    while ((int) result.channelGroups.size() < layout.numProcessed)
    {
        result.channelGroups.push_back (groupFront);
        result.loudnessWeights.push_back (1.0);
    }

    return result;
}

//==============================================================================
void LfeAlignmentDelay::prepare (int numLfeChannels, int delay, int maxBlockSize)
{
    const auto numLines = (size_t) std::max (0, numLfeChannels);
    delaySamples = std::max (0, delay);
    writePos = 0;
    rowLength = std::max (1, maxBlockSize);
    // Every line holds at least one sample even at zero delay. All lines share writePos, and
    // scratch holds one row per LFE channel.
    lines.assign (numLines, std::vector<double> ((size_t) std::max (1, delaySamples), 0.0));
    scratch.assign (numLines * (size_t) rowLength, 0.0);
}

void LfeAlignmentDelay::capture (const double* const* channels, int numChannels, int n, const std::vector<int>& lfeChannels) noexcept
{
    if (channels == nullptr || n < 1)
        return;

    // Rows follow the position in lfeChannels, not the channel number. An absent channel leaves
    // its row untouched, and restore skips it as well.
    n = std::min (n, rowLength);
    const size_t rows = std::min (lfeChannels.size(), lines.size());
    for (size_t r = 0; r < rows; ++r)
    {
        const int ch = lfeChannels[r];
        if (ch < 0 || ch >= numChannels || channels[ch] == nullptr)
            continue;

        std::copy_n (channels[ch], n, scratch.begin() + (std::ptrdiff_t) (r * (size_t) rowLength));
    }
}

void LfeAlignmentDelay::restore (double* const* channels, int numChannels, int n, const std::vector<int>& lfeChannels) noexcept
{
    if (channels == nullptr || n < 1)
        return;

    n = std::min (n, rowLength);
    const size_t rows = std::min (lfeChannels.size(), lines.size());
    int endPos = writePos;

    for (size_t r = 0; r < rows; ++r)
    {
        const int ch = lfeChannels[r];
        if (ch < 0 || ch >= numChannels || channels[ch] == nullptr)
            continue;

        double* out = channels[ch];
        const double* captured = scratch.data() + r * (size_t) rowLength;

        // With no delay the captured input simply overwrites whatever processing did to the
        // channel.
        if (delaySamples <= 0)
        {
            std::copy_n (captured, n, out);
            continue;
        }

        double* line = lines[r].data();
        int pos = writePos;
        // Read before write: with delay 3, writePos 2 and n 4, pos runs 2, 0, 1, 2, so out[3] is
        // captured[0] and writePos ends at 0.
        for (int t = 0; t < n; ++t)
        {
            out[t] = line[pos];
            line[pos] = captured[t];
            if (++pos >= delaySamples)
                pos = 0;
        }
        endPos = pos;
    }

    // Every line moves on by n, also when its channel was absent this block.
    if (delaySamples > 0)
        endPos = (int) (((int64_t) writePos + n) % delaySamples);
    writePos = endPos;
}
} // namespace Varn
