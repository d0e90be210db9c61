/*
 * Tests the loudness-match gains and the published readings of VarnMeter. The match tests either
 * write the short-term loudness fields directly or feed audio, then call tryEngageMatch. They
 * check the two gains and the difference, and how resetAccumulating and releaseMatch clear them.
 * The publish tests check the starting values of a MeterReadings, the values that fresh and
 * prepared meters publish, and the -140 dB floor of each peak reading. The last test checks when
 * loudnessValid turns true while hand-set VarnDspModule block statistics drive the clipping
 * readings.
 */
#include "MeterTestSupport.h"

#include "dsp/VarnDspModule.h"

#include <gtest/gtest.h>

#include <limits>

using namespace MeterTest;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Writes the two short-term values straight into the meter, so a match test needs no audio and no
// preparation.
void engageWith (VarnMeter& meter, float in, float out)
{
    meter.inShortTermLufs = in;
    meter.outShortTermLufs = out;
}
} // namespace

TEST (Match, CapturesTheDifferenceAsACutNeverABoost)
{
    struct Case
    {
        float in, out;
        double processedDb, bypassDb, difference;
    };
    // The difference passes through a soft limit of 18 tanh (d / 18) dB: 4 dB gives 3.94, but 40
    // dB gives only 17.58, since the cut approaches 18 dB without reaching it.
    const double c4 = 18.0 * std::tanh (4.0 / 18.0);   // 3.94
    const double c40 = 18.0 * std::tanh (40.0 / 18.0); // 17.58, soft-limited
    // The difference is input minus output. Input -14 and output -10 give -4: the output is
    // louder, so the processed gain takes the cut. A positive difference cuts the bypass gain
    // instead.
    const Case cases[] = {
        { -14.0f, -10.0f, -c4, 0.0, -4.0 }, // output louder: the output is lowered
        { -10.0f, -14.0f, 0.0, -c4, 4.0 },  // input louder: bypass is lowered
        { -10.0f, -50.0f, 0.0, -c40, 40.0 },
        { -50.0f, -10.0f, -c40, 0.0, -40.0 },
        { -23.0f, -23.0f, 0.0, 0.0, 0.0 },
    };

    EXPECT_NEAR (c40, 17.6, 0.05);
    for (const auto& c : cases)
    {
        VarnMeter meter;
        engageWith (meter, c.in, c.out);
        ASSERT_TRUE (meter.tryEngageMatch()) << c.in << " / " << c.out;
        EXPECT_NEAR (meter.matchProcessedDb, c.processedDb, 1.0e-5) << c.in << " / " << c.out;
        EXPECT_NEAR (meter.matchBypassDb, c.bypassDb, 1.0e-5) << c.in << " / " << c.out;
        EXPECT_NEAR (meter.matchDifference, c.difference, 1.0e-5) << c.in << " / " << c.out;
    }
}

TEST (Match, RefusesWithoutTwoShortTermValuesAndClearsTheGains)
{
    struct Case
    {
        float in, out;
    };
    // -100 is the no-value reading, and -120 lies below it. NaN and the infinities must refuse
    // too.
    const Case cases[] = {
        // clang-format off
        { -100.0f, -10.0f }, { -10.0f, -100.0f }, { -100.0f, -100.0f }, { -120.0f, -10.0f },
        { kNaN, -10.0f },    { -10.0f, kNaN },    { kInf, -10.0f },     { -10.0f, -kInf },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        VarnMeter meter;
        // A valid engagement first leaves a non-zero bypass gain, so the later refusal can be seen
        // to clear it.
        engageWith (meter, -10.0f, -20.0f);
        ASSERT_TRUE (meter.tryEngageMatch());
        ASSERT_NE (meter.matchBypassDb, 0.0f);

        engageWith (meter, c.in, c.out);
        EXPECT_FALSE (meter.tryEngageMatch()) << c.in << " / " << c.out;
        EXPECT_EQ (meter.matchProcessedDb, 0.0f);
        EXPECT_EQ (meter.matchBypassDb, 0.0f);
    }
}

TEST (Match, FollowsTheMeasuredLoudness)
{
    VarnMeter meter;
    prepareStereo (meter);
    EXPECT_TRUE (meter.matchCancelled) << "preparation cancels MATCH";
    EXPECT_FALSE (meter.tryEngageMatch()) << "nothing measured yet";

    Program input = silence (2, (int) kRate), output = silence (2, (int) kRate);
    addSine (input, 0, 997.0, -12.0, 0, (int) kRate);
    addSine (output, 0, 997.0, -6.0, 0, (int) kRate);

    // Only the first 4800 samples of input are fed, and no output at all.
    feed (meter, input, 480, false, 0, 4800);
    EXPECT_FALSE (meter.tryEngageMatch()) << "the output has no short-term value yet";

    feed (meter, output, 480, true);
    // The input resumes at sample 4800, where it stopped, so both sides end with a second of tone.
    feed (meter, input, 480, false, 4800);
    ASSERT_TRUE (meter.tryEngageMatch());
    // Input -12 and output -6 give -6, so the processed gain takes 18 tanh (-6 / 18), about -5.79,
    // and bypass stays at 0.
    EXPECT_NEAR (meter.matchDifference, -6.0, 0.02);
    EXPECT_NEAR (meter.matchProcessedDb, 18.0 * std::tanh (-6.0 / 18.0), 0.02);
    EXPECT_EQ (meter.matchBypassDb, 0.0f);
}

TEST (Match, PartialResetKeepsTheGainsFullResetCancels)
{
    VarnMeter meter;
    prepareStereo (meter);
    meter.matchCancelled = false; // the editor has handled the cancel of the preparation

    engageWith (meter, -14.0f, -10.0f);
    ASSERT_TRUE (meter.tryEngageMatch());
    const float processed = meter.matchProcessedDb, difference = meter.matchDifference;

    // The partial reset keeps the processed gain and the difference and leaves matchCancelled
    // false, but it drops both short-term values.
    meter.resetAccumulating (false);
    EXPECT_EQ (meter.matchProcessedDb, processed);
    EXPECT_EQ (meter.matchBypassDb, 0.0f);
    EXPECT_EQ (meter.matchDifference, difference);
    EXPECT_FALSE (meter.matchCancelled);
    EXPECT_EQ (meter.outShortTermLufs, -100.0f);
    EXPECT_EQ (meter.inShortTermLufs, -100.0f);

    // The full reset zeroes the gains and the difference and raises matchCancelled, as preparation
    // does.
    meter.resetAccumulating (true);
    EXPECT_EQ (meter.matchProcessedDb, 0.0f);
    EXPECT_EQ (meter.matchBypassDb, 0.0f);
    EXPECT_EQ (meter.matchDifference, 0.0f);
    EXPECT_TRUE (meter.matchCancelled);

    engageWith (meter, -10.0f, -14.0f);
    ASSERT_TRUE (meter.tryEngageMatch());
    // Releasing zeroes all three values without any reset.
    meter.releaseMatch();
    EXPECT_EQ (meter.matchProcessedDb, 0.0f);
    EXPECT_EQ (meter.matchBypassDb, 0.0f);
    EXPECT_EQ (meter.matchDifference, 0.0f);
}

//==============================================================================
TEST (Publish, InitialValuesBeforeAnything)
{
    // The defaults every reading must show: -140 dB for levels, -100 LUFS, zero elsewhere and
    // loudness not valid.
    auto expectInitial = [] (const MeterReadings& r, const char* when) {
        EXPECT_EQ (r.peakInDb, -140.0f) << when;
        EXPECT_EQ (r.clipDepthDb, 0.0f) << when;
        EXPECT_EQ (r.signalDb, -140.0f) << when;
        EXPECT_EQ (r.clipRingDb, 0.0f) << when;
        EXPECT_EQ (r.clipPercent, 0.0f) << when;
        EXPECT_EQ (r.truePeakDb, -140.0f) << when;
        EXPECT_EQ (r.truePeakMaxDb, -140.0f) << when;
        EXPECT_EQ (r.integratedLufs, -100.0f) << when;
        EXPECT_EQ (r.lraLu, 0.0f) << when;
        EXPECT_EQ (r.lfePeakDb, -140.0f) << when;
        EXPECT_EQ (r.clipBalanceFront, 0.0f) << when;
        EXPECT_EQ (r.clipBalanceSurround, 0.0f) << when;
        EXPECT_EQ (r.clipBalanceHeight, 0.0f) << when;
        EXPECT_FALSE (r.loudnessValid) << when;
    };

    MeterReadings untouched;
    expectInitial (untouched, "never written");

    VarnMeter fresh;
    MeterReadings r;
    // Stale values are planted first, so the checks prove that publish writes these fields rather
    // than leaving them.
    r.peakInDb = 3.0f;
    r.integratedLufs = -5.0f;
    r.clipPercent = 50.0f;
    r.loudnessValid = true;
    fresh.publish (r);
    expectInitial (r, "constructed meter");

    VarnMeter prepared;
    prepareFiveOne (prepared);
    prepared.publish (r);
    expectInitial (r, "prepared meter");
}

TEST (Publish, PeakReadingsFloorAtMinus140)
{
    struct Field
    {
        const char* name;
        // Pointers to members pair each meter level with the reading it feeds, so one loop covers
        // all five.
        double VarnMeter::*value;
        std::atomic<float> MeterReadings::*reading;
    };
    const Field fields[] = {
        { "PK IN", &VarnMeter::heldPeakIn, &MeterReadings::peakInDb },
        { "signal arc", &VarnMeter::smoothedPeakIn, &MeterReadings::signalDb },
        { "TP", &VarnMeter::heldTruePeak, &MeterReadings::truePeakDb },
        { "TP MAX", &VarnMeter::truePeakMax, &MeterReadings::truePeakMaxDb },
        { "LFE PEAK", &VarnMeter::lfePeakMax, &MeterReadings::lfePeakDb },
    };
    struct Level
    {
        double linear;
        float expectedDb;
    };
    // A reading is 20 log10 of the level, floored at -140. 1e-7 gives exactly -140 and 2e-7 gives
    // -133.98, while 0 and 1e-9 (-180) read as the floor.
    const Level levels[] = {
        { 0.0, -140.0f },
        { 1.0e-9, -140.0f },
        { 1.0e-7, -140.0f },
        { 2.0e-7, -133.9794f },
        { 0.5, -6.0206f },
        { 1.0, 0.0f },
        { 2.0, 6.0206f },
    };

    for (const auto& f : fields)
    {
        for (const auto& l : levels)
        {
            VarnMeter meter;
            MeterReadings r;
            // Only one field is set on a fresh meter, so each reading is seen apart from the
            // others.
            meter.*(f.value) = l.linear;
            meter.publish (r);
            EXPECT_NEAR ((r.*(f.reading)).load(), l.expectedDb, 1.0e-3) << f.name << " at " << l.linear;
        }
    }
}

TEST (Publish, LoudnessBecomesValidWithTheFirstGatedBlock)
{
    VarnMeter meter;
    prepareStereo (meter);
    VarnDspModule clipper;
    MeterReadings r;

    Program tone = silence (2, 10 * 4800);
    addSine (tone, 0, 997.0, -6.0, 0, 10 * 4800);

    // Heavy clipping and overs: the alarm's other conditions hold from the start.
    clipper.blockPeakIn = 4.0;
    clipper.blockPeakOut = 1.5;
    // The module's statistics are set by hand rather than produced by running it; the loop expects
    // them to give a clip depth above 3 dB and a true-peak maximum above 0 dB.
    clipper.blockCeiling = 0.97724;
    clipper.blockLength = 8 * 4800;

    // Each pass pulls the statistics and feeds exactly one 4800-sample frame. Validity must turn
    // true at the fourth frame and then stay true.
    for (int frame = 1; frame <= 6; ++frame)
    {
        meter.updateBlockStatistics (clipper);
        feed (meter, tone, 4800, true, (frame - 1) * 4800, frame * 4800);
        meter.publish (r);
        EXPECT_GT (r.clipDepthDb, 3.0f);
        EXPECT_GT (r.truePeakMaxDb, 0.0f);
        EXPECT_EQ (r.loudnessValid, frame >= 4) << "after " << frame * 100 << " ms";
    }

    // After the partial reset, validity is lost even though the clipping statistics are unchanged.
    meter.resetAccumulating (false);
    meter.publish (r);
    EXPECT_FALSE (r.loudnessValid);

    // Silence never passes the absolute gate (a fresh meter: the filters keep
    // ringing from the tone across a reset).
    VarnMeter silent;
    prepareStereo (silent);
    Program quiet = silence (2, 5 * (int) kRate);
    // Five seconds of digital silence in 512-sample blocks.
    feed (silent, quiet, 512);
    silent.publish (r);
    EXPECT_FALSE (r.loudnessValid);
}
