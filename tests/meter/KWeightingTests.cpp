/*
 * Checks a meter's K-weighting filter, a pair of biquads named shelf and highPass, each with
 * coefficients b0, b1, b2, a1, a2 and states s1, s2. The tests cover the coefficients at 48 kHz
 * and the pass-through before a usable rate is set. They also check that the measured gain at
 * several frequencies does not depend on the rate. Block energy accumulation must equal
 * sample-by-sample filtering, and a non-finite stretch must be followed by a restart from rest.
 * Paired passes, and any number of passes in one call at each SIMD level the CPU supports, must
 * give the same bits as single passes in the same order.
 */
#include "MeterTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>

using namespace MeterTest;

// The expected values are compared to 5e-8. The high-pass numerator is symmetric: b0 equals b2 at
// 0.9950274, and b1 is −2 × 0.9950274 = −1.9900548.
TEST (KWeighting, CoefficientsAt48kHz)
{
    KWeighting k;
    k.setSampleRate (48000.0);

    struct Case
    {
        const char* name;
        double actual, expected;
    };
    const Case cases[] = {
        // clang-format off
        { "shelf b0", k.shelf.b0, 1.5293262 },     { "shelf b1", k.shelf.b1, -2.6361289 },
        { "shelf b2", k.shelf.b2, 1.1584686 },     { "shelf a1", k.shelf.a1, -1.6537514 },
        { "shelf a2", k.shelf.a2, 0.7054173 },     { "high-pass b0", k.highPass.b0, 0.9950274 },
        { "high-pass b1", k.highPass.b1, -1.9900548 }, { "high-pass b2", k.highPass.b2, 0.9950274 },
        { "high-pass a1", k.highPass.a1, -1.9900424 }, { "high-pass a2", k.highPass.a2, 0.9900672 },
        // clang-format on
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.actual, c.expected, 5.0e-8) << c.name;
}

// A default-constructed filter, a zero rate and a NaN rate must all return each sample exactly as
// given.
TEST (KWeighting, PassesSamplesUnchangedUntilGivenAUsableRate)
{
    KWeighting fresh, zeroRate, nanRate;
    zeroRate.setSampleRate (0.0);
    nanRate.setSampleRate (std::numeric_limits<double>::quiet_NaN());

    for (auto* k : { &fresh, &zeroRate, &nanRate })
        for (double x : { 1.0, -0.5, 0.25, 0.0, 0.75 })
            EXPECT_EQ (k->processSample (x), x);
}

// Steady-state gain of the running filter, measured on sines, at several
// host rates: the shape must not depend on the rate.
TEST (KWeighting, ResponseIsTheSameAtEveryRate)
{
    struct Case
    {
        double frequency, expectedDb;
    };
    // The expected gain in dB of the weighting at each frequency, each checked to within 0.01 dB.
    const Case cases[] = { { 20.0, -13.32 }, { 100.0, -1.18 }, { 997.0, 0.43 }, { 10000.0, 4.00 } };

    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const auto& c : cases)
        {
            KWeighting k;
            k.setSampleRate (rate);
            // One second of samples lets the filter settle, and only the second second is
            // measured. At 44100 Hz that is 44100 samples of each.
            const int settle = (int) rate, measure = (int) rate;
            double inEnergy = 0.0, outEnergy = 0.0;
            for (int t = 0; t < settle + measure; ++t)
            {
                const double x = std::sin (2.0 * std::numbers::pi * c.frequency * t / rate);
                const double y = k.processSample (x);
                if (t >= settle)
                {
                    inEnergy += x * x;
                    outEnergy += y * y;
                }
            }
            // The gain is the output energy over the input energy in dB. Since both sums cover the
            // same samples, the sine's amplitude cancels out.
            EXPECT_NEAR (10.0 * std::log10 (outEnergy / inEnergy), c.expectedDb, 0.01)
                << c.frequency << " Hz at " << rate << " Hz";
        }
    }
}

TEST (KWeighting, BlockEnergyMatchesSampleBySampleAndRecoversFromNonFiniteInput)
{
    KWeighting block, single;
    block.setSampleRate (48000.0);
    single.setSampleRate (48000.0);

    Program p = silence (1, 600);
    addNoise (p, 0, -12.0, 0, 600, 7);

    // Each energy[t] must end as 0.25 + 1.41·y², with y taken from the single filter's
    // processSample at the same t.
    std::vector<double> energy (600, 0.25); // the block adds to what is there
    block.accumulateEnergy (p[0].data(), energy.data(), 600, 1.41);
    for (int t = 0; t < 600; ++t)
    {
        const double y = single.processSample (p[0][(size_t) t]);
        EXPECT_NEAR (energy[(size_t) t], 0.25 + 1.41 * y * y, 1.0e-14) << t;
    }

    // A NaN spoils its own stretch only; the next stretch is filtered from rest.
    std::vector<double> bad (64, 0.1);
    // The NaN is at index 10 of a 64-sample stretch. Afterwards the block filter must give exactly
    // what a fresh filter gives, so the stretch after a non-finite one starts from a reset state.
    bad[10] = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> scratch (64, 0.0);
    block.accumulateEnergy (bad.data(), scratch.data(), 64, 1.0);

    KWeighting rested;
    rested.setSampleRate (48000.0);
    std::vector<double> afterBad (600, 0.0), fromRest (600, 0.0);
    block.accumulateEnergy (p[0].data(), afterBad.data(), 600, 1.0);
    rested.accumulateEnergy (p[0].data(), fromRest.data(), 600, 1.0);
    EXPECT_EQ (afterBad, fromRest);
}

TEST (KWeighting, TwoChannelPassEqualsTwoOneChannelPasses)
{
    Program p = silence (2, 700);
    addNoise (p, 0, -10.0, 0, 700, 21);
    addSine (p, 1, 3000.0, -3.0, 0, 700);
    // The NaN at 300 lies in the first 350-sample stretch. The paired row is NaN from 300 to 349
    // and recovers at 350, where the next stretch starts from rest.
    p[0][300] = std::numeric_limits<double>::quiet_NaN(); // spoils the first channel only

    KWeighting pairA, pairB, singleA, singleB;
    for (auto* k : { &pairA, &pairB, &singleA, &singleB })
        k->setSampleRate (44100.0);

    std::vector<double> paired (700, 0.0), energyA (700, 0.0), energyB (700, 0.0);
    for (int start = 0; start < 700; start += 350) // two stretches: the states carry over
    {
        // The fields are, in order: filter, input and weight for the first channel, the same three
        // for the second, then the shared output row that receives both weighted energies.
        const KWeighting::PairPass pass { &pairA, p[0].data() + start, 1.0, &pairB, p[1].data() + start, 1.41, paired.data() + start };
        KWeighting::accumulateEnergy (&pass, 1, 350);
        singleA.accumulateEnergy (p[0].data() + start, energyA.data() + start, 350, 1.0);
        singleB.accumulateEnergy (p[1].data() + start, energyB.data() + start, 350, 1.41);
    }

    for (int t = 0; t < 700; ++t)
    {
        if (t >= 300 && t < 350)
            EXPECT_TRUE (std::isnan (paired[(size_t) t])) << t;
        else
            EXPECT_NEAR (paired[(size_t) t], energyA[(size_t) t] + energyB[(size_t) t], 1.0e-15) << t;
    }

    // After both stretches the paired filters' states must equal the singles' exactly, and the
    // clean channel B must keep its state.
    EXPECT_EQ (pairA.shelf.s1, singleA.shelf.s1);
    EXPECT_EQ (pairA.highPass.s2, singleA.highPass.s2);
    EXPECT_EQ (pairB.shelf.s1, singleB.shelf.s1) << "the other channel keeps its state";
    EXPECT_EQ (pairB.highPass.s2, singleB.highPass.s2);
}

// Passes of a block in one call, as many as a 9.1.6 bus needs between its
// input and output rows, on every instruction set this CPU has: the same
// bits as one pass at a time in the same order, states and a spoilt channel
// included.
TEST (KWeighting, PassesTogetherGiveWhatEachGivesAloneOnEveryInstructionSet)
{
    using Varn::Simd::Level;
    // There are seven passes over fourteen channels. Even channels get noise and odd channels get
    // sines at 200 + 997·c Hz. For example c = 13 gives 13161 Hz, still below the 22050 Hz Nyquist
    // limit at 44100 Hz.
    constexpr int numPasses = 7, numChannels = 2 * numPasses, length = 900;
    Program p = silence (numChannels, length);
    for (int c = 0; c < numChannels; ++c)
    {
        if (c % 2 == 0)
            addNoise (p, c, -10.0 - c, 0, length, 31 + (unsigned) c);
        else
            addSine (p, c, 200.0 + 997.0 * c, -1.0 - c, 0, length);
    }
    // Channel 5 belongs to pass 2, which writes to row 0 (2 % 2 = 0). Its stretch from 300 to 599
    // is spoilt there from sample 500 on.
    p[5][500] = std::numeric_limits<double>::infinity();

    struct Run
    {
        std::array<KWeighting, numChannels> filters;
        // Row 0 starts at 0.5 and row 1 at 0, so the passes add onto both a non-zero and a zero
        // start.
        std::array<std::vector<double>, 2> rows { std::vector<double> (length, 0.5), std::vector<double> (length, 0.0) };
    };
    // Alternate passes go to the two rows (the input's and the output's
    // pairs, as the meter lays them out).
    auto run = [&] (Level level, bool oneAtATime) {
        Run r;
        for (auto& k : r.filters)
            k.setSampleRate (44100.0);
        for (int start = 0; start < length; start += 300) // the states carry over
        {
            std::array<KWeighting::PairPass, numPasses> passes;
            // Pass i weights its first channel by 1.0 + 0.1·i and its second by 1.41. It adds into
            // row i % 2, so passes 0, 2, 4 and 6 share row 0 and passes 1, 3 and 5 share row 1.
            // The order of the additions therefore shapes the bits.
            for (int i = 0; i < numPasses; ++i)
                passes[(size_t) i] = { &r.filters[(size_t) (2 * i)], p[(size_t) (2 * i)].data() + start, 1.0 + 0.1 * i,
                                       &r.filters[(size_t) (2 * i + 1)], p[(size_t) (2 * i + 1)].data() + start, 1.41,
                                       r.rows[(size_t) (i % 2)].data() + start };
            // One at a time uses the call without a level, the reference path for the batched
            // calls below.
            if (oneAtATime)
                for (const auto& pass : passes)
                    KWeighting::accumulateEnergy (&pass, 1, 300);
            else
                KWeighting::accumulateEnergy (passes.data(), numPasses, 300, level);
        }
        return r;
    };

    // The reference is always the baseline level with one pass per call.
    const Run want = run (Level::baseline, true);
    EXPECT_FALSE (std::isfinite (want.rows[0][500])) << "the spoilt stretch shows";
    EXPECT_TRUE (std::isfinite (want.rows[0][700])) << "and only that stretch";
    // Levels above Varn::Simd::supported() are skipped. The rows are compared with memcmp so that
    // the spoilt NaN or infinite samples must match bit for bit, which a floating-point equality
    // would reject.
    for (Level level : { Level::baseline, Level::avx2, Level::avx512 })
    {
        if (Varn::Simd::supported() < level)
            continue;
        const Run got = run (level, false);
        for (size_t row = 0; row < 2; ++row)
            EXPECT_EQ (0, std::memcmp (got.rows[row].data(), want.rows[row].data(), length * sizeof (double)))
                << Varn::Simd::nameOf (level) << ", row " << row;
        for (size_t c = 0; c < numChannels; ++c)
        {
            // All four filter states of every channel must also match exactly, because they carry
            // into the next stretch.
            EXPECT_EQ (got.filters[c].shelf.s1, want.filters[c].shelf.s1) << c;
            EXPECT_EQ (got.filters[c].shelf.s2, want.filters[c].shelf.s2) << c;
            EXPECT_EQ (got.filters[c].highPass.s1, want.filters[c].highPass.s1) << c;
            EXPECT_EQ (got.filters[c].highPass.s2, want.filters[c].highPass.s2) << c;
        }
    }
}
