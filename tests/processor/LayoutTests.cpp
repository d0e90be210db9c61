/*
 * Checks which input and output bus layouts the processor accepts, and the label it reports after
 * preparation. It also checks the layout table from Varn::busLayouts: lookup by name or by channel
 * count, a WAV channel layout of the same size, and a one-to-one mapping of file channels onto
 * processor channels. The last test reads the channel roles and groups that preparation derives
 * from a 5.1 and a 7.1.4 input bus.
 */
#include "ProcessorTestUtils.h"
#include "RenderJob.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <set>

using namespace Varn::Testing;
using Set = juce::AudioChannelSet;

namespace
{
// Sixteen discrete channels: the same count as 9.1.6 but with no LFE, which the table below
// expects to be refused.
Set sixteenDiscrete()
{
    return Set::discreteChannels (16);
}

// Sixteen channels with an LFE that are not JUCE's own 9.1.6 set.
Set sixteenWithLfe()
{
    return Set::channelSetWithChannels ({ Set::left, Set::right, Set::centre, Set::LFE, Set::leftSurround,
                                          Set::rightSurround, Set::leftCentre, Set::rightCentre, Set::leftSurroundRear,
                                          Set::rightSurroundRear, Set::topFrontLeft, Set::topFrontRight,
                                          Set::topRearLeft, Set::topRearRight, Set::topSideLeft, Set::topSideRight });
}

struct LayoutCase
{
    const char* name;
    Set in, out;
    bool accepted;
    const char* label; // nullptr when refused
};
} // namespace

// Accepted layouts are set and prepared at 48 kHz before their label is read. A 16-channel set
// with an LFE in another speaker order is still labelled 9.1.6. Mismatched input and output,
// disabled buses, 14-channel 7.1.6, 5.1.2, 7.0.2, LCRS, ambisonics and 16 discrete channels are
// refused.
TEST (BusLayouts, AcceptedAndRefusedLayoutsWithTheirLabels)
{
    const LayoutCase cases[] = {
        { "mono", Set::mono(), Set::mono(), true, "MONO" },
        { "stereo", Set::stereo(), Set::stereo(), true, "STEREO" },
        { "LCR", Set::createLCR(), Set::createLCR(), true, "LCR" },
        { "quad", Set::quadraphonic(), Set::quadraphonic(), true, "QUAD" },
        { "5.0", Set::create5point0(), Set::create5point0(), true, "5.0" },
        { "5.1", Set::create5point1(), Set::create5point1(), true, "5.1" },
        { "7.0", Set::create7point0(), Set::create7point0(), true, "7.0" },
        { "7.1", Set::create7point1(), Set::create7point1(), true, "7.1" },
        { "7.1.2", Set::create7point1point2(), Set::create7point1point2(), true, "7.1.2" },
        { "7.1.4", Set::create7point1point4(), Set::create7point1point4(), true, "7.1.4" },
        { "9.1.6", Set::create9point1point6(), Set::create9point1point6(), true, "9.1.6" },
        { "another 16 with LFE", sixteenWithLfe(), sixteenWithLfe(), true, "9.1.6" },
        { "7.1.6 (14)", Set::create7point1point6(), Set::create7point1point6(), false, nullptr },
        { "mono in, stereo out", Set::mono(), Set::stereo(), false, nullptr },
        { "no channel", Set::disabled(), Set::disabled(), false, nullptr },
        { "5.1.2", Set::create5point1point2(), Set::create5point1point2(), false, nullptr },
        { "7.0.2", Set::create7point0point2(), Set::create7point0point2(), false, nullptr },
        { "16 without LFE", sixteenDiscrete(), sixteenDiscrete(), false, nullptr },
        { "LCRS", Set::createLCRS(), Set::createLCRS(), false, nullptr },
        { "first-order ambisonic", Set::ambisonic (1), Set::ambisonic (1), false, nullptr },
    };

    for (const auto& c : cases)
    {
        PluginProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.name;

        if (c.accepted)
        {
            ASSERT_TRUE (processor.setBusesLayout (layout)) << c.name;
            processor.prepareToPlay (48000.0, 64);
            EXPECT_EQ (processor.getChannelLayoutLabel(), juce::String (c.label)) << c.name;
        }
    }
}

TEST (BusLayouts, EveryTableEntryIsAcceptedLabelledAndNamed)
{
    std::set<juce::String> names;
    // Each entry must be settable and labelled after preparation, and must have a unique name.
    // layoutFor must find it by exact name, by upper-case name, or by channel count alone when the
    // name is empty.
    for (const auto& entry : Varn::busLayouts())
    {
        const auto set = entry.channels();
        SCOPED_TRACE (entry.name);

        PluginProcessor processor;
        ASSERT_TRUE (Varn::Testing::setLayout (processor, set));
        processor.prepareToPlay (48000.0, 64);
        EXPECT_EQ (processor.getChannelLayoutLabel(), juce::String (entry.label));

        EXPECT_TRUE (names.insert (entry.name).second);
        EXPECT_EQ (Varn::layoutFor (entry.name, 0), set);
        EXPECT_EQ (Varn::layoutFor (juce::String (entry.name).toUpperCase(), 0), set);
        EXPECT_EQ (Varn::layoutFor ({}, set.size()), set);

        // A WAV file can carry it, with the same number of channels.
        EXPECT_EQ (entry.wavChannels().size(), set.size());
        EXPECT_TRUE (juce::WavAudioFormat().isChannelLayoutSupported (entry.wavChannels()));

        // Every speaker of a file reaches exactly one processor channel, of its own kind.
        auto indices = entry.processorIndicesOfFileChannels();
        ASSERT_EQ ((int) indices.size(), set.size());
        for (size_t i = 0; i < indices.size(); ++i)
            EXPECT_EQ (set.getTypeOfChannel (indices[i]), entry.fileOrder[i]) << i;
        std::sort (indices.begin(), indices.end());
        for (int i = 0; i < set.size(); ++i)
            EXPECT_EQ (indices[(size_t) i], i);
    }
    // An unknown name, or a bare count of 9 channels, yields an empty set.
    EXPECT_EQ (Varn::layoutFor ("6.1", 0), Set());
    EXPECT_EQ (Varn::layoutFor ({}, 9), Set());
}

TEST (BusLayouts, DefaultIsStereoInAndOut)
{
    PluginProcessor processor;
    EXPECT_EQ (processor.getChannelLayoutOfBus (true, 0), Set::stereo());
    EXPECT_EQ (processor.getChannelLayoutOfBus (false, 0), Set::stereo());
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

// For 5.1, channel 3 is the only LFE and the other five are processed. The groups pair with
// processedChannels, putting channels 0 to 2 in group 0 and channels 4 and 5 in group 1. The DSP
// module runs five channels, leaving the LFE out. 7.1.4 sets hasHeight and puts four channels in
// group 2.
TEST (ChannelAnalysis, PreparationDerivesRolesFromTheInputBus)
{
    auto processor = makePrepared (Set::create5point1());
    EXPECT_EQ (processor->channelLayout.processedChannels, (std::vector<int> { 0, 1, 2, 4, 5 }));
    EXPECT_EQ (processor->channelLayout.lfeChannels, (std::vector<int> { 3 }));
    EXPECT_EQ (processor->firstLfeChannel, 3);
    EXPECT_TRUE (processor->hasLfe);
    EXPECT_TRUE (processor->isMultichannel);
    EXPECT_FALSE (processor->hasHeight);
    EXPECT_EQ (processor->channelGroups, (std::vector<int> { 0, 0, 0, 1, 1 }));
    EXPECT_EQ (processor->dspModule.getNumChannels(), 5);

    processor = makePrepared (Set::create7point1point4());
    EXPECT_TRUE (processor->hasHeight);
    EXPECT_EQ (std::count (processor->channelGroups.begin(), processor->channelGroups.end(), 2), 4);
}
