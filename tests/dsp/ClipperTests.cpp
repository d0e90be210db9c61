/*
 * Tests VarnDspModule, the oversampled clipper with a level stabiliser, against a plain per-sample
 * ReferenceClipper and against its own single-channel path, on every SIMD level the CPU offers.
 * Each block follows the same order: setParameters, resetBlockStatistics, then processChannel or
 * processChannelPair. The block statistics gather everything processed since the last reset.
 * Further tests pin down the shaper curves, the flavour ceilings, the clamping of drive and
 * flavour, sizing by prepare, the detector's hysteresis, the engage ramp, state clearing on a
 * flavour change, finite output for extreme input, and the absence of allocation.
 */
#include "TestSignals.h"
#include "dsp/VarnDspModule.h"

#include "AllocationCounter.h"
#include "ReferenceClipper.h"
#include "SimdLevels.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
// 8 x 48 kHz = 384 kHz; the window lengths in milliseconds below are worked out at this rate.
constexpr double kRate = 8.0 * 48000.0;
constexpr double kTwoPi = 6.283185307179586;

// A programme that visits every regime of the stabiliser: quiet passages,
// sustained loud ones, hard transients and silences long enough to release.
std::vector<double> makeProgramme (int length, double rate, unsigned seed)
{
    // Gains per segment range from silence (0.0) to 2.5, each segment lasting 25 ms.
    auto out = Varn::Testing::makeProgramChannels (1, length, 1.0, seed, rate)[0];
    Varn::Testing::shapeInSegments (out, { 0.2, 1.3, 0.05, 2.5, 0.8, 0.0, 1.1 }, (int) (0.025 * rate));
    // One click of noise at amplitude 1.5 every 5003 samples; length / 5003 + 1 values cover every
    // index the loop below reaches.
    const auto clicks = Varn::Testing::makeNoise (length / 5003 + 1, seed + 1, 1.5);
    for (int i = 0; i < length; i += 5003)
        out[(size_t) i] += clicks[(size_t) (i / 5003)];
    return out;
}

VarnDspModule makeModule (double rate, int channels, float driveDb, int flavour)
{
    // Prepares before setting the parameters, so the module is sized before the flavour picks its
    // window.
    VarnDspModule m;
    m.prepare (rate, channels);
    m.setParameters (driveDb, flavour);
    return m;
}

std::vector<double> processMono (VarnDspModule& m, std::vector<double> signal)
{
    // Statistics are reset for one block the length of the whole signal, so the checks afterwards
    // describe this call alone.
    m.resetBlockStatistics ((int64_t) signal.size());
    m.processChannel (0, signal.data(), (int) signal.size());
    return signal;
}

// Checks every stabiliser, detector and filter field. The window is checked only up to
// windowLength, the part the current flavour uses.
bool stateIsCleared (const VarnDspModule& m, const VarnDspModule::ChannelState& s)
{
    bool windowClear = true;
    for (int i = 0; i < m.windowLength; ++i)
        windowClear = windowClear && s.window[(size_t) i] == 0.0;

    return s.springDb == 0.0 && s.springVelocity == 0.0 && s.slewDb == 0.0 && s.envelope == 0.0
           && ! s.engaged && s.engageAmount == 0.0 && s.lastAbs == 0.0 && s.riseDb == 0.0
           && s.windowCount == 0 && s.windowPos == 0 && s.sampleCounter == 0 && windowClear
           && s.airState == std::array<double, 4> {} && s.presenceState == std::array<double, 4> {};
}
} // namespace

//==============================================================================
// The module against the plain transcription of the per-sample procedure, for
// every flavour, with drive and flavour changes between blocks of odd sizes.

struct ReferenceCase
{
    std::string name;
    double rate;
    // Each entry applies for 12 blocks, then the list cycles.
    std::vector<std::pair<float, int>> schedule; // (drive dB, flavour) per stretch of blocks
};

void PrintTo (const ReferenceCase& c, std::ostream* os)
{
    *os << c.name;
}

// Every case runs on each instruction set the CPU has: the vector kernels
// must all stay within rounding of the plain procedure.
class ClipperAgainstReference : public ::testing::TestWithParam<std::tuple<ReferenceCase, Varn::Simd::Level>>
{
};

TEST_P (ClipperAgainstReference, MatchesSampleForSampleWithStatistics)
{
    const auto& param = std::get<0> (GetParam());
    // Limits the module's kernels to the given level for this scope; a level the CPU lacks skips
    // the case.
    VarnTest::ScopedSimdLimit simd (std::get<1> (GetParam()));
    if (! simd.isAvailable())
        GTEST_SKIP() << "this CPU lacks " << Varn::Simd::nameOf (std::get<1> (GetParam()));

    constexpr int numChannels = 2;
    const int length = (int) (0.3 * param.rate);

    std::vector<std::vector<double>> input = { makeProgramme (length, param.rate, 1), makeProgramme (length, param.rate, 2) };
    // The second channel plays 0.7 times quieter, so the two channels' states differ.
    for (auto& s : input[1])
        s *= 0.7;

    VarnDspModule module;
    module.prepare (param.rate, numChannels);
    VarnTest::ReferenceClipper reference (param.rate, numChannels);

    // A fixed seed keeps the random block sizes, and so any failure, reproducible.
    std::mt19937 rng (7);
    std::uniform_int_distribution<int> blockSize (1, 3000);

    int pos = 0;
    int block = 0;
    double worst = 0.0;
    double deepestSpring = 0.0;
    int64_t totalOvers = 0;
    while (pos < length)
    {
        const auto [drive, flavour] = param.schedule[(size_t) ((block / 12) % (int) param.schedule.size())];
        module.setParameters (drive, flavour);
        reference.setParameters (drive, flavour);

        const int n = std::min (blockSize (rng), length - pos);
        module.resetBlockStatistics (n);
        reference.resetStatistics();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            // The module processes a copy of the block in place, while the reference takes the
            // original samples one at a time.
            std::vector<double> buffer (input[(size_t) ch].begin() + pos, input[(size_t) ch].begin() + pos + n);
            module.processChannel (ch, buffer.data(), n);
            for (int i = 0; i < n; ++i)
            {
                const double expected = reference.processSample (ch, input[(size_t) ch][(size_t) (pos + i)]);
                worst = std::max (worst, std::abs (buffer[(size_t) i] - expected));
            }
        }

        for (const auto& s : reference.states)
            deepestSpring = std::max (deepestSpring, s.springDb);

        // Stops at the first block that strays, reporting its index and position.
        ASSERT_LE (worst, 1.0e-12) << "block " << block << " at sample " << pos;
        ASSERT_NEAR (module.blockPeakIn, reference.peakIn, 1.0e-12);
        ASSERT_NEAR (module.blockPeakOut, reference.peakOut, 1.0e-12);
        ASSERT_EQ (module.blockOverCount, reference.overCount);
        ASSERT_EQ (module.blockSampleCount, reference.sampleCount);
        ASSERT_EQ (module.channelOverCounts, reference.overs);
        ASSERT_EQ (module.blockLength, n);
        totalOvers += module.blockOverCount;

        pos += n;
        ++block;
    }

    // The programme must have worked the stabiliser and the shaper hard.
    EXPECT_GT (deepestSpring, 0.5);
    EXPECT_GT (totalOvers, 1000);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto& got = module.channels[(size_t) ch];
        const auto& want = reference.states[(size_t) ch];
        // The final states may drift by up to 1e-9 in the dB fields and 1e-12 in the linear ones.
        EXPECT_NEAR (got.springDb, want.springDb, 1.0e-9);
        EXPECT_NEAR (got.slewDb, want.slewDb, 1.0e-9);
        EXPECT_NEAR (got.envelope, want.envelope, 1.0e-12);
        EXPECT_NEAR (got.riseDb, want.riseDb, 1.0e-9);
        EXPECT_NEAR (got.engageAmount, want.engageAmount, 1.0e-12);
        EXPECT_EQ (got.windowCount, want.windowCount);
        EXPECT_EQ (got.sampleCounter, want.sampleCounter);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Flavours,
    ClipperAgainstReference,
    ::testing::Combine (
        ::testing::Values (
            ReferenceCase { "Vintage", kRate, { { 9.0f, 0 }, { 14.0f, 0 }, { 0.0f, 0 } } },
            ReferenceCase { "Modern", kRate, { { 9.0f, 1 }, { 18.0f, 1 }, { -2.0f, 1 } } },
            ReferenceCase { "Sharp", kRate, { { 9.0f, 2 }, { 25.0f, 2 }, { 3.0f, 2 } } },
            ReferenceCase { "FlavourChanges", kRate, { { 6.0f, 0 }, { 12.0f, 1 }, { 8.0f, 0 }, { 10.0f, 2 }, { 4.0f, 1 } } },
            ReferenceCase { "At44k1", 8.0 * 44100.0, { { 10.0f, 2 }, { 10.0f, 0 }, { 10.0f, 1 } } },
            ReferenceCase { "At96k", 8.0 * 96000.0, { { 12.0f, 1 }, { 12.0f, 0 } } }),
        VarnTest::kSimdLevels),
    [] (const auto& caseInfo) { return std::get<0> (caseInfo.param).name + "_" + Varn::Simd::nameOf (std::get<1> (caseInfo.param)); });

//==============================================================================
// Two channels side by side must give exactly what two single-channel calls
// give, states and statistics included, also when one of them idles.
class ClipperPair : public ::testing::TestWithParam<std::tuple<int, Varn::Simd::Level>>
{
};

TEST_P (ClipperPair, GivesExactlyWhatTwoSingleChannelCallsGive)
{
    const int flavour = std::get<0> (GetParam());
    VarnTest::ScopedSimdLimit simd (std::get<1> (GetParam()));
    if (! simd.isAvailable())
        GTEST_SKIP() << "this CPU lacks " << Varn::Simd::nameOf (std::get<1> (GetParam()));

    // 0.2 s at 384 kHz is 76800 samples.
    const int length = (int) (0.2 * kRate);
    auto first = makeProgramme (length, kRate, 11);
    auto second = makeProgramme (length, kRate, 12);
    // Scaling the first third by 0.1 keeps the second channel idle while the first one works.
    for (int i = 0; i < length / 3; ++i)
        second[(size_t) i] *= 0.1; // the second channel starts out idle

    // Three channels are prepared; the pair uses channels 2 and 0 in that order, and channel 1
    // stays unused.
    auto pairModule = makeModule (kRate, 3, 9.0f, flavour);
    auto singleModule = makeModule (kRate, 3, 9.0f, flavour);

    std::mt19937 rng (5);
    std::uniform_int_distribution<int> blockSize (1, 1500);
    double deepestSpring = 0.0;
    for (int pos = 0; pos < length;)
    {
        const int n = std::min (blockSize (rng), length - pos);
        std::vector<double> a (first.begin() + pos, first.begin() + pos + n), b (second.begin() + pos, second.begin() + pos + n);
        auto a1 = a, b1 = b;

        pairModule.resetBlockStatistics (n);
        // The pair call must equal processChannel on channel 2 and then on channel 0, bit for bit,
        // along with every statistic.
        pairModule.processChannelPair (2, a.data(), 0, b.data(), n);
        singleModule.resetBlockStatistics (n);
        singleModule.processChannel (2, a1.data(), n);
        singleModule.processChannel (0, b1.data(), n);

        ASSERT_EQ (a, a1) << "at " << pos;
        ASSERT_EQ (b, b1) << "at " << pos;
        ASSERT_EQ (pairModule.blockPeakIn, singleModule.blockPeakIn);
        ASSERT_EQ (pairModule.blockPeakOut, singleModule.blockPeakOut);
        ASSERT_EQ (pairModule.blockOverCount, singleModule.blockOverCount);
        ASSERT_EQ (pairModule.blockSampleCount, singleModule.blockSampleCount);
        ASSERT_EQ (pairModule.channelOverCounts, singleModule.channelOverCounts);
        deepestSpring = std::max ({ deepestSpring, pairModule.channels[0].springDb, pairModule.channels[2].springDb });
        pos += n;
    }

    for (int ch : { 0, 2 })
    {
        const auto& got = pairModule.channels[(size_t) ch];
        const auto& want = singleModule.channels[(size_t) ch];
        EXPECT_EQ (got.springDb, want.springDb);
        EXPECT_EQ (got.slewDb, want.slewDb);
        EXPECT_EQ (got.envelope, want.envelope);
        EXPECT_EQ (got.riseDb, want.riseDb);
        EXPECT_EQ (got.windowPos, want.windowPos);
        EXPECT_EQ (got.sampleCounter, want.sampleCounter);
        EXPECT_EQ (got.airState, want.airState);
        EXPECT_EQ (got.presenceState, want.presenceState);
    }
    EXPECT_GT (deepestSpring, 0.5); // the stabiliser was worked
}

INSTANTIATE_TEST_SUITE_P (Flavours, ClipperPair, ::testing::Combine (::testing::Values (0, 1, 2), VarnTest::kSimdLevels),
                          [] (const auto& caseInfo) {
                              return std::to_string (std::get<0> (caseInfo.param)) + "_" + Varn::Simd::nameOf (std::get<1> (caseInfo.param));
                          });

TEST (Clipper, PairWithTheSameOrAnInvalidChannelFallsBackToSingleCalls)
{
    auto pair = makeModule (kRate, 2, 12.0f, 1);
    auto single = makeModule (kRate, 2, 12.0f, 1);
    auto a = makeProgramme (3000, kRate, 13);
    auto b = a, a1 = a;

    pair.resetBlockStatistics (3000);
    single.resetBlockStatistics (3000);
    // On a two-channel module channel 7 is invalid: the valid channel is processed as a single
    // call, the other buffer is left alone, and only its 3000 samples are counted.
    pair.processChannelPair (1, a.data(), 7, b.data(), 3000); // channel 7 does not exist: left alone
    single.processChannel (1, a1.data(), 3000);
    EXPECT_EQ (a, a1);
    EXPECT_EQ (b, makeProgramme (3000, kRate, 13));
    EXPECT_EQ (pair.blockSampleCount, 3000);
}

//==============================================================================
TEST (Clipper, QuietSignalLeavesModernBitIdenticalWhileVintageAndSharpColourIt)
{
    // Peaks of 0.3 x 6 dB stay below -3 dBFS: the stabiliser never engages.
    const auto input = Varn::Testing::makeNoise (20000, 3, 0.3);

    // 0.3 at 6 dB of drive stays below the engage level, so no flavour may engage or count overs.
    for (int flavour = 0; flavour < 3; ++flavour)
    {
        SCOPED_TRACE ("flavour " + std::to_string (flavour));
        auto m = makeModule (kRate, 1, 6.0f, flavour);
        const auto out = processMono (m, input);

        double largestChange = 0.0;
        for (size_t i = 0; i < input.size(); ++i)
            largestChange = std::max (largestChange, std::abs (out[i] - input[i] * m.driveGain));

        EXPECT_EQ (m.channels[0].engageAmount, 0.0);
        EXPECT_EQ (m.blockOverCount, 0);

        if (flavour == 1)
        {
            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_EQ (out[i], input[i] * m.driveGain) << "sample " << i;
        }
        else
        {
            // Vintage and Sharp must change the signal by more than 1e-4 but less than 0.1.
            EXPECT_GT (largestChange, 1.0e-4); // the bell filters every sample
            EXPECT_LT (largestChange, 0.1);    // ... but only slightly
        }
    }
}

//==============================================================================
struct KneeCase
{
    int flavour;
    double knee;
    double sign;
};

void PrintTo (const KneeCase& c, std::ostream* os)
{
    *os << "flavour " << c.flavour << " knee " << c.sign * c.knee;
}

class ClipperKnee : public ::testing::TestWithParam<KneeCase>
{
};

TEST_P (ClipperKnee, PassesBelowBendsAboveWithUnitSlopeAndSaturatesAtOne)
{
    const auto [flavour, knee, sign] = GetParam();
    // Mirrors the magnitude through sign, so one set of checks covers both half-waves.
    auto f = [&] (double magnitude) { return sign * VarnDspModule::shape (flavour, sign * magnitude); };

    // At and below the knee the shaper returns its input exactly.
    EXPECT_EQ (f (knee), knee);
    EXPECT_EQ (f (knee - 1.0e-9), knee - 1.0e-9);
    EXPECT_EQ (f (0.5), 0.5);

    EXPECT_LT (f (knee + 0.01), knee + 0.01);
    EXPECT_GT (f (knee + 0.01), knee);

    const double h = 1.0e-7;
    // Forward difference between knee + h and knee + 2h: the bend must start with a slope of 1.
    EXPECT_NEAR ((f (knee + 2 * h) - f (knee + h)) / h, 1.0, 1.0e-4);

    EXPECT_NEAR (f (3.0), 1.0, 1.0e-9);
    // Huge inputs must give exactly 1, not merely approach it.
    EXPECT_EQ (f (1.0e6), 1.0);
    EXPECT_EQ (f (1.0e300), 1.0);

    double previous = 0.0;
    // Scans up to 3 in steps of 1e-4: the curve never exceeds 1 and never falls.
    for (double x = 0.0; x < 3.0; x += 1.0e-4)
    {
        const double y = f (x);
        ASSERT_LE (y, 1.0) << x;
        ASSERT_GE (y, previous) << x;
        previous = y;
    }
}

// Vintage has a lower knee for negative input than for positive, while the other flavours are
// symmetric.
INSTANTIATE_TEST_SUITE_P (
    Flavours,
    ClipperKnee,
    ::testing::Values (KneeCase { 0, 0.89125, 1.0 },
                       KneeCase { 0, 0.8414, -1.0 },
                       KneeCase { 1, 0.95499, 1.0 },
                       KneeCase { 1, 0.95499, -1.0 },
                       KneeCase { 2, 0.94406, 1.0 },
                       KneeCase { 2, 0.94406, -1.0 }));

TEST (Clipper, VintageBendsNegativeHalfWavesEarlier)
{
    // At 0.87, which lies between Vintage's two knees, only the negative side is bent.
    EXPECT_EQ (VarnDspModule::shape (0, 0.87), 0.87);
    EXPECT_GT (VarnDspModule::shape (0, -0.87), -0.87);
    EXPECT_EQ (VarnDspModule::shape (0, -0.84), -0.84);
    EXPECT_EQ (VarnDspModule::shape (1, -0.87), -0.87);
    EXPECT_EQ (VarnDspModule::shape (2, -0.87), -0.87);
}

//==============================================================================
TEST (Clipper, OutputNeverExceedsTheFlavourCeiling)
{
    const auto input = makeProgramme (60000, kRate, 4);

    for (int flavour = 0; flavour < 3; ++flavour)
    {
        for (float drive : { 0.0f, 9.0f, 18.0f })
        {
            SCOPED_TRACE ("flavour " + std::to_string (flavour) + " drive " + std::to_string (drive));
            auto m = makeModule (kRate, 1, drive, flavour);
            const auto out = processMono (m, input);

            // blockCeiling matches the flavour's entry in kTpCeilingLin.
            EXPECT_EQ (m.blockCeiling, Varn::kTpCeilingLin[flavour]);
            EXPECT_LE (m.blockPeakOut, m.blockCeiling);
            for (double s : out)
            {
                ASSERT_LE (std::abs (s), Varn::kTpCeilingLin[flavour]);
            }
            // With positive drive the input peak goes above full scale, so the ceiling is actually
            // being tested.
            if (drive > 0.0f)
            {
                EXPECT_GT (m.blockPeakIn, 1.0);
            }
        }
    }
}

TEST (Clipper, DriveOutsideItsRangeActsAsTheNearestLimit)
{
    const auto input = makeProgramme (30000, kRate, 5);
    // 25 and 400 dB act as the 18 dB maximum; -1 and -60 dB act as 0 dB. Both the gain and the
    // output must match.
    const std::pair<float, float> cases[] = { { 25.0f, 18.0f }, { 400.0f, 18.0f }, { -1.0f, 0.0f }, { -60.0f, 0.0f } };

    for (const auto& [given, actsAs] : cases)
    {
        auto a = makeModule (kRate, 1, given, 1);
        auto b = makeModule (kRate, 1, actsAs, 1);
        EXPECT_EQ (a.driveGain, b.driveGain) << given;
        EXPECT_EQ (processMono (a, input), processMono (b, input)) << given;
    }

    // The 18 dB limit converts to a linear gain of 10^(18/20).
    EXPECT_DOUBLE_EQ (makeModule (kRate, 1, 18.0f, 1).driveGain, std::pow (10.0, 18.0 / 20.0));
}

TEST (Clipper, FlavourIndexIsClampedAndSelectsItsConfiguration)
{
    // 7 clamps to 2 and -3 clamps to 0; the valid indices stay as they are.
    const std::pair<int, int> cases[] = { { 7, 2 }, { -3, 0 }, { 0, 0 }, { 1, 1 }, { 2, 2 } };
    // Worked example: 0.040 x 384000 = 15360.
    const int expectedWindow[] = { 15360, 5760, 9600 }; // 40, 15, 25 ms at 384 kHz

    for (const auto& [given, expected] : cases)
    {
        auto m = makeModule (kRate, 1, 0.0f, given);
        m.resetBlockStatistics (8);
        EXPECT_EQ (m.flavorIndex, expected) << given;
        EXPECT_EQ (m.ceiling, Varn::kTpCeilingLin[expected]) << given;
        EXPECT_EQ (m.blockCeiling, Varn::kTpCeilingLin[expected]) << given;
        EXPECT_EQ (m.windowLength, expectedWindow[expected]) << given;
    }
}

TEST (Clipper, PrepareKeepsTheFlavourAndSizesEveryWindowForTheLongest)
{
    VarnDspModule m;
    // The flavour is set before prepare and must survive it.
    m.setParameters (0.0f, 0);
    m.prepare (8.0 * 96000.0, 3);

    EXPECT_EQ (m.flavorIndex, 0);
    EXPECT_EQ (m.sampleRate, 768000.0);
    // At 768 kHz: a window of 0.040 x 768000 = 30720, a spring interval of 768 samples or 1 ms,
    // and an engage step of 1/1536, which spans 2 ms.
    EXPECT_EQ (m.windowLength, 30720);
    EXPECT_EQ (m.springInterval, 768);
    EXPECT_DOUBLE_EQ (m.engageStep, 1.0 / 1536.0);
    ASSERT_EQ (m.getNumChannels(), 3);
    EXPECT_EQ (m.channelOverCounts.size(), 3u);
    // Every channel's window gets the full 30720.
    for (const auto& s : m.channels)
        EXPECT_EQ (s.window.size(), 30720u);

    // With no channels, processChannel on channel 0 or -1 must leave the buffer unchanged.
    m.prepare (kRate, 0);
    EXPECT_EQ (m.getNumChannels(), 0);
    std::vector<double> untouched (16, 0.99);
    m.processChannel (0, untouched.data(), 16);
    m.processChannel (-1, untouched.data(), 16);
    EXPECT_EQ (untouched, std::vector<double> (16, 0.99));
}

//==============================================================================
TEST (Clipper, DetectorEngagesAtMinus3AndReleasesBelowMinus3Point5)
{
    auto m = makeModule (kRate, 1, 0.0f, 1);
    // A level just above -3 dB engages, and the detector stays engaged down to 0.66834 but
    // releases at 0.6683. Once released, 0.70 does not engage it again. Magnitude counts, so -0.71
    // engages, and -0.5 releases.
    const std::pair<double, bool> steps[] = {
        { 0.7079, false },
        { 0.70795, true },
        { 0.6684, true },
        { 0.66834, true },
        { 0.6683, false },
        { 0.70, false },
        { -0.71, true },
        { -0.5, false },
    };

    for (const auto& [level, engaged] : steps)
    {
        double s = level;
        m.processChannel (0, &s, 1);
        EXPECT_EQ (m.channels[0].engaged, engaged) << level;
    }
}

class ClipperEngageRamp : public ::testing::TestWithParam<double>
{
};

TEST_P (ClipperEngageRamp, TakesTwoMillisecondsAndReleasingClearsTheReductions)
{
    const double rate = GetParam();
    // At 384 kHz, 0.002 x 384000 = 768 samples.
    const int rampSamples = (int) std::trunc (0.002 * rate);
    auto m = makeModule (rate, 1, 0.0f, 1);
    auto& state = m.channels[0];

    // One sample short of the ramp, engageAmount must lie between 0.99 and 1, and the reduction
    // already applies.
    std::vector<double> loud ((size_t) rampSamples - 1, 0.9);
    m.processChannel (0, loud.data(), (int) loud.size());
    EXPECT_LT (state.engageAmount, 1.0);
    EXPECT_GT (state.engageAmount, 0.99);
    EXPECT_LT (loud.back(), 0.9); // reduction applied while ramping

    // Two more samples complete the ramp.
    std::vector<double> more (2, 0.9);
    m.processChannel (0, more.data(), 2);
    EXPECT_EQ (state.engageAmount, 1.0);
    EXPECT_GT (state.springDb + state.slewDb, 0.0);

    // Half a ramp of silence releases the detector while engageAmount is still falling.
    std::vector<double> silence ((size_t) rampSamples / 2, 0.0);
    m.processChannel (0, silence.data(), (int) silence.size());
    EXPECT_FALSE (state.engaged);
    EXPECT_GT (state.engageAmount, 0.0);
    EXPECT_LT (state.engageAmount, 1.0);

    // A full ramp more brings engageAmount and every reduction exactly to zero.
    silence.assign ((size_t) rampSamples, 0.0);
    m.processChannel (0, silence.data(), (int) silence.size());
    EXPECT_EQ (state.engageAmount, 0.0);
    EXPECT_EQ (state.springDb, 0.0);
    EXPECT_EQ (state.springVelocity, 0.0);
    EXPECT_EQ (state.slewDb, 0.0);
    EXPECT_EQ (state.envelope, 0.0);

    // Nothing of the reduction is left: a quiet signal passes untouched.
    const auto quiet = Varn::Testing::makeNoise (4000, 6, 0.6);
    // Modern flavour at 0 dB drive with peaks of 0.6 stays below the engage level, so the output
    // must equal the input.
    EXPECT_EQ (processMono (m, quiet), quiet);
}

INSTANTIATE_TEST_SUITE_P (Rates, ClipperEngageRamp, ::testing::Values (kRate, 8.0 * 44100.0, 8.0 * 96000.0));

TEST (Clipper, FlavourChangeClearsEveryStateAndRestartsFromScratch)
{
    const auto before = makeProgramme (40000, kRate, 8);
    const auto after = makeProgramme (30000, kRate, 9);

    // Both channels run in Modern at 12 dB until the spring holds a reduction.
    auto m = makeModule (kRate, 2, 12.0f, 1);
    for (int ch = 0; ch < 2; ++ch)
    {
        auto buffer = before;
        m.processChannel (ch, buffer.data(), (int) buffer.size());
    }
    ASSERT_GT (m.channels[0].springDb, 0.0);

    // The same flavour again keeps the stabiliser's state.
    const auto springBefore = m.channels[0].springDb;
    // Setting the same flavour again must not clear anything.
    m.setParameters (12.0f, 1);
    EXPECT_EQ (m.channels[0].springDb, springBefore);

    m.setParameters (12.0f, 2);
    for (const auto& s : m.channels)
        EXPECT_TRUE (stateIsCleared (m, s));

    auto fresh = makeModule (kRate, 2, 12.0f, 2);
    // After clearing, the module must behave like a newly prepared one.
    EXPECT_EQ (processMono (m, after), processMono (fresh, after));

    // Clearing zeroes the whole window in use, also after a shorter one was used.
    m.setParameters (12.0f, 0);
    EXPECT_TRUE (stateIsCleared (m, m.channels[0]));
}

TEST (Clipper, BlockStatisticsAreKeptPerChannelAndReset)
{
    auto m = makeModule (kRate, 2, 12.0f, 1);
    auto loud = Varn::Testing::makeNoise (5000, 10, 0.9);
    auto quiet = Varn::Testing::makeNoise (5000, 11, 0.1);

    m.resetBlockStatistics (5000);
    m.processChannel (0, loud.data(), 5000);
    m.processChannel (1, quiet.data(), 5000);

    EXPECT_EQ (m.blockLength, 5000);
    // Two channels of 5000 samples count as 10000, while blockLength stays 5000.
    EXPECT_EQ (m.blockSampleCount, 10000);
    EXPECT_GT (m.channelOverCounts[0], 0);
    EXPECT_EQ (m.channelOverCounts[1], 0);
    EXPECT_EQ (m.blockOverCount, m.channelOverCounts[0] + m.channelOverCounts[1]);
    EXPECT_GT (m.blockPeakIn, 1.0);
    EXPECT_LE (m.blockPeakOut, m.blockCeiling);

    // A reset sets the new block length and zeros every peak and counter, including each
    // channel's.
    m.resetBlockStatistics (64);
    EXPECT_EQ (m.blockLength, 64);
    EXPECT_EQ (m.blockPeakIn, 0.0);
    EXPECT_EQ (m.blockPeakOut, 0.0);
    EXPECT_EQ (m.blockOverCount, 0);
    EXPECT_EQ (m.blockSampleCount, 0);
    EXPECT_EQ (m.channelOverCounts, (std::vector<int64_t> { 0, 0 }));
}

//==============================================================================
TEST (Clipper, ExtremeAndDenormalInputStaysFinite)
{
    // Huge values, the largest doubles, denormals, zero and plain overloads.
    const double extremes[] = { 1.0e6, -1.0e6, 1.0e300, -1.0e300, DBL_MAX, -DBL_MAX, 4.9e-324, -4.9e-324,
                                DBL_MIN / 2.0, 1.0e-310, 0.0, 2.0, -2.0 };

    // Nine runs: index / 3 picks the SIMD level and index % 3 picks the flavour.
    for (int index = 0; index < 9; ++index)
    {
        // Every instruction set: the guard against non-finite samples is vector code.
        const auto level = (Varn::Simd::Level) (index / 3);
        const int flavour = index % 3;
        VarnTest::ScopedSimdLimit simd (level);
        if (! simd.isAvailable())
            continue;

        SCOPED_TRACE ("flavour " + std::to_string (flavour) + ", " + Varn::Simd::nameOf (level));
        auto m = makeModule (kRate, 1, 18.0f, flavour);

        std::vector<double> signal (40000);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = (i / 300) % 2 == 0 ? extremes[i % std::size (extremes)] : 0.5 * std::sin ((double) i * 0.01);

        // A NaN or infinity reaching the module directly must not poison it either.
        signal[1000] = std::nan ("");
        signal[2000] = INFINITY;

        const auto out = processMono (m, signal);
        for (double s : out)
            ASSERT_TRUE (std::isfinite (s) && std::abs (s) <= m.ceiling);

        const auto& st = m.channels[0];
        EXPECT_TRUE (std::isfinite (st.springDb) && std::isfinite (st.springVelocity) && std::isfinite (st.slewDb)
                     && std::isfinite (st.envelope) && std::isfinite (st.lastAbs));
        EXPECT_TRUE (std::isfinite (m.blockPeakIn));

        // After the extremes, a normal programme must still come out finite.
        const auto after = processMono (m, makeProgramme (20000, kRate, 12));
        for (double s : after)
            ASSERT_TRUE (std::isfinite (s));
    }
}

TEST (Clipper, ProcessingFlavourChangesAndClearingNeverAllocate)
{
    auto m = makeModule (kRate, 2, 10.0f, 1);
    auto signal = makeProgramme (20000, kRate, 13);

    // Only the loop and clearStates below are counted.
    VarnTest::AllocationCounter allocations;
    for (int flavour : { 0, 2, 1, 0 })
    {
        // Switching flavours between blocks must not allocate either.
        m.setParameters (10.0f, flavour);
        m.resetBlockStatistics (20000);
        m.processChannel (0, signal.data(), 20000);
        m.processChannel (1, signal.data(), 20000);
    }
    m.clearStates();
    EXPECT_EQ (allocations.count(), 0u);
}
