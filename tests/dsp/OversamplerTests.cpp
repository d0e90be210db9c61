/*
 * Checks the three-stage 2x polyphase oversampler, both one PolyphaseStage2x and the whole
 * Oversampler8x chain, against LiteralStage, a reference that shifts its history once per sample.
 * The exactness tests set a SIMD level with ScopedSimdLimit, feed noise in varied block sizes and
 * require zero difference from the reference. The behaviour tests check the coefficient tables,
 * latency, block splitting, skipped channels, reset, degenerate input and the absence of
 * allocation. Oversampler8x is always prepared first. Between upsample and downsample, the
 * oversampled samples are read and written through getOversampledChannels.
 */
#include "TestSignals.h"
#include "dsp/Oversampler8x.h"
#include "dsp/VarnDspModule.h"

#include "AllocationCounter.h"
#include "SimdLevels.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace
{
// One 2x stage exactly as the textbook loop: the history is shifted by one
// entry for every input sample and each output sums its taps in ascending
// order, each multiply-add fused (std::fma) or rounded twice.
struct LiteralStage
{
    // Both histories start zeroed and one tap long, so the first outputs see silence before the
    // signal; state persists across calls, so consecutive blocks chain like one stream.
    LiteralStage (const double* taps, int numTaps, bool fusedMultiplyAdd)
        : h (taps, taps + numTaps), up ((size_t) numTaps, 0.0), down ((size_t) numTaps, 0.0), fused (fusedMultiplyAdd)
    {
    }

    // Choosing between one rounding (fma) and two (add of a rounded product) lets the reference
    // match the kernels bit for bit on each instruction set.
    double multiplyAdd (double a, double b, double sum) const { return fused ? std::fma (a, b, sum) : sum + a * b; }

    // Moves every entry one index up and puts x at index 0, so index 0 is always the newest
    // sample: {a, b, c} becomes {x, a, b}; the oldest entry falls off. An empty history is left as
    // is.
    static void push (std::vector<double>& history, double x)
    {
        for (size_t k = history.size(); k-- > 1;)
            history[k] = history[k - 1];
        if (! history.empty())
            history[0] = x;
    }

    // Each input yields two outputs: even-indexed taps give the first and odd-indexed taps the
    // second, both against the same history. Each phase sums to about 0.5, so the factor 2
    // restores unity gain. With the single tap 0.25, input 1.0 gives 0.5 then 0.0, because the odd
    // loop never runs.
    std::vector<double> upsample (const std::vector<double>& in)
    {
        std::vector<double> out;
        for (double x : in)
        {
            push (up, x);
            double even = 0.0, odd = 0.0;
            for (size_t j = 0; 2 * j < h.size(); ++j)
                even = multiplyAdd (h[2 * j], up[j], even);
            for (size_t j = 0; 2 * j + 1 < h.size(); ++j)
                odd = multiplyAdd (h[2 * j + 1], up[j], odd);
            out.push_back (2.0 * even);
            out.push_back (2.0 * odd);
        }
        return out;
    }

    // Consumes the input in pairs, so an odd last sample is dropped. Both samples of a pair are
    // pushed before the full-length sum, so down[0] holds the second one. With the single tap
    // 0.25, {1, -2, 3, 4} gives 0.25 * -2 = -0.5 and 0.25 * 4 = 1.0.
    std::vector<double> downsample (const std::vector<double>& in)
    {
        std::vector<double> out;
        for (size_t m = 0; m < in.size() / 2; ++m)
        {
            push (down, in[2 * m]);
            push (down, in[2 * m + 1]);
            double sum = 0.0;
            for (size_t k = 0; k < h.size(); ++k)
                sum = multiplyAdd (h[k], down[k], sum);
            out.push_back (sum);
        }
        return out;
    }

    // h holds the taps, up is the history in input samples and down the history in oversampled
    // samples.
    std::vector<double> h, up, down;
    bool fused;
};

// Output starts filled with -7.0, so any sample the stage leaves unwritten shows up in a
// comparison; one channel is passed as a one-entry pointer array.
std::vector<double> stageUp (PolyphaseStage2x& stage, const std::vector<double>& in)
{
    std::vector<double> out (2 * in.size(), -7.0);
    const double* src = in.data();
    double* dst = out.data();
    stage.upsample (&src, (int) in.size(), &dst, 1);
    return out;
}

// Half as many outputs as inputs; an odd last input sample has no output slot.
std::vector<double> stageDown (PolyphaseStage2x& stage, const std::vector<double>& in)
{
    std::vector<double> out (in.size() / 2, -7.0);
    const double* src = in.data();
    double* dst = out.data();
    stage.downsample (&src, (int) in.size(), &dst, 1);
    return out;
}

// Runs host-rate channels up and down through the oversampler in blocks of
// the given sizes, without a clipper in between.
std::vector<std::vector<double>> roundTrip (Oversampler8x& os, std::vector<std::vector<double>> signal, const std::vector<int>& blocks)
{
    // Block sizes cycle through the list and the last block is cut to what remains. The downsample
    // writes back into the same host buffers, so the returned copy holds the round-trip output.
    const int numChannels = (int) signal.size();
    int pos = 0;
    for (size_t b = 0; pos < (int) signal[0].size(); ++b)
    {
        const int n = std::min (blocks[b % blocks.size()], (int) signal[0].size() - pos);
        std::vector<double*> ptrs;
        for (auto& ch : signal)
            ptrs.push_back (ch.data() + pos);
        os.upsample (ptrs.data(), numChannels, n);
        os.downsample (ptrs.data(), numChannels, n);
        pos += n;
    }
    return signal;
}

// tableSize counts a trailing entry that the table test requires to be zero; numTaps leaves it
// out.
struct StageSpec
{
    const double* taps;
    int tableSize;
    int numTaps;
};

const StageSpec kStages[] = {
    { OversamplerCoeffs::kStage1Coeffs, 66, 65 },
    { OversamplerCoeffs::kStage2Coeffs, 50, 49 },
    { OversamplerCoeffs::kStage3Coeffs, 34, 33 },
};
} // namespace

//==============================================================================
TEST (OversamplerTables, HaveTheirLengthsAndUnityGain)
{
    EXPECT_EQ (std::size (OversamplerCoeffs::kStage1Coeffs), 66u);
    EXPECT_EQ (std::size (OversamplerCoeffs::kStage2Coeffs), 50u);
    EXPECT_EQ (std::size (OversamplerCoeffs::kStage3Coeffs), 34u);

    for (const auto& row : kStages)
    {
        // The padding entry must be exactly zero, so ignoring it changes neither the sum nor the
        // filter.
        EXPECT_EQ (row.taps[row.tableSize - 1], 0.0);
        const double sum = std::accumulate (row.taps, row.taps + row.tableSize, 0.0);
        EXPECT_NEAR (sum, 1.0, 1.0e-9);

        double even = 0.0, odd = 0.0;
        for (int k = 0; k < row.tableSize; ++k)
            (k % 2 == 0 ? even : odd) += row.taps[k];
        // Each polyphase branch must carry half the gain; this is why the reference upsampler
        // doubles each output.
        EXPECT_NEAR (even, 0.5, 0.005);
        EXPECT_NEAR (odd, 0.5, 0.005);
    }

    Oversampler8x os;
    // The stages take one tap fewer than their tables, so the zero padding entry is never used.
    EXPECT_EQ (os.stage1.numTaps, 65);
    EXPECT_EQ (os.stage2.numTaps, 49);
    EXPECT_EQ (os.stage3.numTaps, 33);
    EXPECT_EQ (os.stage1.coefficients, std::vector<double> (OversamplerCoeffs::kStage1Coeffs, OversamplerCoeffs::kStage1Coeffs + 65));
    // Three host samples of latency; the impulse test below expects its peak exactly three samples
    // late.
    EXPECT_EQ (os.latencySamples, 3);
}

//==============================================================================
// The stage's chunked work lines must give exactly what the shift-per-sample
// loop gives, for every tap count including the degenerate ones and for
// blocks shorter and longer than a chunk.

struct StageCase
{
    std::string name;
    int numTaps; // taken from the stage 1 table
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo (const StageCase& c, std::ostream* os)
{
    *os << c.name;
}

// Every output sums its taps in the loop's order, fused where the
// instruction set fuses, so the kernels round exactly like the loop.
::testing::AssertionResult matchesLiteral (const std::vector<double>& got, const std::vector<double>& want)
{
    // A length mismatch is reported before any samples are compared, so the loop below never reads
    // past either vector.
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " samples instead of " << want.size();

    // Zero tolerance: any rounding difference fails. Written as a negated <=, so a NaN also fails.
    const double tolerance = 0.0;
    for (size_t i = 0; i < got.size(); ++i)
        if (! (std::abs (got[i] - want[i]) <= tolerance))
            return ::testing::AssertionFailure() << "sample " << i << ": " << got[i] << " instead of " << want[i];
    return ::testing::AssertionSuccess();
}

class StageAgainstLiteral : public ::testing::TestWithParam<std::tuple<StageCase, Varn::Simd::Level>>
{
};

// Three channels: a pair sharing its vectors and a lone one beside silence,
// each against a literal stage of its own.
TEST_P (StageAgainstLiteral, MatchesOverBlocksOfAnySize)
{
    // Caps the dispatch at the tested level for this scope; levels the CPU cannot run are skipped
    // rather than failed.
    VarnTest::ScopedSimdLimit simd (std::get<1> (GetParam()));
    if (! simd.isAvailable())
        GTEST_SKIP() << "this CPU lacks " << Varn::Simd::nameOf (std::get<1> (GetParam()));

    constexpr int numChannels = 3;
    const int numTaps = std::get<0> (GetParam()).numTaps;
    // Every instantiated count is at most 65, so the stage-1 table always supplies enough taps;
    // for 0 taps the vectors stay empty.
    const double* taps = numTaps <= 65 ? OversamplerCoeffs::kStage1Coeffs : nullptr;
    PolyphaseStage2x stage (taps, numTaps);
    stage.prepare (numChannels);
    // Every channel's reference is a copy of one fresh prototype, so all start with zeroed
    // histories, like the prepared stage.
    std::vector<LiteralStage> literal (numChannels, LiteralStage (taps, numTaps, Varn::Simd::fusesMultiplyAdd (std::get<1> (GetParam()))));

    std::vector<std::vector<double>> input;
    for (int ch = 0; ch < numChannels; ++ch)
        input.push_back (Varn::Testing::makeNoise (5000, 21 + (unsigned) ch));
    // Sizes range from single samples to near 256, exactly 256, just past it and 999, with a 1
    // after 600, so the 5000 samples end in a short remainder.
    const int blocks[] = { 1, 2, 3, 7, 64, 255, 256, 257, 600, 1, 999 };

    size_t pos = 0;
    for (size_t b = 0; pos < input[0].size(); ++b)
    {
        const size_t n = std::min ((size_t) blocks[b % std::size (blocks)], input[0].size() - pos);
        std::vector<std::vector<double>> block, up, pairs, down;
        std::vector<const double*> blockPointers, pairPointers;
        std::vector<double*> upPointers, downPointers;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            block.emplace_back (input[(size_t) ch].begin() + (std::ptrdiff_t) pos, input[(size_t) ch].begin() + (std::ptrdiff_t) (pos + n));
            up.emplace_back (2 * n, -7.0);
            // Even lengths, so the decimator sees every sample of the stream.
            pairs.emplace_back (2 * n);
            for (size_t i = 0; i < n; ++i)
                pairs.back()[2 * i] = pairs.back()[2 * i + 1] = block.back()[i] * 0.5 + (double) i * 1.0e-3;
            down.emplace_back (n, -7.0);
        }
        for (int ch = 0; ch < numChannels; ++ch)
        {
            blockPointers.push_back (block[(size_t) ch].data());
            upPointers.push_back (up[(size_t) ch].data());
            pairPointers.push_back (pairs[(size_t) ch].data());
            downPointers.push_back (down[(size_t) ch].data());
        }

        // Both calls advance the stage's state, and the references are driven with the same blocks
        // right after, so both sides carry history across blocks the same way.
        stage.upsample (blockPointers.data(), (int) n, upPointers.data(), numChannels);
        stage.downsample (pairPointers.data(), (int) (2 * n), downPointers.data(), numChannels);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& lit = literal[(size_t) ch];
            ASSERT_TRUE (matchesLiteral (up[(size_t) ch], lit.upsample (block[(size_t) ch]))) << "up, channel " << ch << ", block at " << pos;
            ASSERT_TRUE (matchesLiteral (down[(size_t) ch], lit.downsample (pairs[(size_t) ch]))) << "down, channel " << ch << ", block at " << pos;
        }
        pos += n;
    }
}

// Covers the three real stage sizes, an even count and the degenerate 2, 1 and 0 taps, at each
// SIMD level; the lambda joins the case name and level name into the test name.
INSTANTIATE_TEST_SUITE_P (
    TapCounts,
    StageAgainstLiteral,
    ::testing::Combine (
        ::testing::Values (StageCase { "Stage1", 65 }, StageCase { "Stage2Size", 49 }, StageCase { "Stage3Size", 33 },
                           StageCase { "EvenCount", 64 }, StageCase { "Two", 2 }, StageCase { "One", 1 }, StageCase { "None", 0 }),
        VarnTest::kSimdLevels),
    [] (const auto& caseInfo) { return std::get<0> (caseInfo.param).name + "_" + Varn::Simd::nameOf (std::get<1> (caseInfo.param)); });

// The whole chain against three literal stages, stereo, in host blocks of
// the prepared size and shorter ones, so every stage crosses its chunk
// boundaries at different places.
// Channels go through in pairs; a lone one (mono, the last of three) takes
// both lanes of its pair for blocks that can be split, and one lane for the
// others (odd or short), so the blocks alternate between the two.
class OversamplerAgainstLiteral : public ::testing::TestWithParam<std::tuple<Varn::Simd::Level, int>>
{
};

TEST_P (OversamplerAgainstLiteral, UpAndDownMatchTheLoops)
{
    const auto level = std::get<0> (GetParam());
    const int channels = std::get<1> (GetParam());
    VarnTest::ScopedSimdLimit simd (level);
    if (! simd.isAvailable())
        GTEST_SKIP() << "this CPU lacks " << Varn::Simd::nameOf (level);

    constexpr int maxBlock = 300;
    Oversampler8x os;
    // No block below exceeds 300, so no call is clipped by the prepared size.
    os.prepare (channels, maxBlock);

    // One chain of three references per channel, in the order of the oversampler's stages.
    std::vector<std::vector<LiteralStage>> literal ((size_t) channels);
    for (auto& chain : literal)
        for (const auto& row : kStages)
            chain.emplace_back (row.taps, row.numTaps, Varn::Simd::fusesMultiplyAdd (level));

    std::vector<std::vector<double>> input;
    for (int ch = 0; ch < channels; ++ch)
        input.push_back (Varn::Testing::makeNoise (3000, (unsigned) (31 + ch)));
    const int blocks[] = { 300, 1, 97, 300, 255, 64, 62, 33, 300 };
    size_t pos = 0;
    for (size_t b = 0; pos < input[0].size(); ++b)
    {
        const int n = (int) std::min ((size_t) blocks[b % std::size (blocks)], input[0].size() - pos);
        std::vector<std::vector<double>> host ((size_t) channels);
        std::vector<double*> ptrs;
        for (int ch = 0; ch < channels; ++ch)
        {
            host[(size_t) ch].assign (input[(size_t) ch].begin() + (std::ptrdiff_t) pos, input[(size_t) ch].begin() + (std::ptrdiff_t) pos + n);
            ptrs.push_back (host[(size_t) ch].data());
        }

        // Fills the oversampler's internal buffers with 8n samples per channel, read back through
        // getOversampledChannels.
        os.upsample (ptrs.data(), channels, n);
        for (int ch = 0; ch < channels; ++ch)
        {
            auto& chain = literal[(size_t) ch];
            // Three 2x upsamplers in series give the 8x signal for comparison.
            auto up = chain[2].upsample (chain[1].upsample (chain[0].upsample (host[(size_t) ch])));
            const double* got = os.getOversampledChannels()[ch];
            ASSERT_TRUE (matchesLiteral (std::vector<double> (got, got + 8 * n), up)) << "up, channel " << ch << " at " << pos;

            // A bend in the middle, as the clipper would make, before the way down.
            for (auto& s : up)
                s = std::tanh (3.0 * s);
            // Writes the bent signal back into the oversampler's own buffer, so the downsample
            // below processes exactly what the reference does.
            std::copy (up.begin(), up.end(), os.getOversampledChannels()[ch]);
        }

        // Writes the n host-rate results back into the host buffers through ptrs, overwriting the
        // input copy.
        os.downsample (ptrs.data(), channels, n);
        for (int ch = 0; ch < channels; ++ch)
        {
            auto& chain = literal[(size_t) ch];
            std::vector<double> up (os.getOversampledChannels()[ch], os.getOversampledChannels()[ch] + 8 * n);
            // The way down runs the stages in reverse, the highest-rate stage first.
            const auto down = chain[0].downsample (chain[1].downsample (chain[2].downsample (up)));
            ASSERT_TRUE (matchesLiteral (host[(size_t) ch], down)) << "down, channel " << ch << " at " << pos;
        }
        pos += (size_t) n;
    }
}

// Two, one and three channels cover a full pair, a lone mono channel and a pair plus a lone third.
INSTANTIATE_TEST_SUITE_P (InstructionSets, OversamplerAgainstLiteral, ::testing::Combine (VarnTest::kSimdLevels, ::testing::Values (2, 1, 3)),
                          [] (const auto& caseInfo) {
                              return std::string (Varn::Simd::nameOf (std::get<0> (caseInfo.param))) + "_" + std::to_string (std::get<1> (caseInfo.param))
                                     + "_channels";
                          });

TEST (PolyphaseStage, DegenerateTapCountsFollowTheirShortcuts)
{
    const double taps[] = { 0.25, 0.75 };
    const std::vector<double> in = { 1.0, -2.0, 3.0, 4.0 };

    // One tap, 0.25: each input x upsamples to 2 * 0.25 * x and 0.0. Each pair downsamples to 0.25
    // times its second sample, as the reference trace gives.
    PolyphaseStage2x one (taps, 1);
    one.prepare (1);
    EXPECT_EQ (stageUp (one, in), (std::vector<double> { 0.5, 0.0, -1.0, 0.0, 1.5, 0.0, 2.0, 0.0 }));
    EXPECT_EQ (stageDown (one, in), (std::vector<double> { -0.5, 1.0 }));

    // No taps: every output is zero, but the counts stay two per input up and one per pair down.
    PolyphaseStage2x none (taps, 0);
    none.prepare (1);
    EXPECT_EQ (stageUp (none, in), std::vector<double> (8, 0.0));
    EXPECT_EQ (stageDown (none, in), std::vector<double> (2, 0.0));
}

TEST (PolyphaseStage, TooShortBlocksAndNoChannelsDoNothing)
{
    PolyphaseStage2x stage (OversamplerCoeffs::kStage3Coeffs, 33);
    stage.prepare (1);

    std::vector<double> in = { 1.0 };
    std::vector<double> out (4, -7.0);
    const double* src = in.data();
    double* dst = out.data();

    // One sample makes no pair, zero samples and zero channels leave nothing to do; all three
    // calls must leave the -7.0 sentinels.
    stage.downsample (&src, 1, &dst, 1);
    stage.upsample (&src, 0, &dst, 1);
    stage.upsample (&src, 1, &dst, 0);
    EXPECT_EQ (out, std::vector<double> (4, -7.0));
    // The unpaired sample was not stored in the downsample history either.
    for (double v : stage.downLines[0])
        EXPECT_EQ (v, 0.0);
}

// Nine samples make four pairs and a leftover.
TEST (PolyphaseStage, DownsampleIgnoresAnOddLastSample)
{
    const auto input = Varn::Testing::makeNoise (9, 22);

    PolyphaseStage2x odd (OversamplerCoeffs::kStage2Coeffs, 49);
    PolyphaseStage2x even (OversamplerCoeffs::kStage2Coeffs, 49);
    odd.prepare (1);
    even.prepare (1);

    std::vector<double> out (5, -7.0);
    const double* src = input.data();
    double* dst = out.data();
    odd.downsample (&src, 9, &dst, 1);
    // Only four outputs are written; the fifth slot keeps its sentinel.
    EXPECT_EQ (out[4], -7.0);

    const std::vector<double> firstEight (input.begin(), input.begin() + 8);
    // The first four outputs equal those of a twin stage fed only the first eight samples.
    EXPECT_EQ (std::vector<double> (out.begin(), out.begin() + 4), stageDown (even, firstEight));

    // The dropped sample never entered the history either.
    const auto next = Varn::Testing::makeNoise (6, 23);
    // Later output still matches the twin, so the histories are identical.
    EXPECT_EQ (stageDown (odd, next), stageDown (even, next));
}

TEST (PolyphaseStage, UpsampledConstantSettlesToIt)
{
    for (const auto& row : kStages)
    {
        PolyphaseStage2x stage (row.taps, row.numTaps);
        stage.prepare (1);
        // 200 inputs give 400 outputs; checking from 300 leaves room for the filter to settle. The
        // tolerance matches the phase-sum tolerance above.
        const auto out = stageUp (stage, std::vector<double> (200, 0.5));
        for (size_t i = 300; i < out.size(); ++i)
            EXPECT_NEAR (out[i], 0.5, 0.005) << i;
    }
}

//==============================================================================
TEST (Oversampler, ImpulseRoundTripPeaksThreeSamplesLaterWithUnityGain)
{
    Oversampler8x os;
    os.prepare (1, 64);

    std::vector<std::vector<double>> signal (1, std::vector<double> (256, 0.0));
    signal[0][10] = 1.0;
    const auto out = roundTrip (os, signal, { 64 });

    const auto peak = std::max_element (out[0].begin(), out[0].end(), [] (double a, double b) { return std::abs (a) < std::abs (b); });
    // Impulse at 10 plus latency 3 puts the largest magnitude at 13.
    EXPECT_EQ (peak - out[0].begin(), 13);
    // The output sums to the impulse's area, showing unity DC gain through the round trip.
    EXPECT_NEAR (std::accumulate (out[0].begin(), out[0].end(), 0.0), 1.0, 1.0e-5);

    // Nothing appears before the impulse, so the chain is causal.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (out[0][(size_t) i], 0.0);
}

TEST (Oversampler, ImpulseThroughAQuietModernClipperIsUnchanged)
{
    Oversampler8x os;
    os.prepare (1, 32);
    VarnDspModule clipper;
    // The clipper runs at the oversampled rate, eight times a 48000 Hz host rate.
    clipper.prepare (8.0 * 48000.0, 1);
    clipper.setParameters (0.0f, 1);

    std::vector<double> withClipper (128, 0.0), without (128, 0.0);
    withClipper[5] = without[5] = 0.25;
    Oversampler8x plain;
    plain.prepare (1, 32);

    for (int pos = 0; pos < 128; pos += 32)
    {
        double* a = withClipper.data() + pos;
        os.upsample (&a, 1, 32);
        // 32 host samples are 256 oversampled ones, which is the length the clipper processes each
        // block.
        clipper.resetBlockStatistics (256);
        clipper.processChannel (0, os.getOversampledChannels()[0], 256);
        os.downsample (&a, 1, 32);

        double* b = without.data() + pos;
        plain.upsample (&b, 1, 32);
        plain.downsample (&b, 1, 32);
    }

    // Exact equality: with these settings the clipper leaves the impulse untouched at the
    // oversampled rate.
    EXPECT_EQ (withClipper, without);
}

TEST (Oversampler, ConstantRoundTripSettlesToTheConstant)
{
    Oversampler8x os;
    os.prepare (2, 100);
    const auto out = roundTrip (os, { std::vector<double> (1000, 0.5), std::vector<double> (1000, -0.25) }, { 100 });
    // The first 200 samples are skipped while the filters settle.
    for (size_t i = 200; i < 1000; ++i)
    {
        EXPECT_NEAR (out[0][i], 0.5, 1.0e-4);
        EXPECT_NEAR (out[1][i], -0.25, 1.0e-4);
    }
}

TEST (Oversampler, SplittingABlockChangesNothing)
{
    const std::vector<std::vector<double>> signal = { Varn::Testing::makeNoise (1280, 24), Varn::Testing::makeNoise (1280, 25) };
    // Single samples, irregular sizes and 127 + 1 must all give bit-identical output to whole
    // 128-sample blocks.
    const std::vector<std::vector<int>> patterns = { { 64 }, { 1 }, { 3, 61, 17, 47 }, { 127, 1 } };

    Oversampler8x whole;
    whole.prepare (2, 128);
    const auto expected = roundTrip (whole, signal, { 128 });

    for (const auto& blocks : patterns)
    {
        Oversampler8x split;
        split.prepare (2, 128);
        EXPECT_EQ (roundTrip (split, signal, blocks), expected) << blocks.size() << " block sizes from " << blocks[0];
    }
}

TEST (Oversampler, SkippedChannelsAreLeftAloneAndTheOthersUnchanged)
{
    const std::vector<std::vector<double>> signal = { Varn::Testing::makeNoise (700, 41), Varn::Testing::makeNoise (700, 42), Varn::Testing::makeNoise (700, 43) };

    Oversampler8x all, some;
    all.prepare (3, 128);
    some.prepare (3, 128);
    // Channel 1 is skipped.
    some.setSkippedChannels ({ 1, 9, -1 }); // out-of-range entries are ignored

    const auto expected = roundTrip (all, signal, { 128, 5 });
    const auto got = roundTrip (some, signal, { 128, 5 });
    EXPECT_EQ (got[0], expected[0]);
    // A skipped channel comes back as its input.
    EXPECT_EQ (got[1], signal[1]);
    EXPECT_EQ (got[2], expected[2]);

    // A new preparation processes every channel again.
    some.prepare (3, 128);
    // Clears all's history so that both objects start from silence for the comparison.
    all.reset();
    EXPECT_EQ (roundTrip (some, signal, { 128 }), roundTrip (all, signal, { 128 }));
}

TEST (Oversampler, ZeroChannelsAtPreparationStillGiveOne)
{
    Oversampler8x os;
    os.prepare (0, 16);
    // Zero channels are raised to one.
    EXPECT_EQ (os.numChannels, 1);
    // Capacities follow the block size: 16 host samples, 32 after stage 1, 128 after stage 3.
    EXPECT_EQ (os.getOversampledCapacity(), 128);
    EXPECT_EQ (os.stage1.getUpCapacity(), 16);
    EXPECT_EQ (os.stage2.getUpCapacity(), 32);
    EXPECT_EQ (os.stage3.getDownCapacity(), 128);
    EXPECT_EQ (os.stage1.upLines.size(), 1u);

    std::vector<std::vector<double>> signal (1, std::vector<double> (64, 0.0));
    signal[0][0] = 1.0;
    const auto out = roundTrip (os, signal, { 16 });
    // The impulse at 0 comes out at the three-sample latency.
    EXPECT_NE (out[0][3], 0.0);
}

TEST (Oversampler, IgnoresChannelsAndSamplesBeyondWhatWasPrepared)
{
    Oversampler8x os;
    os.prepare (1, 16);

    std::vector<double> a (40, 0.5), b (40, 0.5);
    double* ptrs[] = { a.data(), b.data() };
    // Two channels and 40 samples are passed to an oversampler prepared for one channel and 16.
    os.upsample (ptrs, 2, 40);
    os.downsample (ptrs, 2, 40);

    EXPECT_EQ (b, std::vector<double> (40, 0.5));             // second channel untouched
    EXPECT_EQ (std::vector<double> (a.begin() + 16, a.end()), // beyond 16 samples untouched
               std::vector<double> (24, 0.5));
    // The prepared part of the first channel was processed.
    EXPECT_NE (a[0], 0.5);
}

TEST (Oversampler, ResetForgetsThePast)
{
    std::vector<std::vector<double>> impulse (1, std::vector<double> (64, 0.0));
    impulse[0][0] = 1.0;

    Oversampler8x used, fresh;
    used.prepare (1, 32);
    fresh.prepare (1, 32);
    roundTrip (used, { Varn::Testing::makeNoise (96, 26) }, { 32 });
    used.reset();

    // Every history of every stage is zero after reset.
    for (const auto* stage : { &used.stage1, &used.stage2, &used.stage3 })
        for (const auto* lines : { &stage->upLines, &stage->downLines })
            for (double v : lines->at (0))
                ASSERT_EQ (v, 0.0);
    // 8 x 32 oversampled samples per channel remain reserved after reset.
    EXPECT_EQ (used.getOversampledCapacity(), 256); // nothing freed

    // After reset the used oversampler gives output identical to a fresh one.
    EXPECT_EQ (roundTrip (used, impulse, { 32 }), roundTrip (fresh, impulse, { 32 }));
}

TEST (Oversampler, ExtremeAndDenormalInputStaysFinite)
{
    Oversampler8x os;
    os.prepare (1, 64);
    std::vector<double> signal (640);
    // Large values, subnormals, a zero and values near 1e150 must not produce an infinity or a
    // NaN.
    const double values[] = { 1.0e6, -1.0e6, 4.9e-324, DBL_MIN / 3.0, -1.0e-310, 0.0, 1.0e150, -1.0e150 };
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = values[i % std::size (values)];

    const auto out = roundTrip (os, { signal }, { 64 });
    for (double s : out[0])
        ASSERT_TRUE (std::isfinite (s));
}

TEST (Oversampler, UpAndDownSamplingNeverAllocate)
{
    Oversampler8x os;
    os.prepare (2, 512);
    auto a = Varn::Testing::makeNoise (512, 27), b = Varn::Testing::makeNoise (512, 28);
    double* ptrs[] = { a.data(), b.data() };

    VarnTest::AllocationCounter allocations;
    // Sizes up to the prepared 512, including single and odd blocks, then a reset, all while
    // allocations are counted.
    for (int n : { 512, 1, 300, 511 })
    {
        os.upsample (ptrs, 2, n);
        os.downsample (ptrs, 2, n);
    }
    os.reset();
    EXPECT_EQ (allocations.count(), 0u);
}
