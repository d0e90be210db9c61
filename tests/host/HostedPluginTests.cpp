// What a DAW sees of the built bundles: identity, latency, parameters with
// their IDs and texts, bus layouts and the saved state.
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace HostTest;

namespace
{
// Sample rate and block size for loading and for the tests that play; the latency test prepares
// with its own pairs instead.
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;

// Each test runs once per Format, instantiated at the end of the file; the helpers resolve
// format-dependent lookups through GetParam, so one test body serves both VST3 and LV2.
class HostedPluginTest : public ::testing::TestWithParam<Format>
{
protected:
    Format format() const { return GetParam(); }
    bool isVst3() const { return format() == Format::vst3; }

    // A failed load is reported with the loader's error, but the null pointer is still returned,
    // so every caller follows with its own ASSERT_NE to stop the test.
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = loadPlugin (format(), kSampleRate, kBlockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // Throws instead of asserting because gtest's ASSERT macros only work in functions returning
    // void; googletest reports the uncaught exception as a failure of the running test.
    juce::HostedAudioProcessorParameter& parameter (juce::AudioPluginInstance& instance, const juce::String& id)
    {
        auto* found = findParameter (instance, format(), id);
        if (found == nullptr)
            throw std::runtime_error (("no hosted parameter for " + id).toStdString());
        return *found;
    }

    static void processSilence (juce::AudioPluginInstance& instance, int numSamples)
    {
        // One buffer serves as both input and output in processBlock, so it needs the larger of
        // the two channel counts; it is cleared so the plug-in plays silence.
        juce::AudioBuffer<float> buffer (std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()),
                                         numSamples);
        buffer.clear();
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);
    }
};

// Names each instantiated case after its format through formatName.
std::string nameOf (const ::testing::TestParamInfo<Format>& info)
{
    return formatName (info.param).toStdString();
}

//==============================================================================
TEST_P (HostedPluginTest, ReportsItsNameAndThreeSamplesOfLatencyAtEveryRate)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
    };
    // Rates from 44.1 to 192 kHz; the last pair uses a block of 37, which is not a power of two.
    const Case cases[] = { { 44100.0, 64 }, { 48000.0, 512 }, { 96000.0, 1024 }, { 192000.0, 37 } };

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "K19 Varn");
    EXPECT_EQ (instance->getPluginDescription().name, "K19 Varn");
    if (isVst3()) // what hosts list and store with a project; an LV2 host reads no version
    {
        EXPECT_EQ (instance->getPluginDescription().version, K19VARN_VERSION);
    }
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate).toStdString() + " Hz, block " + std::to_string (c.blockSize));
        // The same instance is prepared and released at each rate in turn, so the latency must be
        // reported again after every re-preparation, not only the first.
        instance->prepareToPlay (c.sampleRate, c.blockSize);
        if (isVst3())
        {
            // A VST3 plug-in must report the latency as soon as it is prepared; for LV2 only the
            // check after the block below applies.
            EXPECT_EQ (instance->getLatencySamples(), 3);
        }

        // An LV2 plug-in reports latency through an output port, written
        // when it runs: hosts read it after the first block.
        processSilence (*instance, c.blockSize);
        EXPECT_EQ (instance->getLatencySamples(), 3);
        instance->releaseResources();
    }
}

//==============================================================================
// LV2 carries no value-to-text for continuous parameters: hosts print the
// plain port value. FLAVOR is an enumeration with the flavours' names, the
// switches are toggles, and BYPASS is the host's own switch.
struct ParameterCase
{
    const char* id;
    const char* vst3Name;
    const char* lv2Name;
    const char* freshVst3Text;
    const char* freshLv2Text;
};

// Rows follow the plug-in's declaration order, which the listing test compares against the host's
// order. Names are UTF-8 byte strings, turned into juce::String through CharPointer_UTF8. The LV2
// name of BYPASS has no suffix, unlike the other four.
const ParameterCase kParameterCases[] = {
    { "vx_k19_drive_s", "Drive", "Drive \xc2\xb7 drive_s", "0.0 dB", "0" },
    { "vx_k19_flavor_s", "Flavor", "Flavor \xc2\xb7 flavor_s", "1", "MODERN" },
    { "vx_k19_trim_s", "Trim", "Trim \xc2\xb7 trim_s", "0.0", "0" },
    { "vx_k19_bypass_btn", "Bypass", "Bypass", "OFF", "Off" },
    { "vx_k19_match_btn", "Match", "Match \xc2\xb7 match_btn", "OFF", "Off" },
};

TEST_P (HostedPluginTest, ListsTheFiveParametersInOrderWithIdsNamesAndFreshTexts)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    juce::StringArray listedIds, expectedIds;
    // Only parameters of type HostedAudioProcessorParameter are collected; any other kind in
    // getParameters() is left out of the comparison.
    for (auto* p : instance->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            listedIds.add (hosted->getParameterID());
    // The expected IDs are the host-side forms from hostParameterId, so for VST3 they are the
    // numbers derived from each plug-in ID.
    for (const auto& c : kParameterCases)
        expectedIds.add (hostParameterId (format(), c.id));

    EXPECT_EQ (listedIds, expectedIds);

    for (const auto& c : kParameterCases)
    {
        SCOPED_TRACE (c.id);
        auto* p = findParameter (*instance, format(), c.id);
        ASSERT_NE (p, nullptr);
        // A limit of 100 characters is longer than every name in the table, so no name comes back
        // shortened.
        EXPECT_EQ (p->getName (100), juce::String (juce::CharPointer_UTF8 (isVst3() ? c.vst3Name : c.lv2Name)));
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (p->getCurrentValueAsText(), isVst3() ? c.freshVst3Text : c.freshLv2Text);
        // A fresh instance must sit at each parameter's default value.
        EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue());
    }
}

// A host's own bypass switch must reach BYPASS: the block then passes
// bit-identical and without the 3 samples of latency.
TEST_P (HostedPluginTest, HostBypassSwitchTurnsBypassOnAndPassesTheInputUnchanged)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    auto* hostSwitch = instance->getBypassParameter();
    ASSERT_NE (hostSwitch, nullptr);
    auto& bypass = parameter (*instance, "vx_k19_bypass_btn");
    // The host's switch must be the same object as the plug-in's BYPASS parameter, not a separate
    // switch added by the host.
    EXPECT_EQ (hostSwitch, &bypass);

    // Pressed while playing: JUCE's LV2 host rebuilds the plug-in in
    // prepareToPlay from its saved ports, which drops a port value set
    // before it.
    instance->prepareToPlay (kSampleRate, kBlockSize);
    // DRIVE at 12 means any processing that is not bypassed would change the signal, so the exact
    // match below shows that the bypass took effect.
    setFromText (parameter (*instance, "vx_k19_drive_s"), "12");
    hostSwitch->setValueNotifyingHost (1.0f);

    juce::AudioBuffer<float> input (2, kBlockSize);
    // The fixed seed 19 gives the same noise on every run; samples lie in the range -0.7 to 0.7.
    juce::Random random (19);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kBlockSize; ++i)
            input.setSample (ch, i, 1.4f * (random.nextFloat() - 0.5f));

    // Three blocks in a row, each compared with its own input, so a delay carried from one block
    // into the next would also fail.
    for (int block = 0; block < 3; ++block)
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        // A copy, so the input stays untouched for the comparison.
        auto buffer = input;
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlockSize; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch << ", sample " << i;
    }
    instance->releaseResources();
    // Delivers asynchronous updates before the parameter's text is read.
    pumpMessages (50);
    EXPECT_EQ (bypass.getCurrentValueAsText(), isVst3() ? "ON" : "On");
}

//==============================================================================
struct TextCase
{
    const char* id;
    const char* entry; // typed by the user; nullptr: switched on instead
    const char* vst3Text;
    const char* lv2Text;
};

// VST3 texts come from the plug-in: DRIVE in dB with one decimal, and a TRIM entry of 30 reads
// back as -30.0. LV2 prints the plain port value, or the item name for FLAVOR, where 2 gives SHARP
// and 0 gives VINTAGE.
const TextCase kTextCases[] = {
    { "vx_k19_drive_s", "6", "6.0 dB", "6" },
    { "vx_k19_drive_s", "18", "18.0 dB", "18" },
    { "vx_k19_drive_s", "2.5", "2.5 dB", "2.5" },
    { "vx_k19_flavor_s", "2", "2", "SHARP" },
    { "vx_k19_flavor_s", "0", "0", "VINTAGE" },
    { "vx_k19_trim_s", "30", "-30.0", "30" },
    { "vx_k19_trim_s", "4.5", "-4.5", "4.5" },
    { "vx_k19_bypass_btn", nullptr, "ON", "On" },
    { "vx_k19_match_btn", nullptr, "ON", "On" },
};

TEST_P (HostedPluginTest, ValueTextsFollowHostChanges)
{
    for (const auto& c : kTextCases)
    {
        SCOPED_TRACE (std::string (c.id) + " <- " + (c.entry != nullptr ? c.entry : "on"));
        // A fresh instance for each row, so a value set in an earlier row cannot affect a later
        // one.
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        auto& p = parameter (*instance, c.id);

        if (c.entry != nullptr)
            setFromText (p, c.entry);
        else
            p.setValueNotifyingHost (1.0f);

        EXPECT_EQ (p.getCurrentValueAsText(), isVst3() ? c.vst3Text : c.lv2Text);
    }
}

//==============================================================================
juce::AudioProcessor::BusesLayout busesOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    // One input bus and one output bus, the shape of every layout compared below.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet in, out;
    bool acceptedByVst3;
    bool acceptedByLv2; // LV2 ports are fixed by the bundle: stereo only
};

// VST3 accepts only matching input and output sets, and refuses 7.0.2 even then; LV2 accepts
// stereo alone.
const LayoutCase kLayoutCases[] = {
    { "stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true, true },
    { "mono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true, false },
    { "5.1", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), true, false },
    { "7.1.4", juce::AudioChannelSet::create7point1point4(), juce::AudioChannelSet::create7point1point4(), true, false },
    { "9.1.6", juce::AudioChannelSet::create9point1point6(), juce::AudioChannelSet::create9point1point6(), true, false },
    { "mono in, stereo out", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false, false },
    { "stereo in, 5.1 out", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create5point1(), false, false },
    { "7.0.2", juce::AudioChannelSet::create7point0point2(), juce::AudioChannelSet::create7point0point2(), false, false },
};

TEST_P (HostedPluginTest, AcceptsAndRefusesBusLayouts)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto stereo = busesOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    // Each case starts from the default stereo layout; ASSERT because every later check assumes
    // it.
    ASSERT_EQ (instance->getBusesLayout(), stereo);

    for (const auto& c : kLayoutCases)
    {
        SCOPED_TRACE (c.name);
        const auto wanted = busesOf (c.in, c.out);
        const bool accepted = isVst3() ? c.acceptedByVst3 : c.acceptedByLv2;

        EXPECT_EQ (instance->checkBusesLayoutSupported (wanted), accepted);
        // Both the query and the actual change must agree with the table.
        EXPECT_EQ (instance->setBusesLayout (wanted), accepted);

        if (accepted)
        {
            EXPECT_EQ (instance->getBusesLayout(), wanted);
            // The new layout must be playable.
            instance->prepareToPlay (kSampleRate, kBlockSize);
            processSilence (*instance, kBlockSize);
            EXPECT_EQ (instance->getLatencySamples(), 3);
            instance->releaseResources();
        }
        else
            EXPECT_NE (instance->getBusesLayout(), wanted);

        // Going back to stereo keeps the cases independent; ASSERT because a stuck layout would
        // spoil every following case.
        ASSERT_TRUE (instance->setBusesLayout (stereo));
    }
}

//==============================================================================
TEST_P (HostedPluginTest, SavedStateRestoresEveryParameterIntoAFreshInstance)
{
    struct Setting
    {
        const char* id;
        const char* entry; // nullptr: switched on
    };
    // Every value differs from its default (FLAVOR's fresh VST3 text is 1, here it is set to 0),
    // which the check below relies on. BYPASS is set separately through the host's switch.
    const Setting settings[] = {
        { "vx_k19_drive_s", "9.3" },
        { "vx_k19_flavor_s", "0" },
        { "vx_k19_trim_s", "7.5" },
        { "vx_k19_match_btn", nullptr },
    };
    // All five IDs, BYPASS included, so the restored instance must also keep the value set through
    // the host's switch.
    const std::initializer_list<const char*> allIds = {
        "vx_k19_drive_s",
        "vx_k19_flavor_s",
        "vx_k19_trim_s",
        "vx_k19_bypass_btn",
        "vx_k19_match_btn",
    };

    // As a DAW does it: changes while the plug-in runs, saved between
    // blocks; the restored instance is prepared and plays a block before it
    // is read (an LV2 plug-in reports its values back while it runs).
    auto source = load();
    ASSERT_NE (source, nullptr);
    source->prepareToPlay (kSampleRate, kBlockSize);
    for (const auto& s : settings)
    {
        auto& p = parameter (*source, s.id);
        if (s.entry != nullptr)
            setFromText (p, s.entry);
        else
            p.setValueNotifyingHost (1.0f);
    }
    // BYPASS through the host's switch (for LV2 the port it designates).
    source->getBypassParameter()->setValueNotifyingHost (1.0f);
    // One block lets an LV2 plug-in take the changes, and pumping delivers the updates they post
    // before the state is saved.
    processSilence (*source, kBlockSize);
    pumpMessages (50);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = load();
    ASSERT_NE (restored, nullptr);
    // The state is restored before prepareToPlay, as a DAW does when it opens a session.
    restored->setStateInformation (state.getData(), (int) state.getSize());
    restored->prepareToPlay (kSampleRate, kBlockSize);
    processSilence (*restored, kBlockSize);
    pumpMessages (50);

    for (const auto* id : allIds)
    {
        SCOPED_TRACE (id);
        auto& before = parameter (*source, id);
        auto& after = parameter (*restored, id);
        // Guards against a match that proves nothing because the setting never changed the value.
        EXPECT_NE (before.getValue(), before.getDefaultValue()) << "the setting did not take";
        // Values may pick up small rounding on the way through the saved state, hence the 1e-6
        // tolerance; the texts must still match exactly.
        EXPECT_NEAR (after.getValue(), before.getValue(), 1.0e-6f);
        EXPECT_EQ (after.getCurrentValueAsText(), before.getCurrentValueAsText());
    }
    // The host's switch on the restored instance must read fully on.
    EXPECT_EQ (restored->getBypassParameter()->getValue(), 1.0f);
}

// Runs every test for VST3 and then LV2, named by nameOf.
INSTANTIATE_TEST_SUITE_P (Formats, HostedPluginTest, ::testing::Values (Format::vst3, Format::lv2), nameOf);
} // namespace
