/*
 * Drives VarnMeter with block statistics written by hand into a VarnDspModule, then reads what
 * publish puts into MeterReadings. Each block call sets the clipper's peaks, ceiling, length
 * (eight samples per host sample) and over counts, then calls updateBlockStatistics and then
 * publish, in that order. With 480 host samples at 48 kHz, each block is 10 ms. Block counts
 * therefore map straight onto the hold, attack and release times under test. resetAccumulating and
 * prepare start a case afresh. The LFE peak test instead passes sample buffers to updateLfePeak.
 */
#include "MeterTestSupport.h"

#include "dsp/VarnDspModule.h"

#include <gtest/gtest.h>

using namespace MeterTest;

namespace
{
// Clip depth is measured from this ceiling: a peak in of 2 × kCeiling gives 20 log10 2 ≈ 6.02 dB.
constexpr double kCeiling = 0.97724;
const double kE = std::exp (1.0);
// An amplitude that falls by a factor of e per time constant loses kNeperDb decibels in that time.
const double kNeperDb = 20.0 * std::log10 (kE); // 8.69 dB

/** Drives the meter with hand-made clipper block statistics. */
class BlockStatistics : public ::testing::Test
{
protected:
    VarnMeter meter;
    // Serves only to carry block statistics; its fields are written directly.
    VarnDspModule clipper;
    MeterReadings readings;

    void SetUp() override { prepareStereo (meter); }

    /** One block of n host samples (8 n at the clipper's rate). */
    void block (double peakIn, double peakOut, int n = 480, int64_t overCount = 0, int64_t sampleCount = 0,
                std::vector<int64_t> channelOver = {})
    {
        // blockLength counts clipper samples: n = 480 gives 3840.
        clipper.blockPeakIn = peakIn;
        clipper.blockPeakOut = peakOut;
        clipper.blockCeiling = kCeiling;
        clipper.blockLength = 8 * (int64_t) n;
        clipper.blockOverCount = overCount;
        clipper.blockSampleCount = sampleCount;
        clipper.channelOverCounts = std::move (channelOver);
        meter.updateBlockStatistics (clipper);
        meter.publish (readings);
    }

    void blocks (int count, double peakIn, double peakOut, int n = 480)
    {
        for (int i = 0; i < count; ++i)
            block (peakIn, peakOut, n);
    }
};
} // namespace

// A 10 ms block makes the 350 ms hold 35 blocks, and 14400 samples is 300 ms of release. For n =
// 480, block 65 is 30 release blocks, 14400 samples, so −kNeperDb. For n = 64, 350 ms falls inside
// block 263. Release then starts at 264, and block 488 is the 225th release block: 225 × 64 =
// 14400.
TEST_F (BlockStatistics, PeakInHoldsThreeHundredFiftyMsThenFallsByEEveryThreeHundredMs)
{
    // Block index j counts the quiet blocks after the 0 dBFS burst.
    struct Checkpoint
    {
        int n, j;
        double expectedDb;
    };
    const Checkpoint checkpoints[] = {
        { 480, 1, 0.0 },
        { 480, 35, 0.0 },                         // 350 ms: still held
        { 480, 36, -kNeperDb * 480.0 / 14400.0 }, // first 10 ms of release
        { 480, 65, -kNeperDb },                   // 300 ms of release
        { 480, 95, -2.0 * kNeperDb },
        { 480, 250, -40.0 }, // met the current peak
        { 64, 263, 0.0 },    // the hold ends on a block boundary
        { 64, 264, -kNeperDb * 64.0 / 14400.0 },
        { 64, 488, -kNeperDb },
    };

    for (const auto& c : checkpoints)
    {
        // Clears the held peak left by the previous checkpoint.
        meter.resetAccumulating (false);
        block (1.0, 0.9, c.n);
        blocks (c.j, 0.01, 0.009, c.n);
        EXPECT_NEAR (readings.peakInDb, c.expectedDb, 1.0e-4) << "n " << c.n << ", block " << c.j;
    }
}

TEST_F (BlockStatistics, TruePeakFollowsThePostClipperPeakAndItsMaximumOnlyRises)
{
    struct Step
    {
        double post;
        double expectedTpDb, expectedMaxDb;
    };
    const Step steps[] = {
        { 0.5, -6.0206, -6.0206 },
        { 0.9, -0.9151, -0.9151 },
        { 0.3, -0.9151, -0.9151 }, // held
        { 0.95, -0.4455, -0.4455 },
        { 0.2, -0.4455, -0.4455 },
    };
    for (const auto& s : steps)
    {
        // True peak reads blockPeakOut, the post-clipper peak, and blockPeakIn has no effect on
        // it: 0.9 gives −0.9151 dB.
        block (1.5, s.post);
        EXPECT_NEAR (readings.truePeakDb, s.expectedTpDb, 1.0e-3) << s.post;
        EXPECT_NEAR (readings.truePeakMaxDb, s.expectedMaxDb, 1.0e-3) << s.post;
    }

    // 200 blocks is 2 s, long enough for the running value to reach 0.1, that is −20 dB.
    blocks (200, 1.5, 0.1);
    EXPECT_NEAR (readings.truePeakDb, -20.0, 1.0e-3) << "the running value falls back";
    EXPECT_NEAR (readings.truePeakMaxDb, -0.4455, 1.0e-3);

    meter.resetAccumulating (false);
    block (1.5, 0.4);
    EXPECT_NEAR (readings.truePeakMaxDb, -7.9588, 1.0e-3) << "restarts from the block after the reset";

    meter.resetAccumulating (false);
    block (0.0, 0.0);
    // A zero peak reads as the −140 dB floor.
    EXPECT_EQ (readings.truePeakMaxDb, -140.0f);
    EXPECT_EQ (readings.truePeakDb, -140.0f);
}

TEST_F (BlockStatistics, ClipDepthHoldsThenDecaysTowardZero)
{
    const double depth = 20.0 * std::log10 (2.0);
    block (2.0 * kCeiling, kCeiling);
    EXPECT_NEAR (readings.clipDepthDb, depth, 1.0e-5);

    // 35 quiet blocks fill the 350 ms hold exactly, so the depth is unchanged.
    blocks (35, 0.5, 0.5); // nothing reaches the ceiling: depth 0
    EXPECT_NEAR (readings.clipDepthDb, depth, 1.0e-5);

    // 300 ms more divides the depth in dB by e.
    blocks (30, 0.5, 0.5);
    EXPECT_NEAR (readings.clipDepthDb, depth / kE, 1.0e-4);

    blocks (1000, kCeiling, kCeiling); // exactly at the ceiling is no clipping
    EXPECT_GE (readings.clipDepthDb, 0.0f);
    EXPECT_LT (readings.clipDepthDb, 1.0e-6f);

    // A deeper block takes over at once; a shallower one does not.
    block (4.0 * kCeiling, kCeiling);
    EXPECT_NEAR (readings.clipDepthDb, 2.0 * depth, 1.0e-5);
    block (2.0 * kCeiling, kCeiling);
    EXPECT_NEAR (readings.clipDepthDb, 2.0 * depth, 1.0e-5);
}

TEST_F (BlockStatistics, DialValuesAttackHoldAndRelease)
{
    // Signal arc: 60 ms attack toward the peak.
    blocks (6, 1.0, 0.9);
    // Six 10 ms blocks make one 60 ms time constant, so the arc stands at 1 − 1/e of the linear
    // peak 1.0.
    EXPECT_NEAR (readings.signalDb, 20.0 * std::log10 (1.0 - 1.0 / kE), 1.0e-4);

    // Clip ring: 10 ms attack toward the depth (a fresh meter for the ring alone).
    meter.resetAccumulating (false);
    block (2.0 * kCeiling, kCeiling);
    EXPECT_NEAR (readings.clipRingDb, 20.0 * std::log10 (2.0) * (1.0 - 1.0 / kE), 1.0e-4);

    // Settle both, then drop: 100 ms hold, 450 ms release.
    blocks (200, 2.0 * kCeiling, kCeiling);
    // smoothedPeakIn follows peak in linearly, so it settles at 2 × kCeiling.
    const double settledSignal = meter.smoothedPeakIn, settledRing = meter.smoothedClipDepth;
    EXPECT_NEAR (settledSignal, 2.0 * kCeiling, 1.0e-6);

    // Ten blocks are the 100 ms hold, so both values stay bit-exact.
    blocks (10, 0.01, 0.01);
    EXPECT_DOUBLE_EQ (meter.smoothedPeakIn, settledSignal);
    EXPECT_DOUBLE_EQ (meter.smoothedClipDepth, settledRing);

    // 45 blocks are 450 ms, one release time constant, so both divide by e.
    blocks (45, 0.01, 0.01);
    EXPECT_NEAR (meter.smoothedPeakIn, settledSignal / kE, 1.0e-6);
    EXPECT_NEAR (meter.smoothedClipDepth, settledRing / kE, 1.0e-6);

    blocks (500, 0.01, 0.01);
    EXPECT_NEAR (readings.signalDb, -40.0, 1.0e-4) << "the release stops at the current peak";
}

TEST_F (BlockStatistics, ClipPercentIsSmoothedOverHalfASecond)
{
    // 1920 over of 7680 counted is 25%; 50 blocks are 500 ms, one time constant.
    for (int i = 0; i < 50; ++i) // 500 ms with a quarter of the samples over
        block (1.2, 0.97, 480, 1920, 7680);
    EXPECT_NEAR (readings.clipPercent, 25.0 * (1.0 - 1.0 / kE), 1.0e-3);

    for (int i = 0; i < 1000; ++i)
        block (1.2, 0.97, 480, 1920, 7680);
    EXPECT_NEAR (readings.clipPercent, 25.0, 1.0e-3);

    // No counted samples reads as no clipping, never as a division by zero.
    for (int i = 0; i < 50; ++i)
        block (0.5, 0.5, 480, 0, 0);
    EXPECT_NEAR (readings.clipPercent, 25.0 / kE, 1.0e-3);
}

// Each channel's over count is taken as a share of the block length 8n, averaged within its group
// and shown as a percentage. In 5.1, the front is (1 + 0 + 0) / 3 and the surround is (0.5 + 0) /
// 2. Group 255 belongs to no group, so in that case only channel 0 counts toward the front. With
// counts for only two channels, the surround group reads 0.
TEST_F (BlockStatistics, ClipBalanceAveragesEachGroup)
{
    struct Case
    {
        const char* name;
        std::vector<int> groups;
        std::vector<double> overShare; // per processed channel, of the block length
        double front, surround, height;
    };
    const Case cases[] = {
        { "stereo", { 0, 0 }, { 1.0, 0.5 }, 75.0, 0.0, 0.0 },
        { "5.1", { 0, 0, 0, 1, 1 }, { 1.0, 0.0, 0.0, 0.5, 0.0 }, 100.0 / 3.0, 25.0, 0.0 },
        { "7.1.4", { 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2 }, { 0.3, 0.3, 0.3, 0.1, 0.1, 0.1, 0.1, 1.0, 0.0, 0.0, 0.0 }, 30.0, 10.0, 25.0 },
        { "ungrouped channel", { 0, 255 }, { 0.5, 1.0 }, 50.0, 0.0, 0.0 },
        { "fewer counts than groups", { 0, 0, 1, 1 }, { 1.0, 1.0 }, 100.0, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        std::vector<int> processed;
        for (int i = 0; i < (int) c.groups.size(); ++i)
            processed.push_back (i);
        // All channels are processed, each with weight 1.0, and the groups are set per case.
        meter.prepare (kRate, processed, {}, c.groups, std::vector<double> (c.groups.size(), 1.0));

        const int n = 480;
        std::vector<int64_t> over;
        for (double share : c.overShare)
            over.push_back ((int64_t) std::llround (share * 8 * n));

        for (int i = 0; i < 50; ++i)
            block (1.2, 0.97, n, 0, 0, over);
        const double k = 1.0 - 1.0 / kE;
        EXPECT_NEAR (readings.clipBalanceFront, c.front * k, 1.0e-3) << c.name;
        EXPECT_NEAR (readings.clipBalanceSurround, c.surround * k, 1.0e-3) << c.name;
        EXPECT_NEAR (readings.clipBalanceHeight, c.height * k, 1.0e-3) << c.name;

        for (int i = 0; i < 1000; ++i)
            block (1.2, 0.97, n, 0, 0, over);
        EXPECT_NEAR (readings.clipBalanceFront, c.front, 1.0e-3) << c.name;
        EXPECT_NEAR (readings.clipBalanceSurround, c.surround, 1.0e-3) << c.name;
        EXPECT_NEAR (readings.clipBalanceHeight, c.height, 1.0e-3) << c.name;
    }
}

TEST_F (BlockStatistics, EmptyClipperBlockChangesNothing)
{
    block (1.5, 0.9, 480, 100, 200, { 50, 50 });
    // State after one ordinary block; the empty block that follows must leave it exactly as it is.
    const double peak = meter.heldPeakIn, ratio = meter.clipRatio, front = meter.clipBalance[0];
    const int countdown = meter.heldPeakInCountdown;

    clipper.blockLength = 0;
    clipper.blockPeakIn = 4.0;
    clipper.blockPeakOut = 4.0;
    meter.updateBlockStatistics (clipper);

    EXPECT_EQ (meter.heldPeakIn, peak);
    EXPECT_EQ (meter.heldPeakInCountdown, countdown);
    EXPECT_EQ (meter.clipRatio, ratio);
    EXPECT_EQ (meter.clipBalance[0], front);
    // A block length of 0 ignores peaks of 4.0, so the maximum stays at the earlier 0.9.
    EXPECT_NEAR (meter.truePeakMax, 0.9, 1.0e-12);
}

TEST (LfePeak, LargestLfeMagnitudeSinceTheReset)
{
    VarnMeter meter;
    prepareFiveOne (meter);
    MeterReadings readings;

    Program p = silence (6, 256);
    for (int ch : { 0, 1, 2, 4, 5 })
        p[(size_t) ch][10] = 0.9; // processed channels do not count
    p[3][100] = -0.5;

    // Passes pointers to all six channels but reports numChannels of them, and passes on the clear
    // flag.
    auto run = [&] (int numChannels, bool clear) {
        std::vector<const double*> ptrs;
        for (auto& x : p)
            ptrs.push_back (x.data());
        meter.updateLfePeak (ptrs.data(), numChannels, 256, clear);
        meter.publish (readings);
    };

    // With three channels, index 3, the LFE, is out of range and nothing is measured.
    run (3, false); // the LFE channel lies beyond the buffer
    EXPECT_EQ (readings.lfePeakDb, -140.0f);

    run (6, true); // marked clear: silence, whatever the samples say
    EXPECT_EQ (readings.lfePeakDb, -140.0f);

    run (6, false);
    // |−0.5| gives −6.0206 dB, so the sign is dropped.
    EXPECT_NEAR (readings.lfePeakDb, -6.0206, 1.0e-3);

    p[3][100] = 0.25;
    run (6, false);
    EXPECT_NEAR (readings.lfePeakDb, -6.0206, 1.0e-3) << "a maximum, not a running value";

    meter.resetAccumulating (false);
    meter.publish (readings);
    EXPECT_EQ (readings.lfePeakDb, -140.0f);
    run (6, false);
    // After the reset the maximum restarts: 0.25 gives −12.0412 dB.
    EXPECT_NEAR (readings.lfePeakDb, -12.0412, 1.0e-3);
}
