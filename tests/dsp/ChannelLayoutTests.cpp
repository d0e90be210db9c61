/*
 * Checks how channel analysis turns a list of juce::AudioChannelSet channel types into processed
 * channels, LFE channels, loudness groups, loudness weights and three layout flags. It also checks
 * how LfeAlignmentDelay delays LFE channels across the processing of a block. The table test runs
 * ChannelAnalysis::fromChannelTypes on each layout and compares every field. The delay tests drive
 * capture and restore block by block through runDelay and compare each LFE output with its input
 * shifted by three samples. Other channels must pass untouched, and capture and restore must not
 * allocate.
 */
#include "TestSignals.h"
#include "dsp/ChannelLayout.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using Varn::ChannelAnalysis;
using Varn::LfeAlignmentDelay;

namespace
{
// Channel types as juce::AudioChannelSet lists them (ascending type value).
constexpr int L = 1, R = 2, C = 3, LFE = 4, Ls = 5, Rs = 6, Lss = 10, Rss = 11, Tfl = 13, Tfr = 15, Trl = 16,
              Trr = 18, LFE2 = 19, Lsr = 20, Rsr = 21, Wl = 22, Wr = 23, Tsl = 28, Tsr = 29;
// Short aliases for the group constants, so each table row fits on one line.
constexpr int F = Varn::groupFront, S = Varn::groupSurround, H = Varn::groupHeight, N = Varn::groupNone;
// The loudness weight expected for surround channels; front and height channels weigh 1.
constexpr double sw = 1.41;
} // namespace

// One table row holds the given types, the input count used when no types are given, the expected
// processed and LFE indices, a group and a weight for each processed channel, and three flags.
struct LayoutCase
{
    std::string name;
    std::vector<int> types;
    int totalInputs;
    std::vector<int> processed;
    std::vector<int> lfe;
    std::vector<int> groups;
    std::vector<double> weights;
    bool hasLfe, isMultichannel, hasHeight;
};

// Makes gtest print the case name instead of the struct's bytes.
void PrintTo (const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChannelAnalysisTable : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (ChannelAnalysisTable, AssignsRolesGroupsAndWeights)
{
    const auto& c = GetParam();
    const auto a = ChannelAnalysis::fromChannelTypes (c.types, c.totalInputs);

    // With no channel types, the channel count comes from totalInputs; otherwise the number of
    // types sets it.
    const int numChannels = c.types.empty() ? c.totalInputs : (int) c.types.size();
    EXPECT_EQ (a.layout.numChannels, numChannels);
    EXPECT_EQ (a.layout.processedChannels, c.processed);
    EXPECT_EQ (a.layout.numProcessed, (int) c.processed.size());
    EXPECT_EQ (a.layout.lfeChannels, c.lfe);
    EXPECT_EQ (a.channelGroups, c.groups);
    EXPECT_EQ (a.loudnessWeights, c.weights);
    EXPECT_EQ (a.hasLfe, c.hasLfe);
    EXPECT_EQ (a.isMultichannel, c.isMultichannel);
    EXPECT_EQ (a.hasHeight, c.hasHeight);
    // firstLfeChannel must be the first LFE index, or -1 when there is none.
    EXPECT_EQ (a.firstLfeChannel, c.lfe.empty() ? -1 : c.lfe.front());
}

// In these rows LFE indices leave the processed list, and groups and weights are listed per
// processed channel only. A lone LFE stays a processed front channel with no LFE role, and both
// LFE and LFE2 count as LFE. Ambisonic types get no group and are not multichannel, while discrete
// typed channels get no group but are multichannel. With no channel set, every input is front.
INSTANTIATE_TEST_SUITE_P (
    Layouts,
    ChannelAnalysisTable,
    ::testing::Values (
        LayoutCase { "Mono", { C }, 1, { 0 }, {}, { F }, { 1.0 }, false, false, false },
        LayoutCase { "Stereo", { L, R }, 2, { 0, 1 }, {}, { F, F }, { 1.0, 1.0 }, false, false, false },
        LayoutCase { "Surround5_1", { L, R, C, LFE, Ls, Rs }, 6, { 0, 1, 2, 4, 5 }, { 3 }, { F, F, F, S, S }, { 1, 1, 1, sw, sw }, true, true, false },
        LayoutCase { "Surround7_1_4",
                     { L, R, C, LFE, Lss, Rss, Tfl, Tfr, Trl, Trr, Lsr, Rsr },
                     12,
                     { 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11 },
                     { 3 },
                     { F, F, F, S, S, H, H, H, H, S, S },
                     { 1, 1, 1, sw, sw, 1, 1, 1, 1, sw, sw },
                     true,
                     true,
                     true },
        LayoutCase { "Surround9_1_6",
                     { L, R, C, LFE, Lss, Rss, Tfl, Tfr, Trl, Trr, Lsr, Rsr, Wl, Wr, Tsl, Tsr },
                     16,
                     { 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 },
                     { 3 },
                     { F, F, F, S, S, H, H, H, H, S, S, S, S, H, H },
                     { 1, 1, 1, sw, sw, 1, 1, 1, 1, sw, sw, sw, sw, 1, 1 },
                     true,
                     true,
                     true },
        LayoutCase { "AmbisonicFirstOrder", { 24, 25, 26, 27 }, 4, { 0, 1, 2, 3 }, {}, { N, N, N, N }, { 1, 1, 1, 1 }, false, false, false },
        LayoutCase { "DiscreteTyped", { 128, 129, 130, 131, 132 }, 5, { 0, 1, 2, 3, 4 }, {}, { N, N, N, N, N }, { 1, 1, 1, 1, 1 }, false, true, false },
        LayoutCase { "NoChannelSet", {}, 3, { 0, 1, 2 }, {}, { F, F, F }, { 1, 1, 1 }, false, false, false },
        LayoutCase { "NoChannelsAtAll", {}, 0, {}, {}, {}, {}, false, false, false },
        LayoutCase { "OnlyAnLfe", { LFE }, 1, { 0 }, {}, { F }, { 1.0 }, false, false, false },
        LayoutCase { "TwoLfes", { L, R, C, LFE, Ls, Rs, LFE2 }, 7, { 0, 1, 2, 4, 5 }, { 3, 6 }, { F, F, F, S, S }, { 1, 1, 1, sw, sw }, true, true, false }),
    [] (const auto& caseInfo) { return caseInfo.param.name; });

TEST (ChannelLayout, DiscreteChannelsAreAllProcessed)
{
    const auto layout = Varn::ChannelLayout::fromDiscreteChannels (4);
    EXPECT_EQ (layout.numChannels, 4);
    EXPECT_EQ (layout.numProcessed, 4);
    EXPECT_EQ (layout.processedChannels, (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_TRUE (layout.lfeChannels.empty());

    // A negative count gives an empty layout rather than failing.
    const auto none = Varn::ChannelLayout::fromDiscreteChannels (-2);
    EXPECT_EQ (none.numChannels, 0);
    EXPECT_TRUE (none.processedChannels.empty());
}

//==============================================================================
namespace
{
// Drives the delay like the block procedure does: capture, (the clipper
// would overwrite the channel here), restore.
std::vector<std::vector<double>> runDelay (LfeAlignmentDelay& delay, std::vector<std::vector<double>> buffer,
                                           const std::vector<int>& lfeChannels, const std::vector<int>& blocks)
{
    // Block lengths cycle through the list; the last block is cut to what remains.
    const int length = (int) buffer[0].size();
    for (size_t b = 0, pos = 0; (int) pos < length; ++b)
    {
        const int n = std::min (blocks[b % blocks.size()], length - (int) pos);
        // The pointers start at the block's position, so the delay sees only the current block.
        std::vector<double*> ptrs;
        for (auto& ch : buffer)
            ptrs.push_back (ch.data() + pos);

        delay.capture (ptrs.data(), (int) ptrs.size(), n, lfeChannels);
        // Writes 123 over each LFE channel between capture and restore, so a correct result can
        // only come from restore writing back the captured, delayed samples. Indices past the
        // buffer are skipped in this fill.
        for (int ch : lfeChannels)
            if (ch < (int) ptrs.size())
                std::fill_n (ptrs[(size_t) ch], n, 123.0);
        delay.restore (ptrs.data(), (int) ptrs.size(), n, lfeChannels);
        pos += (size_t) n;
    }
    return buffer;
}

// Shifts the input later by `by` samples, filling the first `by` samples with zeros.
std::vector<double> delayed (const std::vector<double>& in, int by)
{
    std::vector<double> out (in.size(), 0.0);
    for (size_t i = (size_t) by; i < in.size(); ++i)
        out[i] = in[i - (size_t) by];
    return out;
}

} // namespace

class LfeDelayBlocks : public ::testing::TestWithParam<int>
{
};

TEST_P (LfeDelayBlocks, ImpulseAndNoiseComeOutExactlyThreeSamplesLater)
{
    const int blockSize = GetParam();
    LfeAlignmentDelay delay;
    // One line, a delay of 3 samples and blocks of up to 16, which covers every block size the
    // Range below produces.
    delay.prepare (1, 3, 16);

    std::vector<double> lfe = Varn::Testing::makeNoise (200, 31);
    // An impulse at sample 0 must first appear at sample 3.
    lfe[0] = 1.0;
    const auto out = runDelay (delay, { std::vector<double> (200, 0.25), lfe }, { 1 }, { blockSize });

    EXPECT_EQ (out[1], delayed (lfe, 3));
    EXPECT_EQ (out[0], std::vector<double> (200, 0.25)); // other channels are not touched
}

// Block sizes 1 to 16; the upper end of Range is excluded.
INSTANTIATE_TEST_SUITE_P (Lengths, LfeDelayBlocks, ::testing::Range (1, 17));

TEST (LfeDelay, MixedBlockLengthsAndSeveralLinesStayAligned)
{
    LfeAlignmentDelay delay;
    delay.prepare (2, 3, 16);

    const auto a = Varn::Testing::makeNoise (300, 32), b = Varn::Testing::makeNoise (300, 33);
    // Mixed block lengths, up to the prepared 16, run over two LFE lines beside an untouched
    // channel 0.
    const auto out = runDelay (delay, { std::vector<double> (300, 0.0), a, b }, { 1, 2 }, { 1, 2, 16, 5, 3, 1, 7 });
    EXPECT_EQ (out[1], delayed (a, 3));
    EXPECT_EQ (out[2], delayed (b, 3));
    // The write position is shared by the lines and wraps every 3 samples: 300 % 3 = 0.
    EXPECT_EQ (delay.writePos, 300 % 3);
}

TEST (LfeDelay, AnAbsentChannelIsSkippedWhileTheOthersKeepTheirTiming)
{
    LfeAlignmentDelay delay;
    delay.prepare (2, 3, 8);

    // The second LFE index lies beyond the buffer: it is skipped, the first
    // line and the shared position go on as usual.
    const auto a = Varn::Testing::makeNoise (50, 34);
    // Index 5 lies past a two-channel buffer.
    const auto out = runDelay (delay, { std::vector<double> (50, 0.0), a }, { 1, 5 }, { 8, 3 });
    EXPECT_EQ (out[1], delayed (a, 3));
}

TEST (LfeDelay, ZeroDelayPassesTheCapturedInput)
{
    LfeAlignmentDelay delay;
    delay.prepare (1, 0, 8);
    // Even with no delay, the line keeps one element.
    EXPECT_EQ (delay.lines[0].size(), 1u);

    const auto a = Varn::Testing::makeNoise (40, 35);
    EXPECT_EQ (runDelay (delay, { a }, { 0 }, { 8 })[0], a);
}

TEST (LfeDelay, LongerBlocksThanPreparedNeverWriteOutOfBounds)
{
    LfeAlignmentDelay delay;
    delay.prepare (1, 3, 4);

    std::vector<double> channel (10, 1.0);
    double* ptr = channel.data();
    const std::vector<int> lfe = { 0 };
    delay.capture (&ptr, 1, 10, lfe);
    delay.restore (&ptr, 1, 10, lfe);

    // The whole 10-sample block still comes out three samples late, while scratch keeps its
    // prepared size of 4.
    EXPECT_EQ (channel, (std::vector<double> { 0, 0, 0, 1, 1, 1, 1, 1, 1, 1 }));
    EXPECT_EQ (delay.scratch.size(), 4u);
}

TEST (LfeDelay, CaptureAndRestoreNeverAllocate)
{
    LfeAlignmentDelay delay;
    delay.prepare (1, 3, 64);
    std::vector<double> a (64, 0.5), b (64, 0.5);
    double* ptrs[] = { a.data(), b.data() };
    const std::vector<int> lfe = { 1 };

    // Counts only the capture and restore calls below, whose block lengths of 64, 1 and 13 stay
    // within the prepared 64.
    VarnTest::AllocationCounter allocations;
    for (int n : { 64, 1, 13 })
    {
        delay.capture (ptrs, 2, n, lfe);
        delay.restore (ptrs, 2, n, lfe);
    }
    EXPECT_EQ (allocations.count(), 0u);
}
