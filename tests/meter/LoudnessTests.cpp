/*
 * Tests the meter's loudness path: K-weighted frame energies, short-term windows, gated integrated
 * loudness and loudness range. The results are checked against known tones, a plain
 * sample-by-sample reference and hand-filled histograms. Audio reaches a VarnMeter through the
 * support helpers, and results come back through its public fields, integratedLoudness,
 * loudnessRange and publish. Several tests demand bit-identical results across block sizes, and
 * between the split and the combined input/output passes, so block boundaries must not change the
 * meter's arithmetic. The gate tests at the end skip the audio and write the histogram state
 * directly before asking for the readings.
 */
#include "MeterTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace MeterTest;

namespace
{
// Frame length in samples. The reference below closes its frames on the same count, so its frames
// line up with the meter's.
constexpr int kHop = 4800;

// Converts a mean square to loudness with the -0.691 offset: a mean square of 0.005 gives 10 log10
// (0.005) - 0.691, about -23.70. Zero would give minus infinity, so callers pass positive energies
// only.
double lufsOf (double meanSquare) { return 10.0 * std::log10 (meanSquare) - 0.691; }
// Inverse of lufsOf, so meanSquareOf (-23.70) is about 0.005. The gate tests use it to turn a
// target loudness into a block energy.
double meanSquareOf (double lufs) { return std::pow (10.0, (lufs + 0.691) / 10.0); }

/** The loudness accumulation written the plain way: sample by sample, channel
    by channel, with fresh filters. Collects every closed frame. */
struct SampleBySampleFrames
{
    // Bus channel index for each measured entry. Weights and filters are indexed in parallel with
    // it, one slot per entry.
    std::vector<int> processed;
    std::vector<double> weights;
    std::vector<KWeighting> filters;
    // Mean square of each closed frame, in order. energy and samples keep the unfinished frame,
    // which is what the meter's open-frame fields are compared with.
    std::vector<double> frames;
    double energy = 0.0;
    int samples = 0;

    SampleBySampleFrames (std::vector<int> p, std::vector<double> w) : processed (std::move (p)), weights (std::move (w))
    {
        // One filter per processed entry, each with its own history, so the entries never share
        // filter state.
        filters.resize (processed.size());
        for (auto& f : filters)
            f.setSampleRate (kRate);
    }

    // Time runs in the outer loop and channels in the inner one, so each sample instant adds every
    // entry's weighted filtered square before the frame counter moves. A second call continues the
    // open frame.
    void run (const Program& program, int numChannels)
    {
        // Channel 0's length sets the program length, so every channel must be at least that long.
        for (size_t t = 0; t < program[0].size(); ++t)
        {
            for (size_t i = 0; i < processed.size(); ++i)
            {
                // An entry whose bus channel lies beyond the buffer's channel count is skipped and
                // its filter is never run.
                if (processed[i] >= numChannels)
                    continue;
                const double y = filters[i].processSample (program[(size_t) processed[i]][t]);
                energy += weights[i] * y * y;
            }
            // The counter rises once per sample instant, not once per channel, so a frame is kHop
            // instants whatever the channel count. With 179000 samples this closes 37 frames and
            // leaves 1400 samples open.
            if (++samples == kHop)
            {
                frames.push_back (energy / kHop);
                energy = 0.0;
                samples = 0;
            }
        }
    }
};

// The bound scales with the expected value. The 1e-300 floor keeps it positive when expected is
// zero.
void expectRelativelyNear (double actual, double expected, double relative, const std::string& what)
{
    EXPECT_NEAR (actual, expected, relative * std::max (std::abs (expected), 1.0e-300)) << what;
}

// Copies every value the block-size and combined-pass tests compare, so two meters can be checked
// field by field after both have run.
struct Snapshot
{
    // The published readings in a fixed order, with loudnessValid turned into 1 or 0 so it fits
    // the float array.
    float fields[14];
    double integrated, range;
    float outShortTerm, inShortTerm;
    std::array<double, VarnMeter::kFramesPerShortTerm> outFrames, inFrames;

    explicit Snapshot (const VarnMeter& m)
    {
        MeterReadings r;
        m.publish (r);
        const float values[14] = { r.peakInDb, r.clipDepthDb, r.signalDb, r.clipRingDb, r.clipPercent,
                                   r.truePeakDb, r.truePeakMaxDb, r.integratedLufs, r.lraLu, r.lfePeakDb,
                                   r.clipBalanceFront, r.clipBalanceSurround, r.clipBalanceHeight,
                                   r.loudnessValid ? 1.0f : 0.0f };
        // The readings are first converted to plain floats and then copied, so a later memcmp
        // compares the numbers bit by bit rather than the atomic objects.
        std::memcpy (fields, values, sizeof (fields));
        integrated = m.integratedLoudness();
        range = m.loudnessRange();
        outShortTerm = m.outShortTermLufs;
        inShortTerm = m.inShortTermLufs;
        outFrames = m.outFrames;
        inFrames = m.inFrames;
    }
};
} // namespace

//==============================================================================
TEST (Loudness, TonesOnOneChannelOfAStereoBus)
{
    // -20 dBFS sine: mean square 0.005 (-23.01 dB), -0.691, plus the filter's
    // gain at the tone's frequency.
    struct Case
    {
        // expectedLufs must hold with the tone on either channel. The -6 dB case is 14 dB above
        // the first, hence -23.27 + 14 = -9.27.
        double frequency, levelDb, expectedLufs;
    };
    const Case cases[] = {
        { 997.0, -20.0, -23.27 },
        { 10000.0, -20.0, -19.70 },
        { 997.0, -6.0, -9.27 },
    };

    for (const auto& c : cases)
    {
        for (int channel : { 0, 1 })
        {
            VarnMeter meter;
            prepareStereo (meter);
            // Ten seconds give many gated blocks, so the integrated value settles on the tone's
            // level.
            Program p = silence (2, 10 * (int) kRate);
            addSine (p, channel, c.frequency, c.levelDb, 0, (int) p[0].size());
            feed (meter, p, 512);

            EXPECT_NEAR (meter.integratedLoudness(), c.expectedLufs, 0.02) << c.frequency << " Hz, channel " << channel;
            EXPECT_NEAR (meter.outShortTermLufs, c.expectedLufs, 0.02);
            // A steady tone puts every short-term block into one 0.1 LU bin, so the range can be
            // at most one bin width; 1e-9 absorbs rounding.
            EXPECT_LE (meter.loudnessRange(), 0.1 + 1.0e-9) << "a stationary tone has no range";
        }
    }
}

TEST (Loudness, SurroundChannelsWeighMoreAndLfeIsNotMeasured)
{
    // Each call builds a fresh meter, so no filter state or gating history carries from one
    // channel to the next.
    auto integratedWithToneOn = [] (int busChannel) {
        VarnMeter meter;
        prepareFiveOne (meter);
        Program p = silence (6, 6 * (int) kRate);
        addSine (p, busChannel, 997.0, -20.0, 0, (int) p[0].size());
        feed (meter, p, 480);
        return meter.integratedLoudness();
    };

    const double front = integratedWithToneOn (0);
    EXPECT_NEAR (front, -23.27, 0.02);
    EXPECT_NEAR (integratedWithToneOn (2), front, 1.0e-9) << "centre is a front channel";
    // Only the weight differs from the front case, so the difference must equal 10 log10 (1.41),
    // about 1.49 dB, to 1e-6.
    EXPECT_NEAR (integratedWithToneOn (4) - front, 10.0 * std::log10 (1.41), 1.0e-6);
    EXPECT_NEAR (integratedWithToneOn (5) - front, 1.49, 0.01);
    // -100 is the no-measurement reading: a tone only on bus channel 3 adds nothing.
    EXPECT_EQ (integratedWithToneOn (3), -100.0) << "the LFE channel";
}

TEST (Loudness, SilenceReadsAsNothing)
{
    VarnMeter meter;
    prepareStereo (meter);
    Program p = silence (2, 8 * (int) kRate);
    addSine (p, 0, 997.0, -90.0, 0, (int) p[0].size()); // far below the absolute gate
    feed (meter, p, 1024);
    // The input side is fed too, so both short-term values are checked against the gate.
    feed (meter, p, 1024, false);

    EXPECT_EQ (meter.integratedLoudness(), -100.0);
    EXPECT_EQ (meter.loudnessRange(), 0.0);
    EXPECT_EQ (meter.outShortTermLufs, -100.0f);
    EXPECT_EQ (meter.inShortTermLufs, -100.0f);
    // No block passed the absolute gate, so the gated accumulators stay empty.
    EXPECT_EQ (meter.gatedBlocks, 0);

    MeterReadings r;
    meter.publish (r);
    EXPECT_EQ (r.integratedLufs, -100.0f);
    EXPECT_EQ (r.lraLu, 0.0f);
    EXPECT_FALSE (r.loudnessValid);
}

// Frames are counted in samples: whatever the block sizes, every frame holds
// the same samples as the plain sample-by-sample accumulation, with the same
// weights and with channels missing from the buffer skipped.
TEST (Loudness, FramesMatchTheSampleBySampleAccumulationForAnyBlockSize)
{
    const std::vector<int> processed { 0, 2, 7 }; // the buffer shows 3 channels: 7 is skipped
    // The weights go to both the reference and the meter's prepare, so both weigh the same samples
    // alike.
    const std::vector<double> weights { 1.0, 1.41, 1.0 };

    Program p = silence (8, 179000); // 37 frames and a part
    addNoise (p, 0, -18.0, 0, 179000, 3);
    addSine (p, 1, 440.0, -3.0, 0, 179000); // not processed
    addSine (p, 2, 2500.0, -14.0, 30000, 100000);
    addNoise (p, 7, -6.0, 0, 179000, 4); // beyond the buffer's channel count

    SampleBySampleFrames reference (processed, weights);
    reference.run (p, 3);
    ASSERT_EQ (reference.frames.size(), 37u);

    // Sizes below, at and just around the frame length, plus one block holding the whole program.
    // Frames therefore close mid-block, at block ends and several times within one block.
    for (int blockSize : { 1, 37, 256, 257, 4799, 4800, 9601, 179000 })
    {
        VarnMeter meter;
        meter.prepare (kRate, processed, {}, { 0, 0, 0 }, weights);
        // The last argument hands the meter only three channels, so bus channel 7 lies outside the
        // buffer, as in the reference run.
        feed (meter, p, blockSize, true, 0, -1, 3);

        const auto label = "blocks of " + std::to_string (blockSize);
        ASSERT_EQ (meter.outFrameCount, 37) << label;
        // The open frame must hold the same 1400 leftover samples as the reference.
        EXPECT_EQ (meter.outFrameSamples, reference.samples) << label;
        // The tolerance is relative, not exact, since the meter may sum the same terms in another
        // order.
        expectRelativelyNear (meter.outFrameEnergy, reference.energy, 1.0e-9, label);
        // outFramePos - 1 holds the newest frame, so j counts back from it. Adding 30 keeps the
        // index non-negative: outFramePos 7 and j 10 give 27. With 37 frames the ring has wrapped,
        // so only the last kFramesPerShortTerm frames are compared.
        for (int j = 1; j <= VarnMeter::kFramesPerShortTerm; ++j)
            expectRelativelyNear (meter.outFrames[(size_t) ((meter.outFramePos - j + 30) % 30)],
                                  reference.frames[reference.frames.size() - (size_t) j], 1.0e-9,
                                  label + ", frame -" + std::to_string (j));
    }
}

TEST (Loudness, ReadingsDoNotDependOnTheHostBlockSize)
{
    Program p = silence (2, 7 * (int) kRate + 1234);
    addNoise (p, 0, -20.0, 0, 3 * (int) kRate, 11);
    addNoise (p, 1, -26.0, 2 * (int) kRate, 5 * (int) kRate + 1234, 12);
    addSine (p, 0, 1200.0, -9.0, 4 * (int) kRate, 2 * (int) kRate);

    // Every run feeds the input before the output, so block size is the only thing that differs
    // between runs.
    auto run = [&p] (int blockSize) {
        VarnMeter meter;
        prepareStereo (meter);
        feed (meter, p, blockSize, false);
        feed (meter, p, blockSize, true);
        return Snapshot (meter);
    };

    // Block size 1 is the reference, and every other size must match it exactly, not just closely.
    const Snapshot first = run (1);
    EXPECT_GT (first.range, 1.0) << "the program must exercise the range";
    for (int blockSize : { 37, 512, 4800 })
    {
        const Snapshot s = run (blockSize);
        EXPECT_EQ (std::memcmp (s.fields, first.fields, sizeof (first.fields)), 0) << blockSize;
        EXPECT_EQ (s.integrated, first.integrated) << blockSize;
        EXPECT_EQ (s.range, first.range) << blockSize;
        EXPECT_EQ (s.outShortTerm, first.outShortTerm) << blockSize;
        EXPECT_EQ (s.inShortTerm, first.inShortTerm) << blockSize;
        EXPECT_EQ (s.outFrames, first.outFrames) << blockSize;
        EXPECT_EQ (s.inFrames, first.inFrames) << blockSize;
    }
}

// The processor measures a block's input and output in one pass; that must
// read exactly as the two passes would, for paired and odd channel counts.
TEST (Loudness, OneCombinedPassEqualsTheInputAndOutputPasses)
{
    struct Case
    {
        const char* name;
        int numChannels;
        void (*prepare) (VarnMeter&);
    };
    // The mono case is prepared directly with one channel and weight 1.0, giving an odd channel
    // count beside the paired ones.
    const Case cases[] = {
        { "mono", 1, [] (VarnMeter& m) { m.prepare (kRate, { 0 }, {}, { 0 }, { 1.0 }); } },
        { "stereo", 2, [] (VarnMeter& m) { prepareStereo (m); } },
        { "5.1", 6, [] (VarnMeter& m) { prepareFiveOne (m); } },
    };

    for (const auto& c : cases)
    {
        Program in = silence (c.numChannels, 4 * (int) kRate), out = silence (c.numChannels, 4 * (int) kRate);
        for (int ch = 0; ch < c.numChannels; ++ch)
        {
            // Levels and seeds differ per channel, so a swapped or mis-weighted channel would
            // change the readings.
            addNoise (in, ch, -14.0 - ch, 0, 4 * (int) kRate, 40 + (uint64_t) ch);
            // The output holds noise only from one second on, so input and output differ and the
            // range has a level change to span.
            addNoise (out, ch, -20.0 - 2 * ch, (int) kRate, 3 * (int) kRate, 50 + (uint64_t) ch);
        }

        VarnMeter apart, together;
        c.prepare (apart);
        c.prepare (together);
        std::vector<const double*> inPtrs ((size_t) c.numChannels), outPtrs ((size_t) c.numChannels);
        for (int pos = 0, block = 300; pos < 4 * (int) kRate; pos += block) // blocks cross the scratch stretches
        {
            // The last block is cut to what remains.
            const int n = std::min (block, 4 * (int) kRate - pos);
            for (int ch = 0; ch < c.numChannels; ++ch)
            {
                inPtrs[(size_t) ch] = in[(size_t) ch].data() + pos;
                outPtrs[(size_t) ch] = out[(size_t) ch].data() + pos;
            }
            // The split meter gets each block's input and then its output, the same data the
            // combined call receives at once.
            apart.processInputLoudness (inPtrs.data(), c.numChannels, n);
            apart.processOutputLoudness (outPtrs.data(), c.numChannels, n);
            together.processLoudness (inPtrs.data(), outPtrs.data(), c.numChannels, n);
        }

        const Snapshot a (apart), b (together);
        EXPECT_GT (a.range, 0.5) << c.name << ": the program must exercise the range";
        EXPECT_EQ (std::memcmp (a.fields, b.fields, sizeof (a.fields)), 0) << c.name;
        EXPECT_EQ (a.integrated, b.integrated) << c.name;
        EXPECT_EQ (a.range, b.range) << c.name;
        EXPECT_EQ (a.inShortTerm, b.inShortTerm) << c.name;
        EXPECT_EQ (a.outShortTerm, b.outShortTerm) << c.name;
        EXPECT_EQ (a.inFrames, b.inFrames) << c.name;
        EXPECT_EQ (a.outFrames, b.outFrames) << c.name;
    }
}

TEST (Loudness, ShortTermSlidesOverWhatExistsThenOverThreeSeconds)
{
    VarnMeter meter;
    prepareStereo (meter);
    Program p = silence (2, 8 * (int) kRate);
    addSine (p, 0, 997.0, -20.0, 0, 5 * (int) kRate);

    // One frame after the reset the window is that single frame, not a
    // 3 s window padded with silence.
    feed (meter, p, 512, true, 0, kHop);
    EXPECT_NEAR (meter.outShortTermLufs, -23.27, 0.05);

    // The feed starts at kHop, where the first call stopped, so the meter sees one unbroken tone.
    feed (meter, p, 512, true, kHop, 5 * (int) kRate);
    EXPECT_NEAR (meter.outShortTermLufs, -23.27, 0.02);

    // 1.5 s of silence: half of the 3 s window is quiet, 3 dB down.
    feed (meter, p, 512, true, 5 * (int) kRate, 5 * (int) kRate + 15 * kHop);
    // With half the window silent the reading drops by 10 log10 (2), to about -26.28.
    EXPECT_NEAR (meter.outShortTermLufs, -23.27 - 10.0 * std::log10 (2.0), 0.02);

    // Once the window holds only silence there is no short-term value.
    feed (meter, p, 512, true, 5 * (int) kRate + 15 * kHop, 8 * (int) kRate);
    EXPECT_EQ (meter.outShortTermLufs, -100.0f);
}

TEST (Loudness, InputAndOutputAreMeasuredApart)
{
    VarnMeter meter;
    prepareStereo (meter);
    Program loud = silence (2, 2 * (int) kRate), quiet = silence (2, 2 * (int) kRate);
    addSine (loud, 0, 997.0, -10.0, 0, 2 * (int) kRate);
    addSine (quiet, 0, 997.0, -30.0, 0, 2 * (int) kRate);

    feed (meter, loud, 480, false);
    // The tone is 10 dB above the -20 dB case, so -23.27 + 10 = -13.27.
    EXPECT_NEAR (meter.inShortTermLufs, -13.27, 0.02);
    EXPECT_EQ (meter.outShortTermLufs, -100.0f);
    EXPECT_EQ (meter.gatedBlocks, 0) << "the input feeds no integrated loudness";

    feed (meter, quiet, 480, true);
    EXPECT_NEAR (meter.outShortTermLufs, -33.27, 0.02);
    // Feeding the output leaves the input short-term value at its last reading.
    EXPECT_NEAR (meter.inShortTermLufs, -13.27, 0.02);
    // Integrated loudness follows the output alone.
    EXPECT_NEAR (meter.integratedLoudness(), -33.27, 0.02);
}

TEST (Loudness, RangeStaysZeroForTheFirstThreeSeconds)
{
    VarnMeter meter;
    prepareStereo (meter);
    Program p = silence (2, 5 * (int) kRate);
    addSine (p, 0, 997.0, -40.0, 0, (int) (1.5 * kRate));
    addSine (p, 0, 997.0, -10.0, (int) (1.5 * kRate), (int) (3.5 * kRate));

    // Frames 1 to 29 are fed one at a time, and the range must read exactly zero after each.
    for (int frame = 1; frame < VarnMeter::kFramesPerShortTerm; ++frame)
    {
        feed (meter, p, 480, true, (frame - 1) * kHop, frame * kHop);
        ASSERT_EQ (meter.loudnessRange(), 0.0) << "after frame " << frame;
    }

    // Frames 29 to 39 fill the first short-term window and slide it across the step from the quiet
    // to the loud tone.
    feed (meter, p, 480, true, 29 * kHop, 40 * kHop);
    EXPECT_GT (meter.loudnessRange(), 1.0) << "the 3 s blocks now see the step";
}

TEST (Loudness, NonFiniteInputCountsAsSilenceAndTheMeterRecovers)
{
    VarnMeter meter;
    prepareStereo (meter);
    Program p = silence (2, 6 * (int) kRate);
    addSine (p, 0, 997.0, -20.0, 0, 6 * (int) kRate);
    // Both bad samples fall inside the first 4800-sample frame, so only that frame is spoilt.
    p[0][1000] = std::numeric_limits<double>::quiet_NaN();
    p[0][2000] = std::numeric_limits<double>::infinity();

    // The spoilt frame reads as silent; the frames after it are measured again.
    const int oneSecond = (int) kRate;
    feed (meter, p, 512, true, 0, oneSecond);
    feed (meter, p, 512, false, 0, oneSecond);
    // One of the ten frames in the first second reads as silent, leaving 9/10 of the energy:
    // -23.27 + 10 log10 (0.9), about -23.73.
    EXPECT_NEAR (meter.outShortTermLufs, -23.27 + 10.0 * std::log10 (0.9), 0.02);
    EXPECT_NEAR (meter.inShortTermLufs, -23.27 + 10.0 * std::log10 (0.9), 0.02);

    // From one second on only clean frames remain, so the window refills with the tone alone.
    feed (meter, p, 512, true, oneSecond);
    feed (meter, p, 512, false, oneSecond);

    EXPECT_NEAR (meter.outShortTermLufs, -23.27, 0.02);
    EXPECT_NEAR (meter.inShortTermLufs, -23.27, 0.02);
    EXPECT_NEAR (meter.integratedLoudness(), -23.27, 0.05);
    // A single NaN or infinity added to the running gated sum would stay there, so it must still
    // be finite.
    EXPECT_TRUE (std::isfinite (meter.gatedEnergy));
}

TEST (Loudness, PartialResetStartsTheMeasurementAgain)
{
    VarnMeter meter;
    prepareStereo (meter);
    Program loud = silence (2, 5 * (int) kRate), quiet = silence (2, 5 * (int) kRate);
    addSine (loud, 0, 997.0, -8.0, 0, 5 * (int) kRate);
    addSine (quiet, 0, 997.0, -28.0, 0, 5 * (int) kRate);

    feed (meter, loud, 512, true);
    feed (meter, loud, 512, false);
    // The partial reset must clear every loudness value, as the checks below read.
    meter.resetAccumulating (false);

    EXPECT_EQ (meter.integratedLoudness(), -100.0);
    EXPECT_EQ (meter.loudnessRange(), 0.0);
    EXPECT_EQ (meter.outShortTermLufs, -100.0f);
    EXPECT_EQ (meter.inShortTermLufs, -100.0f);

    feed (meter, quiet, 512, true);
    // The quiet tone is 8 dB below the -20 dB case: -23.27 - 8 = -31.27. Any loud block left over
    // would pull this up.
    EXPECT_NEAR (meter.integratedLoudness(), -31.27, 0.02) << "nothing of the loud part remains";
    EXPECT_LE (meter.loudnessRange(), 0.1 + 1.0e-9);
}

//==============================================================================
// The gates below work on the histograms directly: 0.1 LU bins, bin b covering
// [-70 + 0.1 b, -70 + 0.1 (b + 1)).

TEST (Loudness, RelativeGateKeepsTheWholeBinThatHoldsTheGate)
{
    // 1000 blocks at -20.03 put the relative gate just above -30.04, in the bin
    // [-30.1, -30.0). A block 0.05 LU below the gate shares that bin and counts;
    // one in the bin below does not.
    struct Case
    {
        double quietLufs;
        bool counted;
    };
    // -29.98 lies above the gate, and -45 falls far below it.
    const Case cases[] = { { -30.08, true }, { -30.12, false }, { -29.98, true }, { -45.0, false } };

    for (const auto& c : cases)
    {
        VarnMeter meter;
        prepareStereo (meter);
        const double loud = meanSquareOf (-20.03), quiet = meanSquareOf (c.quietLufs);
        // Writes straight into the state the integrated reading uses, with the block placed in its
        // bin: -20.03 gives floor (49.97 / 0.1) = 499.
        auto add = [&meter] (double z, int count) {
            const auto bin = (size_t) std::floor ((lufsOf (z) + 70.0) / 0.1);
            meter.blockEnergy[bin] += z * count;
            meter.blockCount[bin] += count;
            meter.gatedEnergy += z * count;
            meter.gatedBlocks += count;
        };
        add (loud, 1000);
        add (quiet, 1);

        // A counted quiet block joins an energy mean over 1001 blocks; otherwise only the loud
        // blocks remain, at -20.03.
        const double expected = c.counted ? lufsOf ((1000.0 * loud + quiet) / 1001.0) : -20.03;
        EXPECT_NEAR (meter.integratedLoudness(), expected, 1.0e-9) << c.quietLufs;
    }
}

TEST (Loudness, RangeTakesTheTenthAndNinetyFifthPercentileBins)
{
    struct Bin
    {
        int bin;
        int count;
    };
    struct Case
    {
        std::vector<Bin> bins;
        double expectedLu;
    };
    // In the first case the sorted blocks are 2 in bin 300, 1 in 310, 17 in 320 and 1 in 330, so
    // rank 3 is bin 310 and rank 20 is bin 320: 10 bins, 1.0 LU. In the fourth case rank 2 is bin
    // 401 and rank 19 is bin 450, 49 bins apart, 4.9 LU.
    const Case cases[] = {
        // 21 blocks above the gate: ranks ceil (2.1) = 3 and ceil (19.95) = 20.
        { { { 300, 2 }, { 310, 1 }, { 320, 17 }, { 330, 1 } }, 1.0 },
        // Blocks 20 LU below the mean are gated away before ranking.
        { { { 50, 40 }, { 300, 2 }, { 310, 1 }, { 320, 17 }, { 330, 1 } }, 1.0 },
        // 20 blocks: ranks 2 and 19 exactly.
        { { { 400, 1 }, { 401, 1 }, { 402, 17 }, { 450, 1 } }, 0.1 },
        { { { 400, 1 }, { 401, 1 }, { 402, 16 }, { 450, 2 } }, 4.9 },
        // A single block has no range.
        { { { 500, 1 } }, 0.0 },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        VarnMeter meter;
        prepareStereo (meter);
        for (const auto& b : cases[i].bins)
        {
            // Each block's energy sits at its bin centre, so bin 300 gives -70 + 30.05 = -39.95
            // LUFS.
            const double z = meanSquareOf ((b.bin + 0.5) * 0.1 - 70.0);
            // Only the short-term histogram and its totals are written; the integrated state stays
            // empty.
            meter.shortTermCount[(size_t) b.bin] += b.count;
            meter.shortTermEnergy += z * b.count;
            meter.shortTermBlocks += b.count;
        }
        EXPECT_NEAR (meter.loudnessRange(), cases[i].expectedLu, 1.0e-9) << "case " << i;
    }
}
