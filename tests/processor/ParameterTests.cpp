/*
 * Checks the five host parameters and the value mirrors the processor keeps of them. The checks
 * cover IDs, names, ranges, steps, skews and defaults against parameterTable; conversion between
 * values and text in both directions; and changes reaching driveValue, flavorValue, trimValue,
 * bypassValue and matchValue. They also cover Match being refused when there is no loudness to
 * match, the host bypass switch, and the fixed answers a host queries. ParameterTest gives each
 * test a fresh, unprepared processor and looks parameters up by ID.
 */
#include "ProcessorTestUtils.h"

using namespace Varn::Testing;

namespace
{
struct ParameterRow
{
    juce::String id;
    juce::String name;
    float minimum, maximum, defaultValue;
    juce::String defaultText;
};

// Rows follow the order the host sees, so row i is compared with getParameters()[i]. defaultText
// is the text shown at the default value.
const ParameterRow parameterTable[] = {
    { pDriveSldr, "Drive", 0.0f, 18.0f, 0.0f, "0.0 dB" },
    { pFlavorSldr, "Flavor", 0.0f, 2.0f, 1.0f, "1" },
    { pTrimSldr, "Trim", 0.0f, 30.0f, 0.0f, "0.0" },
    { pBypassBtn, "Bypass", 0.0f, 1.0f, 0.0f, "OFF" },
    { pMatchBtn, "Match", 0.0f, 1.0f, 0.0f, "OFF" },
};

class ParameterTest : public ::testing::Test
{
protected:
    PluginProcessor processor;

    // Dereferences the lookup result directly, so it should only be given one of the five IDs in
    // the table.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        return *processor.parameterState.getParameter (id);
    }
};
} // namespace

TEST_F (ParameterTest, HostSeesFiveParametersInOrderWithIdsNamesRangesAndDefaults)
{
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 5);

    for (int i = 0; i < 5; ++i)
    {
        const auto& row = parameterTable[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (64), row.name);
        EXPECT_EQ (p->getNormalisableRange().start, row.minimum) << row.id;
        EXPECT_EQ (p->getNormalisableRange().end, row.maximum) << row.id;
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue) << row.id;
        EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText) << row.id;
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getLabel(), juce::String());
    }
    // parameterIds must list the same five IDs in the same order as the host list.
    EXPECT_EQ (processor.parameterIds, (juce::StringArray { pDriveSldr, pFlavorSldr, pTrimSldr, pBypassBtn, pMatchBtn }));
}

TEST_F (ParameterTest, RangesUseTheirStepsAndSkews)
{
    const auto& drive = parameter (pDriveSldr).getNormalisableRange();
    EXPECT_FLOAT_EQ (drive.interval, 0.1f);
    EXPECT_FLOAT_EQ (drive.skew, 0.465f);
    EXPECT_FALSE (drive.symmetricSkew);
    // The skew gives the low end more travel: half way is near 4 dB, not 9.
    EXPECT_NEAR (drive.convertFrom0to1 (0.5f), 18.0 * std::pow (0.5, 1.0 / 0.465), 1.0e-3);

    EXPECT_FLOAT_EQ (parameter (pFlavorSldr).getNormalisableRange().interval, 1.0f);
    EXPECT_FLOAT_EQ (parameter (pTrimSldr).getNormalisableRange().interval, 0.1f);
    EXPECT_FLOAT_EQ (parameter (pTrimSldr).getNormalisableRange().skew, 1.0f);
}

TEST_F (ParameterTest, ValueToText)
{
    struct Case
    {
        juce::String id;
        float value;
        juce::String text;
    };
    const Case cases[] = {
        { pDriveSldr, 2.5f, "2.5 dB" },
        { pDriveSldr, 18.0f, "18.0 dB" },
        { pFlavorSldr, 0.0f, "0" },
        { pFlavorSldr, 2.0f, "2" },
        { pTrimSldr, 3.0f, "-3.0" },
        { pTrimSldr, 30.0f, "-30.0" },
        { pTrimSldr, 0.0f, "0.0" },
        { pBypassBtn, 1.0f, "ON" },
        { pMatchBtn, 0.0f, "OFF" },
    };
    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 32), c.text) << c.id << " " << c.value;
    }
}

// getValueForText reads only the leading number and the range then limits it, so "40" on drive
// becomes the 18 dB maximum. Drive and trim accept tenths, and 1e-4 allows for the round trip
// through the 0 to 1 scale.
TEST_F (ParameterTest, TextToValueReadsTheLeadingNumberAndTheRangeLimitsIt)
{
    struct Case
    {
        juce::String id;
        juce::String text;
        float value;
    };
    const Case cases[] = {
        { pDriveSldr, "6 dB", 6.0f },
        { pDriveSldr, "2.5 dB", 2.5f },
        { pDriveSldr, "40", 18.0f },
        { pTrimSldr, "-6", 0.0f }, // negative attenuation is out of range
        { pTrimSldr, "12", 12.0f },
        { pFlavorSldr, "2", 2.0f },
        { pBypassBtn, "1", 1.0f },
        { pBypassBtn, "0.3", 1.0f }, // any non-zero number means on
        { pBypassBtn, "ON", 0.0f },  // no number means off
        { pBypassBtn, "yes", 0.0f },
        { pMatchBtn, "1", 1.0f },
    };
    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.text)), c.value, 1.0e-4f) << c.id << " '" << c.text << "'";
    }
}

// Values are set in their own units and read back unchanged, so the mirrors hold plain values
// rather than normalised ones; 1e-4 allows for float rounding along the way.
TEST_F (ParameterTest, ChangesReachTheMirrors)
{
    setParameter (processor, pDriveSldr, 7.5f);
    setParameter (processor, pFlavorSldr, 2.0f);
    setParameter (processor, pTrimSldr, 4.0f);
    setParameter (processor, pBypassBtn, 1.0f);
    EXPECT_NEAR (processor.driveValue.get(), 7.5f, 1.0e-4f);
    EXPECT_EQ (processor.flavorValue.get(), 2.0f);
    EXPECT_NEAR (processor.trimValue.get(), 4.0f, 1.0e-4f);
    EXPECT_EQ (processor.bypassValue.get(), 1.0f);
}

TEST_F (ParameterTest, UnknownIdChangesNothing)
{
    // parameterChanged is called directly here, and neither an unknown ID nor a wrong-case ID may
    // move any mirror from the defaults listed in parameterTable.
    processor.parameterChanged ("vx_k19_unknown", 1.0f);
    processor.parameterChanged (pDriveSldr.toUpperCase(), 9.0f); // IDs are case-sensitive
    EXPECT_EQ (processor.driveValue.get(), 0.0f);
    EXPECT_EQ (processor.flavorValue.get(), 1.0f);
    EXPECT_EQ (processor.trimValue.get(), 0.0f);
    EXPECT_EQ (processor.bypassValue.get(), 0.0f);
    EXPECT_EQ (processor.matchValue.get(), 0.0f);
}

TEST_F (ParameterTest, MatchRefusedWithoutLoudnessLeavesMirrorOffAndRaisesCancel)
{
    // The processor is prepared but never fed audio, so there is no loudness to match. The cancel
    // flag is cleared first so that only this request can raise it.
    processor.prepareToPlay (48000.0, 512);
    processor.meter.matchCancelled.store (false);

    setParameter (processor, pMatchBtn, 1.0f);

    EXPECT_EQ (processor.matchValue.get(), 0.0f);
    EXPECT_TRUE (processor.meter.matchCancelled.load());
    EXPECT_EQ (parameter (pMatchBtn).getValue(), 1.0f); // the editor turns it off later
}

// getBypassParameter must return the Bypass parameter itself, so the host's bypass switch and the
// plug-in's control move the same value and the same mirror.
TEST_F (ParameterTest, HostBypassSwitchDrivesBypass)
{
    auto* bypass = processor.getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, processor.parameterState.getParameter (pBypassBtn));
    bypass->setValueNotifyingHost (1.0f);
    EXPECT_EQ (processor.bypassValue.get(), 1.0f);
    bypass->setValueNotifyingHost (0.0f);
    EXPECT_EQ (processor.bypassValue.get(), 0.0f);
}

TEST_F (ParameterTest, FixedHostAnswers)
{
    EXPECT_EQ (processor.getName(), "K19 Varn");
    // Three samples of latency is the delay the block tests measure on impulses. Beyond that: no
    // tail, double precision on from the start, no MIDI in or out, and a single unnamed program.
    EXPECT_EQ (processor.getLatencySamples(), 3);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (processor.isUsingDoublePrecision());
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String());
    EXPECT_TRUE (processor.hasEditor());
}
