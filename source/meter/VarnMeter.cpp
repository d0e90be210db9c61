/*
 * Measures loudness and peak statistics on the audio thread and publishes them for other threads.
 * The process*Loudness calls cut each block into scratch stretches, pair the channels into filter
 * passes, and sum their K-weighted energy into a per-sample row. closeFrames then turns that row
 * into 100 ms frames in a 30-slot ring. Output frames feed overlapping 400 ms gated blocks and 3 s
 * short-term values into histograms for integrated loudness and range; input frames yield only
 * short-term loudness. updateBlockStatistics and updateLfePeak maintain the peak and clip values,
 * and publish copies them out. The MATCH calls compare the two short-term atomics.
 */
#include "meter/VarnMeter.h"

#include "dsp/VarnDspModule.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kGatingFrames = 4; // 400 ms blocks, a new one every 100 ms
// Blocks and short-term values at or below -70 LUFS stay out of every histogram and running sum.
constexpr double kAbsoluteGate = -70.0;
constexpr double kSilentLufs = -100.0;
constexpr double kSilentDb = -140.0;

/** Loudness of a mean square; NaN reads as silence. */
double loudnessOf (double meanSquare) noexcept
{
    // Clamping to 1e-12 puts the floor at -120.691 LUFS.
    return 10.0 * std::log10 (meanSquare > 1.0e-12 ? meanSquare : 1.0e-12) - 0.691;
}

int binOf (double lufs) noexcept
{
    // Gives one bin per 0.1 LU from -70 LUFS upward. NaN and anything at or below -70 land in bin
    // 0, and anything from +4.9 upward lands in the last bin, 749.
    const double b = std::floor ((lufs + 70.0) / 0.1);
    if (! (b > 0.0))
        return 0;
    return b >= VarnMeter::kNumBins - 1 ? VarnMeter::kNumBins - 1 : (int) b;
}

double binCentre (int bin) noexcept
{
    // This is the bin's midpoint, from -69.95 for bin 0 to 4.95 for bin 749.
    return (bin + 0.5) * 0.1 - 70.0;
}

double meanOfRecent (const std::array<double, VarnMeter::kFramesPerShortTerm>& ring, int nextPos, int count) noexcept
{
    // nextPos is the slot the next frame will go to, so j = 1 reads the newest frame. Adding
    // kFramesPerShortTerm keeps the index non-negative for counts up to 30, and count must be at
    // least 1.
    double sum = 0.0;
    for (int j = 1; j <= count; ++j)
        sum += ring[(size_t) ((nextPos - j + VarnMeter::kFramesPerShortTerm) % VarnMeter::kFramesPerShortTerm)];
    return sum / count;
}

float decibelsOrFloor (double linear) noexcept
{
    // 1e-7 is exactly -140 dB, so the reading has no jump at the cutoff.
    return (float) (linear > 1.0e-7 ? 20.0 * std::log10 (linear) : kSilentDb);
}

// A held value follows a louder block at once (attack factor 0: x + (v - x) * 0
// is exactly x) or approaches it by the attack factor, holds for holdSamples,
// then releases by releaseFactor per block.
struct AttackHoldRelease
{
    double attackFactor;
    int holdSamples;
    double releaseFactor;

    void apply (double& value, int& countdown, double x, int n) const noexcept
    {
        if (x >= value)
        {
            value = x + (value - x) * attackFactor;
            countdown = holdSamples;
        }
        else if (countdown > 0)
        {
            // The hold runs down by the block's count n and may pass below zero; release starts at
            // the next quieter block after that.
            countdown -= n;
        }
        else
        {
            // Release never takes the value below the current input, so it settles on a steady
            // quieter signal.
            value *= releaseFactor;
            if (x > value)
                value = x;
        }
    }
};
} // namespace

//==============================================================================
void VarnMeter::prepare (double hostSampleRate,
                         const std::vector<int>& processed,
                         const std::vector<int>& lfe,
                         const std::vector<int>& groups,
                         const std::vector<double>& weights)
{
    sampleRate = hostSampleRate;
    simdLevel = Varn::Simd::detect();

    // A hop is 100 ms, for example 4800 samples at 48 kHz, and never less than one sample. The
    // factors below are per-sample one-pole coefficients exp (-1 / (T * rate)) for time constants
    // T in seconds; updateBlockStatistics raises them to the power n.
    hopSamples = std::max (1, (int) std::lround (0.1 * sampleRate));
    holdSamples = (int) std::lround (0.35 * sampleRate);
    holdRelease = std::exp (-1.0 / (0.3 * sampleRate));
    signalAttack = std::exp (-1.0 / (0.06 * sampleRate));
    ringAttack = std::exp (-1.0 / (0.01 * sampleRate));
    smoothHoldSamples = (int) std::lround (0.1 * sampleRate);
    smoothRelease = std::exp (-1.0 / (0.45 * sampleRate));

    // The loudness passes pair channels in a fixed table, as large as the largest layout needs.
    processedChannels.assign (processed.begin(), processed.begin() + (std::ptrdiff_t) std::min<size_t> (processed.size(), 2 * kMaxPairs + 1));
    lfeChannels = lfe;
    channelGroups = groups;
    loudnessWeights = weights;

    // Builds one filter per kept channel, with filter i serving processedChannels[i]. Both sets
    // start at the same rate with empty states.
    auto makeFilters = [this] (std::vector<std::unique_ptr<KWeighting>>& filters) {
        filters.clear();
        filters.reserve (processedChannels.size());
        for (size_t i = 0; i < processedChannels.size(); ++i)
        {
            filters.push_back (std::make_unique<KWeighting>());
            filters.back()->setSampleRate (sampleRate);
        }
    };
    makeFilters (outFilters);
    makeFilters (inFilters);

    // A full reset also clears the MATCH values and sets matchCancelled.
    resetAccumulating (true);
}

//==============================================================================
VarnMeter::StretchPairs VarnMeter::pairUp (std::vector<std::unique_ptr<KWeighting>>& filters, const double* const* channels,
                                           int numChannels, int start, double* row) const noexcept
{
    StretchPairs result;
    // A null array yields no passes, which is how an unmeasured side drops out.
    if (channels == nullptr)
        return result;

    const size_t numFiltered = std::min (processedChannels.size(), filters.size());
    for (size_t i = 0; i < numFiltered; ++i)
    {
        const int ch = processedChannels[i];
        // A skipped channel does not shift the mapping: filter i stays with processedChannels[i].
        if (ch < 0 || ch >= numChannels || channels[ch] == nullptr || filters[i] == nullptr)
            continue;

        // A missing weight counts as 1.
        const double weight = i < loudnessWeights.size() ? loudnessWeights[i] : 1.0;
        // Channels alternate between opening the single and completing a pair with it; three valid
        // channels give one pair of the first two and a single holding the third.
        if (result.single.first == nullptr)
        {
            result.single = { filters[i].get(), channels[ch] + start, weight, nullptr, nullptr, 0.0, row };
        }
        else if (result.numPairs < (int) result.pairs.size())
        {
            // Once every pair is used, further channels are ignored; the limit in prepare keeps
            // the count within reach.
            auto& pass = result.pairs[(size_t) result.numPairs++];
            pass = result.single;
            pass.second = filters[i].get();
            pass.secondInput = channels[ch] + start;
            pass.secondWeight = weight;
            result.single = {};
        }
    }
    return result;
}

void VarnMeter::accumulateLoudness (const double* const* input, bool measureInput, const double* const* output,
                                    bool measureOutput, int numChannels, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += kScratchSamples)
    {
        // Stretches are kScratchSamples long, so a 600-sample block gives 256, 256 and 88.
        const int length = std::min (kScratchSamples, numSamples - start);
        double* const inRow = inEnergyScratch.data();
        double* const outRow = energyScratch.data();
        // The rows are only ever added to, so they must start at zero for every stretch.
        std::fill (inRow, inRow + length, 0.0);
        std::fill (outRow, outRow + length, 0.0);

        // One pass per pair of channels, and the input's pairs run alongside
        // the output's: the filter recursions run over the whole stretch,
        // their energy lands in the shared per-sample row.
        const auto in = pairUp (inFilters, measureInput ? input : nullptr, numChannels, start, inRow);
        const auto out = pairUp (outFilters, measureOutput ? output : nullptr, numChannels, start, outRow);
        // Holds both sides' pairs, at most kMaxPairs each. Input and output passes alternate,
        // which changes no sum because each side writes its own row.
        std::array<KWeighting::PairPass, 2 * kMaxPairs> passes;
        int numPasses = 0;
        for (int p = 0; p < std::max (in.numPairs, out.numPairs); ++p)
            for (const auto* side : { &in, &out })
                if (p < side->numPairs)
                    passes[(size_t) numPasses++] = side->pairs[(size_t) p];
        KWeighting::accumulateEnergy (passes.data(), numPasses, length, simdLevel);
        // The leftover channels run after the pairs, so their energy is added to the row last.
        for (const auto* single : { &in.single, &out.single })
            if (single->first != nullptr)
                single->first->accumulateEnergy (single->firstInput, single->energy, length, single->firstWeight);

        // Frames close only after the whole stretch is filtered, because closeFrames reads the
        // finished row.
        if (measureInput)
            closeFrames (inRow, length, inFrameSamples, inFrameEnergy, false);
        if (measureOutput)
            closeFrames (outRow, length, outFrameSamples, outFrameEnergy, true);
    }
}

void VarnMeter::closeFrames (const double* row, int length, int& frameSamples, double& frameEnergy, bool isOutput) noexcept
{
    // Walk the frame boundaries; summing the row in sample order keeps the
    // result independent of how the host splits its blocks.
    int t = 0;
    while (t < length)
    {
        // Takes samples up to the end of the current frame. With hopSamples 4800, frameSamples
        // 4700 and length 256, the first chunk of 100 closes the frame and the other 156 start the
        // next. The max (1, ...) guarantees progress.
        const int end = std::min (length, t + std::max (1, hopSamples - frameSamples));
        double energy = frameEnergy;
        for (int k = t; k < end; ++k)
            energy += row[k];
        frameEnergy = energy;
        frameSamples += end - t;
        t = end;

        // The push functions zero the very members bound to frameSamples and frameEnergy here, so
        // the next chunk opens a fresh frame.
        if (frameSamples >= hopSamples)
        {
            if (isOutput)
                pushLoudnessFrame();
            else
                pushLoudnessFrameIn();
        }
    }
}

void VarnMeter::processInputLoudness (const double* const* channels, int numChannels, int numSamples) noexcept
{
    accumulateLoudness (channels, true, nullptr, false, numChannels, numSamples);
}

void VarnMeter::processOutputLoudness (const double* const* channels, int numChannels, int numSamples) noexcept
{
    accumulateLoudness (nullptr, false, channels, true, numChannels, numSamples);
}

void VarnMeter::processLoudness (const double* const* input, const double* const* output, int numChannels, int numSamples) noexcept
{
    accumulateLoudness (input, true, output, true, numChannels, numSamples);
}

void VarnMeter::pushLoudnessFrame() noexcept
{
    double m = outFrameEnergy / hopSamples;
    if (! std::isfinite (m))
        m = 0.0; // a frame spoilt by non-finite samples counts as silence
    outFrameSamples = 0;
    outFrameEnergy = 0.0;

    outFrames[(size_t) outFramePos] = m;
    outFramePos = (outFramePos + 1) % kFramesPerShortTerm;
    ++outFrameCount;

    // From the fourth frame on, every frame completes a 400 ms block that overlaps the previous
    // block by 300 ms.
    if (outFrameCount >= kGatingFrames)
    {
        const double z = meanOfRecent (outFrames, outFramePos, kGatingFrames);
        const double lz = loudnessOf (z);
        if (lz > kAbsoluteGate)
        {
            // Each bin keeps its exact energy beside its count, so only the gate position is
            // rounded to 0.1 LU, not the integrated value.
            const auto bin = (size_t) binOf (lz);
            blockEnergy[bin] += z;
            blockCount[bin] += 1;
            // These running totals give the relative gate without a histogram scan.
            gatedEnergy += z;
            gatedBlocks += 1;
        }
    }

    // Short-term values need a full 3 s of frames; only their per-bin counts are kept, for the
    // range percentiles.
    if (outFrameCount >= kFramesPerShortTerm)
    {
        const double s = meanOfRecent (outFrames, outFramePos, kFramesPerShortTerm);
        const double ls = loudnessOf (s);
        if (ls > kAbsoluteGate)
        {
            shortTermCount[(size_t) binOf (ls)] += 1;
            shortTermEnergy += s;
            shortTermBlocks += 1;
        }
    }

    // The published value averages however many frames exist, up to 30, so it reads from the first
    // frame on; anything at or below -70 is published as -100.
    const double q = loudnessOf (meanOfRecent (outFrames, outFramePos, std::min (kFramesPerShortTerm, outFrameCount)));
    outShortTermLufs.store ((float) (q > kAbsoluteGate ? q : kSilentLufs), std::memory_order_relaxed);

    // Both scan the histograms, which change only here: not once per block.
    publishedIntegrated = integratedLoudness();
    publishedRange = loudnessRange();
}

void VarnMeter::pushLoudnessFrameIn() noexcept
{
    double m = inFrameEnergy / hopSamples;
    if (! std::isfinite (m))
        m = 0.0;
    inFrameSamples = 0;
    inFrameEnergy = 0.0;

    inFrames[(size_t) inFramePos] = m;
    inFramePos = (inFramePos + 1) % kFramesPerShortTerm;
    ++inFrameCount;

    // The input side keeps only this short-term value, with no gating or histograms.
    const double q = loudnessOf (meanOfRecent (inFrames, inFramePos, std::min (kFramesPerShortTerm, inFrameCount)));
    inShortTermLufs.store ((float) (q > kAbsoluteGate ? q : kSilentLufs), std::memory_order_relaxed);
}

double VarnMeter::integratedLoudness() const noexcept
{
    if (gatedBlocks == 0)
        return kSilentLufs;

    // The relative gate sits 10 LU below the loudness of all absolutely gated blocks, rounded down
    // to its bin. Whole bins from there up are summed, so blocks in that bin that fall just under
    // the threshold still count.
    const int gate = binOf (loudnessOf (gatedEnergy / (double) gatedBlocks) - 10.0);

    double energy = 0.0;
    int64_t count = 0;
    for (int b = gate; b < kNumBins; ++b)
    {
        energy += blockEnergy[(size_t) b];
        count += blockCount[(size_t) b];
    }

    return count == 0 ? kSilentLufs : loudnessOf (energy / (double) count);
}

double VarnMeter::loudnessRange() const noexcept
{
    if (shortTermBlocks == 0)
        return 0.0;

    // The relative gate sits 20 LU below the mean of the gated short-term values and is binned
    // like the integrated gate.
    const int gate = binOf (loudnessOf (shortTermEnergy / (double) shortTermBlocks) - 20.0);

    int64_t total = 0;
    for (int b = gate; b < kNumBins; ++b)
        total += shortTermCount[(size_t) b];
    if (total == 0)
        return 0.0;

    // These are the ranks of the 10th and 95th percentiles: with 100 values, the 10th and the
    // 95th. The range is the distance between the bin centres where the running count reaches
    // them, so it moves in 0.1 LU steps.
    const auto lowRank = (int64_t) std::ceil (0.10 * (double) total);
    const auto highRank = (int64_t) std::ceil (0.95 * (double) total);
    double low = binCentre (kNumBins - 1), high = binCentre (kNumBins - 1);
    bool lowFound = false;

    int64_t running = 0;
    for (int b = gate; b < kNumBins; ++b)
    {
        running += shortTermCount[(size_t) b];
        if (! lowFound && running >= lowRank)
        {
            low = binCentre (b);
            lowFound = true;
        }
        if (running >= highRank)
        {
            high = binCentre (b);
            break;
        }
    }

    return std::max (0.0, high - low);
}

//==============================================================================
void VarnMeter::updateBlockStatistics (const VarnDspModule& clipper) noexcept
{
    if (clipper.blockLength <= 0)
        return;

    // n is blockLength / 8, capped at 2^30 to fit an int. It is what the hold countdowns run down
    // by and the power the per-sample factors are raised to.
    const int n = (int) std::min<int64_t> (clipper.blockLength / 8, 1 << 30);
    const double pre = clipper.blockPeakIn;
    const double post = clipper.blockPeakOut;
    const double c = clipper.blockCeiling;

    // An attack of 0 makes each held value jump to a louder block at once, and the release covers
    // n samples in one step.
    const AttackHoldRelease held { 0.0, holdSamples, std::pow (holdRelease, n) };
    const double smoothReleaseN = std::pow (smoothRelease, n);

    held.apply (heldPeakIn, heldPeakInCountdown, pre, n);

    held.apply (heldTruePeak, heldTruePeakCountdown, post, n);
    // The true-peak maximum only rises until resetAccumulating.
    truePeakMax = std::max (truePeakMax, post);

    // This is the dB by which the input peak exceeds the ceiling; pre = 2 c gives about 6.02 dB.
    // It is 0 under the ceiling or when the ceiling is not positive.
    const double depth = (c > 0.0 && pre > c) ? 20.0 * std::log10 (pre / c) : 0.0;
    held.apply (heldClipDepth, heldClipDepthCountdown, depth, n);

    AttackHoldRelease { std::pow (signalAttack, n), smoothHoldSamples, smoothReleaseN }
        .apply (smoothedPeakIn, smoothedPeakInCountdown, pre, n);
    AttackHoldRelease { std::pow (ringAttack, n), smoothHoldSamples, smoothReleaseN }
        .apply (smoothedClipDepth, smoothedClipDepthCountdown, depth, n);

    // This is the weight of an n-sample step of a 0.5 s one-pole; n = 4800 at 48 kHz gives 1 - exp
    // (-0.2), about 0.181.
    const double alpha = 1.0 - std::exp (-(double) n / (0.5 * sampleRate));

    // With no counted samples the ratio is 0, so the value eases toward zero instead of dividing
    // by zero.
    const double ratio = clipper.blockSampleCount > 0
                             ? (double) clipper.blockOverCount / (double) clipper.blockSampleCount
                             : 0.0;
    clipRatio += (ratio - clipRatio) * alpha;

    std::array<double, 3> sums {};
    std::array<int, 3> counts {};
    const size_t numBalanced = std::min (clipper.channelOverCounts.size(), channelGroups.size());
    for (size_t i = 0; i < numBalanced; ++i)
    {
        const int g = channelGroups[i];
        // Only groups 0, 1 and 2 count; they are published as front, surround and height, and any
        // other value leaves the channel out.
        if (g < 0 || g > 2)
            continue;
        sums[(size_t) g] += (double) clipper.channelOverCounts[i] / (double) clipper.blockLength;
        counts[(size_t) g] += 1;
    }

    for (size_t g = 0; g < 3; ++g)
    {
        // A group with no channels eases toward 0.
        const double mean = counts[g] > 0 ? sums[g] / counts[g] : 0.0;
        clipBalance[g] += (mean - clipBalance[g]) * alpha;
    }
}

void VarnMeter::updateLfePeak (const double* const* channels, int numChannels, int numSamples, bool bufferIsClear) noexcept
{
    if (bufferIsClear || channels == nullptr)
        return;

    for (const int ch : lfeChannels)
    {
        if (ch < 0 || ch >= numChannels || channels[ch] == nullptr)
            continue;

        const double* const x = channels[ch];
        double peak = 0.0;
        for (int t = 0; t < numSamples; ++t)
            peak = std::max (peak, std::abs (x[t]));

        // This is a running maximum over all LFE channels and blocks, held until
        // resetAccumulating.
        lfePeakMax = std::max (lfePeakMax, peak);
    }
}

void VarnMeter::publish (MeterReadings& readings) const noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;

    readings.peakInDb.store (decibelsOrFloor (heldPeakIn), relaxed);
    // Clip depth is already in dB and goes out unconverted, while the ratios go out as
    // percentages.
    readings.clipDepthDb.store ((float) heldClipDepth, relaxed);
    readings.signalDb.store (decibelsOrFloor (smoothedPeakIn), relaxed);
    readings.clipRingDb.store ((float) smoothedClipDepth, relaxed);
    readings.clipPercent.store ((float) (100.0 * clipRatio), relaxed);
    readings.truePeakDb.store (decibelsOrFloor (heldTruePeak), relaxed);
    readings.truePeakMaxDb.store (decibelsOrFloor (truePeakMax), relaxed);
    readings.integratedLufs.store ((float) publishedIntegrated, relaxed);
    readings.lraLu.store ((float) publishedRange, relaxed);
    readings.lfePeakDb.store (decibelsOrFloor (lfePeakMax), relaxed);
    readings.clipBalanceFront.store ((float) (100.0 * clipBalance[0]), relaxed);
    readings.clipBalanceSurround.store ((float) (100.0 * clipBalance[1]), relaxed);
    readings.clipBalanceHeight.store ((float) (100.0 * clipBalance[2]), relaxed);
    // Becomes valid once any 400 ms block has passed the absolute gate.
    readings.loudnessValid.store (gatedBlocks > 0, relaxed);
}

//==============================================================================
void VarnMeter::resetAccumulating (bool full) noexcept
{
    heldPeakIn = 0.0;
    heldPeakInCountdown = 0;
    heldTruePeak = 0.0;
    heldTruePeakCountdown = 0;
    heldClipDepth = 0.0;
    heldClipDepthCountdown = 0;
    truePeakMax = 0.0;
    clipRatio = 0.0;
    smoothedPeakIn = 0.0;
    smoothedPeakInCountdown = 0;
    smoothedClipDepth = 0.0;
    smoothedClipDepthCountdown = 0;
    clipBalance.fill (0.0);
    lfePeakMax = 0.0;

    outFrameSamples = inFrameSamples = 0;
    outFrameEnergy = inFrameEnergy = 0.0;
    outFrames.fill (0.0);
    inFrames.fill (0.0);
    outFramePos = inFramePos = 0;
    outFrameCount = inFrameCount = 0;
    blockEnergy.fill (0.0);
    blockCount.fill (0);
    gatedEnergy = 0.0;
    gatedBlocks = 0;
    shortTermCount.fill (0);
    shortTermEnergy = 0.0;
    shortTermBlocks = 0;
    outShortTermLufs.store ((float) kSilentLufs, std::memory_order_relaxed);
    inShortTermLufs.store ((float) kSilentLufs, std::memory_order_relaxed);
    // With the histograms emptied, these come out as -100 LUFS and 0 LU.
    publishedIntegrated = integratedLoudness();
    publishedRange = loudnessRange();

    if (full)
    {
        // Only a full reset clears MATCH and raises matchCancelled.
        releaseMatch();
        matchCancelled.store (true, std::memory_order_relaxed);
    }
}

bool VarnMeter::tryEngageMatch() noexcept
{
    const double out = outShortTermLufs.load (std::memory_order_relaxed);
    const double in = inShortTermLufs.load (std::memory_order_relaxed);
    const double d = in - out;

    // -100 is what a silent or gated-out side publishes, so either side at that value leaves
    // nothing to compare.
    if (out <= kSilentLufs || in <= kSilentLufs || ! std::isfinite (d))
    {
        matchProcessedDb.store (0.0f, std::memory_order_relaxed);
        matchBypassDb.store (0.0f, std::memory_order_relaxed);
        return false;
    }

    // Soft-limits the difference to ±18 dB; d = 6 gives 18 tanh (1/3), about 5.79. The processed
    // gain is min (0, c) and the bypass gain is min (0, -c), so at most one is negative and
    // neither is positive. matchDifference keeps the unlimited d.
    const double c = 18.0 * std::tanh (d / 18.0);
    matchProcessedDb.store ((float) std::min (0.0, c), std::memory_order_relaxed);
    matchBypassDb.store ((float) std::min (0.0, -c), std::memory_order_relaxed);
    matchDifference.store ((float) d, std::memory_order_relaxed);
    return true;
}

void VarnMeter::releaseMatch() noexcept
{
    matchProcessedDb.store (0.0f, std::memory_order_relaxed);
    matchBypassDb.store (0.0f, std::memory_order_relaxed);
    matchDifference.store (0.0f, std::memory_order_relaxed);
}

std::optional<float> VarnMeter::matchReadingDb (bool matchOn) const noexcept
{
    const float in = inShortTermLufs.load (std::memory_order_relaxed);
    const float out = outShortTermLufs.load (std::memory_order_relaxed);
    if (in <= (float) kSilentLufs || out <= (float) kSilentLufs)
        return {};

    const float difference = in - out;
    // With MATCH on, the reading is the drift since capture: a captured d of 3 and a current
    // difference of 4 read 1 dB.
    const float reading = matchOn ? difference - matchDifference.load (std::memory_order_relaxed) : difference;
    if (! std::isfinite (reading))
        return {};
    return reading;
}
