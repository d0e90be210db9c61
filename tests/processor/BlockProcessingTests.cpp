/*
 * Drives a prepared processor through processInBlocks and direct processBlock calls, and checks
 * what a listener would hear. The checks cover a three-sample delay with unity DC gain, an LFE
 * channel passed through untouched, bit-identical bypass, trim as a plain output gain, a
 * per-flavour ceiling on the clipped channels, agreement between float and double hosts, recovery
 * after bypass and after non-finite input, and input loudness that matches a meter fed the host's
 * input. The helpers makePrepared, setParameter, makeProgram and processInBlocks come from the
 * shared test header. copyOf and expectIdentical below let a test keep its input and compare whole
 * buffers sample by sample.
 */
#include "ProcessorTestUtils.h"

#include <cmath>

using namespace Varn::Testing;
using Set = juce::AudioChannelSet;

namespace
{
// Returns a deep copy, so a test can keep the untouched input beside the buffer that is processed
// in place.
juce::AudioBuffer<double> copyOf (const juce::AudioBuffer<double>& source)
{
    juce::AudioBuffer<double> copy;
    copy.makeCopyOf (source);
    return copy;
}

// Uses exact equality, so it demands bit-identical doubles. Channel and sample counts are asserted
// first so the loops cannot index past the shorter buffer.
void expectIdentical (const juce::AudioBuffer<double>& a, const juce::AudioBuffer<double>& b)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << " sample " << i;
}
} // namespace

// An impulse of 0.1 at sample 10 on both channels must peak at sample 13, matching the three
// samples of latency the processor reports. The 2048 output samples must still sum to 0.1, which
// holds only if the filtering has a DC gain of one.
TEST (BlockProcessing, QuietImpulsePeaksThreeSamplesLaterWithUnityGain)
{
    auto processor = makePrepared();
    juce::AudioBuffer<double> buffer (2, 2048);
    buffer.clear();
    buffer.setSample (0, 10, 0.1);
    buffer.setSample (1, 10, 0.1);

    processInBlocks (*processor, buffer, 512);

    for (int ch = 0; ch < 2; ++ch)
    {
        // peakIndex starts at 0 and moves only on a strictly larger magnitude, so among equal
        // peaks the earliest sample wins.
        int peakIndex = 0;
        double sum = 0.0;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // The sum covers the whole buffer, so energy the filters spread before or after sample
            // 13 still counts toward the DC check.
            sum += buffer.getSample (ch, i);
            if (std::abs (buffer.getSample (ch, i)) > std::abs (buffer.getSample (ch, peakIndex)))
                peakIndex = i;
        }
        EXPECT_EQ (peakIndex, 13);
        EXPECT_NEAR (sum, 0.1, 1.0e-6); // the tables' DC gains are 1 to about 1e-6
    }
}

// Channel 3 of 5.1 is the LFE. At drives of 0, 9 and 18 dB, an impulse of 0.9 at sample 100 must
// come out unchanged at exactly sample 103, and every other LFE sample must be exactly zero.
// Meanwhile the other five channels carry a loud program.
TEST (BlockProcessing, LfeImpulseLeavesUnchangedThreeSamplesLaterWhateverTheDrive)
{
    for (float drive : { 0.0f, 9.0f, 18.0f })
    {
        auto processor = makePrepared (Set::create5point1());
        setParameter (*processor, pDriveSldr, drive);
        // makeProgram fills all six channels, and the loop then overwrites only the LFE with the
        // lone impulse.
        auto buffer = makeProgram (6, 1024, 0.9);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (3, i, i == 100 ? 0.9 : 0.0);

        processInBlocks (*processor, buffer, 256);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (3, i), i == 103 ? 0.9 : 0.0) << "drive " << drive << " sample " << i;
    }
}

// Drive is at its 18 dB maximum so that processing would change the signal, yet with bypass on the
// output must equal the input bit for bit with no delay. This is checked through the double path
// in 512-sample blocks and through one float block of 1500 samples.
TEST (BlockProcessing, BypassIsBitIdenticalAndUndelayed)
{
    for (bool doublePrecision : { true, false })
    {
        auto processor = makePrepared();
        setParameter (*processor, pDriveSldr, 18.0f);
        setParameter (*processor, pBypassBtn, 1.0f);
        const auto input = makeProgram (2, 1500, 1.4);

        if (doublePrecision)
        {
            auto buffer = copyOf (input);
            processInBlocks (*processor, buffer, 512);
            expectIdentical (buffer, input);
        }
        else
        {
            // The float buffer holds the input rounded to float, so it is compared with the double
            // input cast to float rather than with the doubles themselves.
            juce::AudioBuffer<float> buffer;
            buffer.makeCopyOf (input);
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), (float) input.getSample (ch, i));
        }
    }
}

// With the same 6 dB drive, a trim of 6 must scale every channel of the output, LFE included, by
// exactly 10^(-6/20) to within 1e-12.
TEST (BlockProcessing, TrimScalesEveryChannelIncludingLfe)
{
    const auto input = makeProgram (6, 2048, 1.2);
    auto reference = copyOf (input);
    auto trimmed = copyOf (input);

    auto plain = makePrepared (Set::create5point1());
    setParameter (*plain, pDriveSldr, 6.0f);
    processInBlocks (*plain, reference, 512);

    auto withTrim = makePrepared (Set::create5point1());
    setParameter (*withTrim, pDriveSldr, 6.0f);
    setParameter (*withTrim, pTrimSldr, 6.0f);
    processInBlocks (*withTrim, trimmed, 512);

    // Trim is an attenuation given as a positive number of dB, so 6 gives 10^(-6/20), about 0.501.
    const double gain = std::pow (10.0, -6.0 / 20.0);
    for (int ch = 0; ch < 6; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (trimmed.getSample (ch, i), gain * reference.getSample (ch, i), 1.0e-12) << ch << " " << i;
}

// At the maximum drive of 18 dB with a program peaking at 1.0, no sample on any non-LFE channel
// may exceed the flavour's entry in kTpCeilingLin. Flavours 0, 1 and 2 are each rendered in blocks
// of 480 samples.
TEST (BlockProcessing, OutputNeverExceedsTheFlavourCeiling)
{
    for (int flavor = 0; flavor < 3; ++flavor)
    {
        auto processor = makePrepared (Set::create5point1());
        setParameter (*processor, pDriveSldr, 18.0f);
        setParameter (*processor, pFlavorSldr, (float) flavor);
        auto buffer = makeProgram (6, 9600, 1.0);
        processInBlocks (*processor, buffer, 480);

        // Indexed by flavours 0 to 2, so the table needs at least three entries.
        const double ceiling = Varn::kTpCeilingLin[flavor];
        for (int ch = 0; ch < 6; ++ch)
        {
            if (ch == 3) // the LFE is not clipped
                continue;
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_LE (std::abs (buffer.getSample (ch, i)), ceiling) << "flavour " << flavor;
        }
    }
}

// A float host and a double host fed the same float-representable program must agree once the
// double output is rounded to float, so any difference may come only from that final rounding.
TEST (BlockProcessing, FloatAndDoubleHostsAgreeBeforeConversion)
{
    juce::AudioBuffer<float> floats;
    floats.makeCopyOf (makeProgram (2, 4096, 1.1));
    juce::AudioBuffer<double> doubles;
    // The doubles are copied from the floats rather than from the program, so both processors
    // start from identical values.
    doubles.makeCopyOf (floats);

    auto a = makePrepared();
    auto b = makePrepared();
    for (auto* p : { a.get(), b.get() })
        setParameter (*p, pDriveSldr, 9.0f);

    juce::MidiBuffer midi;
    for (int start = 0; start < 4096; start += 512)
    {
        // These buffers refer to the 512-sample slice that begins at start, without copying it, so
        // each processBlock writes straight into floats or doubles.
        juce::AudioBuffer<float> fb (floats.getArrayOfWritePointers(), 2, start, 512);
        juce::AudioBuffer<double> db (doubles.getArrayOfWritePointers(), 2, start, 512);
        a->processBlock (fb, midi);
        b->processBlock (db, midi);
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (floats.getSample (ch, i), (float) doubles.getSample (ch, i));
}

// Three processors are first warmed up with a loud program at 12 dB drive. On the next block, one
// that passed a bypassed block and then left bypass must render exactly like one whose
// dspModule.clearStates() was called, and differently from one that simply kept running.
TEST (BlockProcessing, LeavingBypassClearsTheClipperState)
{
    const auto loud = makeProgram (2, 4096, 1.3);
    const auto next = makeProgram (2, 512, 1.3, 99);

    auto viaBypass = makePrepared();
    auto viaClear = makePrepared();
    auto withoutClear = makePrepared();
    for (auto* p : { viaBypass.get(), viaClear.get(), withoutClear.get() })
    {
        setParameter (*p, pDriveSldr, 12.0f);
        auto warmUp = copyOf (loud);
        processInBlocks (*p, warmUp, 512);
    }
    // A positive engageAmount shows that the warm-up really drove the clipper; otherwise clearing
    // would change nothing and the later comparison would prove nothing.
    ASSERT_GT (viaBypass->dspModule.channels[0].engageAmount, 0.0);

    // A bypassed block leaves the oversampler alone, so the only difference
    // left is the cleared clipper state.
    setParameter (*viaBypass, pBypassBtn, 1.0f);
    auto bypassed = copyOf (next);
    processInBlocks (*viaBypass, bypassed, 512);
    setParameter (*viaBypass, pBypassBtn, 0.0f);
    viaClear->dspModule.clearStates();

    // All three continue on the same next block, and viaBypass must match viaClear bit for bit.
    auto a = copyOf (next), b = copyOf (next), c = copyOf (next);
    processInBlocks (*viaBypass, a, 512);
    processInBlocks (*viaClear, b, 512);
    processInBlocks (*withoutClear, c, 512);
    expectIdentical (a, b);

    // Takes the largest absolute difference on channel 0 against the uncleared processor. A value
    // above 1e-6 shows that the cleared state is audible, so the equality above is not trivially
    // true.
    double difference = 0.0;
    for (int i = 0; i < 512; ++i)
        difference = std::max (difference, std::abs (a.getSample (0, i) - c.getSample (0, i)));
    EXPECT_GT (difference, 1.0e-6);
}

// One block longer than the 256 samples given to prepareToPlay must render exactly like 256-sample
// blocks, in both precisions. 5000 is not a multiple of 256, so the last small block holds 136
// samples.
TEST (BlockProcessing, BlocksLongerThanPreparedEqualSmallBlocks)
{
    for (bool doublePrecision : { true, false })
    {
        const auto input = makeProgram (2, 5000, 1.2);
        auto small = copyOf (input);
        auto large = copyOf (input);

        auto a = makePrepared (Set::stereo(), 48000.0, 256);
        auto b = makePrepared (Set::stereo(), 48000.0, 256);
        for (auto* p : { a.get(), b.get() })
            setParameter (*p, pDriveSldr, 10.0f);

        processInBlocks (*a, small, 256);
        juce::MidiBuffer midi;
        // In the float case both the large render and the small one go through the float path, and
        // each is then widened into large or small, so float output is compared with float output.
        if (doublePrecision)
            b->processBlock (large, midi);
        else
        {
            juce::AudioBuffer<float> floats;
            floats.makeCopyOf (input);
            b->processBlock (floats, midi);
            large.makeCopyOf (floats);
            // compare against the float path in small blocks
            juce::AudioBuffer<float> smallFloats;
            smallFloats.makeCopyOf (input);
            auto c = makePrepared (Set::stereo(), 48000.0, 256);
            setParameter (*c, pDriveSldr, 10.0f);
            for (int start = 0; start < 5000; start += 256)
            {
                // The last slice is cut to 5000 - start, which is 136 samples, so no block reaches
                // past the end of smallFloats.
                juce::AudioBuffer<float> piece (smallFloats.getArrayOfWritePointers(), 2, start, std::min (256, 5000 - start));
                c->processBlock (piece, midi);
            }
            small.makeCopyOf (smallFloats);
        }
        expectIdentical (large, small);
    }
}

// NaN, +inf and -inf are placed at sample 300 on channel 0, 307 on channel 1 and 314 on channel 0.
// The output must match, bit for bit, the same program with zeros in those places, under the same
// drive and from a fresh processor.
TEST (BlockProcessing, NonFiniteInputIsTakenAsSilenceAndEverythingRecoversAtOnce)
{
    auto input = makeProgram (2, 2048, 1.0);
    auto zeroed = copyOf (input);
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity() };
    for (int k = 0; k < 3; ++k)
    {
        input.setSample (k % 2, 300 + 7 * k, bad[k]);
        zeroed.setSample (k % 2, 300 + 7 * k, 0.0);
    }

    auto a = makePrepared();
    auto b = makePrepared();
    for (auto* p : { a.get(), b.get() })
        setParameter (*p, pDriveSldr, 12.0f);
    processInBlocks (*a, input, 512);
    processInBlocks (*b, zeroed, 512);

    expectIdentical (input, zeroed);
    // Input peak, maximum true peak, integrated loudness and both short-term loudness values must
    // all be finite, so no non-finite value reached the meters either.
    for (auto* r : { &a->meterReadings.peakInDb, &a->meterReadings.truePeakMaxDb, &a->meterReadings.integratedLufs })
        EXPECT_TRUE (std::isfinite (r->load()));
    EXPECT_TRUE (std::isfinite (a->meter.inShortTermLufs.load()));
    EXPECT_TRUE (std::isfinite (a->meter.outShortTermLufs.load()));
}

// Zero-length blocks in both precisions must return without effect: the input peak reading stays
// at -140 dB and the DSP block length stays 0.
TEST (BlockProcessing, EmptyBlockTouchesNothing)
{
    auto processor = makePrepared();
    juce::AudioBuffer<double> empty (2, 0);
    juce::MidiBuffer midi;
    processor->processBlock (empty, midi);
    juce::AudioBuffer<float> emptyFloat (2, 0);
    processor->processBlock (emptyFloat, midi);
    EXPECT_EQ (processor->meterReadings.peakInDb.load(), -140.0f);
    EXPECT_EQ (processor->dspModule.blockLength, 0);
}

// While processing, the input is measured at the end of the block from the
// oversampler's copy; in bypass straight away. Either way the input meter
// must read what a meter fed the host's input reads.
TEST (BlockProcessing, InputLoudnessIsTheHostInputsWhetherProcessingOrBypassed)
{
    // Covers stereo, 5.1 and mono, each both processed and bypassed. A separate VarnMeter is
    // prepared with the processor's own channel roles, groups and weights, and is fed the
    // untouched input in the same 512-sample slices. The processor's input short-term loudness,
    // frames and frame count must then equal the reference's exactly.
    for (const auto& set : { Set::stereo(), Set::create5point1(), Set::mono() })
    {
        for (bool bypass : { false, true })
        {
            SCOPED_TRACE (set.getDescription() + (bypass ? ", bypassed" : ", processing"));
            auto processor = makePrepared (set);
            setParameter (*processor, pDriveSldr, 12.0f);
            setParameter (*processor, pBypassBtn, bypass ? 1.0f : 0.0f);

            const auto& m = processor->meter;
            VarnMeter reference;
            reference.prepare (48000.0, m.processedChannels, m.lfeChannels, m.channelGroups, m.loudnessWeights);

            // Three seconds plus 100 samples at 48 kHz. The check that the result is above -30
            // LUFS keeps the exact comparison from passing on two silent readings.
            auto input = makeProgram (set.size(), 3 * 48000 + 100, 0.8);
            auto buffer = copyOf (input);
            processInBlocks (*processor, buffer, 512);

            std::vector<const double*> pointers ((size_t) input.getNumChannels());
            for (int start = 0; start < input.getNumSamples(); start += 512)
            {
                for (int ch = 0; ch < input.getNumChannels(); ++ch)
                    pointers[(size_t) ch] = input.getReadPointer (ch, start);
                // The last call takes min(512, remaining). Since 144100 = 281 × 512 + 228, it
                // measures 228 samples.
                reference.processInputLoudness (pointers.data(), input.getNumChannels(), std::min (512, input.getNumSamples() - start));
            }

            EXPECT_GT (reference.inShortTermLufs.load(), -30.0f);
            EXPECT_EQ (m.inShortTermLufs.load(), reference.inShortTermLufs.load());
            EXPECT_EQ (m.inFrames, reference.inFrames);
            EXPECT_EQ (m.inFrameCount, reference.inFrameCount);
        }
    }
}
