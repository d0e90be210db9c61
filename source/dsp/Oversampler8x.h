#pragma once

#include <cstddef>
#include <vector>

namespace OversamplerCoeffs
{
extern const double kStage1Coeffs[66];
extern const double kStage2Coeffs[50];
extern const double kStage3Coeffs[34];
} // namespace OversamplerCoeffs

/** One 2x polyphase FIR stage: interpolates on the way up, decimates on the
    way down, with the same taps in both directions.

    Channels go through in pairs (0 and 1, 2 and 3, ...), their samples
    interleaved: one vector then carries the same tap for both channels, so
    no lane of it is wasted. A lone channel (the last of an odd count, or
    one beside a skipped channel) takes both lanes for passes long enough to
    split in two (see splitUpHistory), and shares its pair with silence
    otherwise. Each direction keeps one work line per pair: the last inputs sit
    at its front in time order and new input goes right behind them, so the
    kernels read history and new input as one array; after a pass only the
    tail moves back to the front. A cascade writes each stage's output
    straight into the next stage's line (upInput / downInput), so nothing is
    copied between stages. */
class PolyphaseStage2x
{
public:
    PolyphaseStage2x (const double* taps, int numTapsToUse);

    /** Sizes and zeroes the lines for passes of up to maxUpSamples inputs on
        the way up and twice that on the way down (0: a default). Allocates. */
    void prepare (int numChannels, int maxUpSamples = 0);

    /** Zeroes the lines without freeing anything. */
    void reset() noexcept;

    /** Writes 2 * numSamples samples per channel; in and out must not overlap.
        Channels c with skip[c] != 0 (when skip is given) are not written;
        their lane of the pair is fed silence. */
    void upsample (const double* const* in, int numSamples, double* const* out, int numChannels,
                   const char* skip = nullptr) noexcept;

    /** Reads numSamples samples per channel, writes numSamples / 2. */
    void downsample (const double* const* in, int numSamples, double* const* out, int numChannels,
                     const char* skip = nullptr) noexcept;

    /** Pairs of channels the lines are prepared for. */
    int getNumPairs() const noexcept { return (int) upLines.size(); }

    /** Where the next up to getUpCapacity() (or getDownCapacity()) input
        frames of a pair go before upsamplePair() (or downsamplePair()). A
        frame is the first channel's sample, then the second's: 2 doubles on
        the way up, getDownFrameSize() on the way down, where it is repeated
        to fill a vector of the decimator. */
    double* upInput (int pair) noexcept;
    double* downInput (int pair) noexcept;
    int getUpCapacity() const noexcept { return upCapacity; }
    int getDownCapacity() const noexcept { return 2 * upCapacity; }
    int getDownFrameSize() const noexcept { return downFrameSize; }

    /** Writes n <= capacity samples of two channels (null: silence) as the
        next input frames of a pair. */
    void writeUpInput (int pair, const double* first, const double* second, int n) noexcept;
    void writeDownInput (int pair, const double* first, const double* second, int n) noexcept;

    /** Interpolates numFrames frames written to upInput(): out receives
        2 * numFrames interleaved frames, or, when split, each channel's
        2 * numFrames samples in first and second. numFrames must not
        exceed the capacity. */
    void upsamplePair (int pair, int numFrames, double* out) noexcept;
    void upsamplePairSplit (int pair, int numFrames, double* first, double* second) noexcept;

    /** Decimates numFrames frames written to downInput() (an odd last one
        is ignored) into numFrames / 2 frames of getDownFrameSize() doubles,
        ready for the next stage's downInput(). */
    void downsamplePair (int pair, int numFrames, double* out) noexcept;

    /** A lone channel can take both lanes of its pair: the first half of a
        pass in the first lane, the second half in the second. Before the
        pass, splitUpHistory() / splitDownHistory() give the second lane the
        history it needs, the end of the first half (numFrames: the frames
        just written, at least getHistoryFrames() on the way up and twice
        that on the way down); after it, joinUpHistory() / joinDownHistory()
        hand the channel's newest history back to the first lane, where the
        next pass, split or not, expects it. */
    void splitUpHistory (int pair, int numFrames) noexcept;
    void joinUpHistory (int pair) noexcept;
    void splitDownHistory (int pair, int numFrames) noexcept;
    void joinDownHistory (int pair) noexcept;
    int getHistoryFrames() const noexcept { return historyLength; }

    std::vector<double> coefficients;
    int numTaps = 0;

    /** Vector kernels for one instruction set; chosen at preparation. */
    struct Kernels;

    std::vector<std::vector<double>> upLines;   // per pair: history frames, then the capacity
    std::vector<std::vector<double>> downLines; // per pair: 2 historyLength frames, then the capacity

private:
    static constexpr int defaultCapacity = 256;
    static constexpr int kernelOverrun = 128; // frames a kernel may read past the last one (its widest group)

    void updateDerivedTaps();
    const double* downTable() const noexcept;

    const Kernels* kernels; // never null
    int historyLength = 0;  // past frames the up line keeps between passes (pairs of them on the way down)
    int upCapacity = defaultCapacity;
    int downSteps = 0;     // entries of the decimator's table
    int downFrameSize = 2; // doubles per frame on the way down

    // The interpolator's taps, doubled (the gain zero-stuffing loses): the
    // even outputs' h[2j] and the odd outputs' h[2j+1].
    std::vector<double> evenTaps, oddTaps;

    // The decimator's table, aligned in storage: per step one vector of
    // taps, the lanes of a frame (both channels) sharing theirs.
    std::vector<double> tableStorage;

    // Per channel API: a pair's frames on the way in and out.
    std::vector<double> pairScratch;
};

/** Three cascaded 2x stages. The 8x signal of each channel lives in a buffer
    of its own, where the clipper works on it in place.
    Latency of the whole up-and-down chain: 3 host samples. */
class Oversampler8x
{
public:
    Oversampler8x();

    /** Sizes everything for max(1, numInputChannels) channels and blocks of
        up to maxBlockSize host samples; clears every line. */
    void prepare (int numInputChannels, int maxBlockSize);

    /** Zeroes every line; frees nothing. */
    void reset() noexcept;

    /** Channels whose output is never used (the LFE channels, which the
        processor delays instead): up- and down-sampling leave them alone.
        Call after prepare(); allocates. */
    void setSkippedChannels (const std::vector<int>& channels);

    /** Host rate -> 8x signal, for min(numChannels, this->numChannels) channels
        and n <= prepared maximum samples, read from in[c] + offset. The 8x
        signal of those samples starts each channel's buffer. */
    void upsample (const double* const* in, int numHostChannels, int n, int offset = 0) noexcept;

    /** 8x signal -> host rate, written to out[c] + offset. */
    void downsample (double* const* out, int numHostChannels, int n, int offset = 0) noexcept;

    /** Keeps a copy of n <= prepared maximum host-rate samples of each
        channel, for getHostInput(). */
    void holdInput (const double* const* in, int numHostChannels, int n) noexcept;

    /** The samples of the last holdInput() of a channel; nullptr for a
        skipped channel. */
    const double* getHostInput (int channel) noexcept
    {
        return isProcessed (channel) ? hostInputs[(size_t) channel] : nullptr;
    }

    double* const* getOversampledChannels() noexcept { return pointers8x.data(); }
    int getOversampledCapacity() const noexcept { return 8 * maxBlock; }
    int getMaxBlockSize() const noexcept { return maxBlock; }

    PolyphaseStage2x stage1, stage2, stage3;
    int latencySamples = 3;
    int numChannels = 1;

private:
    bool isProcessed (int channel) const noexcept
    {
        return channel >= 0 && channel < numChannels && (skipped.empty() || skipped[(size_t) channel] == 0);
    }

    // Whether a lone channel's pass of n host samples can be split between
    // the lanes of its pair: an even n, with each half at least as long as
    // every stage's history.
    bool canSplit (int n) const noexcept
    {
        return n % 2 == 0 && n >= 2 * stage1.getHistoryFrames() && n >= stage2.getHistoryFrames() && 2 * n >= stage3.getHistoryFrames();
    }

    // Calls f (pair, first, second, useFirst, useSecond) for every pair of
    // the first `channels` channels that has a processed channel.
    template <typename Function>
    void forEachPair (int channels, Function&& f) noexcept
    {
        for (int first = 0; first < channels; first += 2)
        {
            const int second = first + 1;
            const bool useFirst = isProcessed (first);
            const bool useSecond = second < channels && isProcessed (second);
            if (useFirst || useSecond)
                f (first / 2, first, second, useFirst, useSecond);
        }
    }

    int maxBlock = 0;
    std::vector<char> skipped; // per channel; empty when none is skipped

    // Per channel: the 8x signal and the last host input. A pair's lane
    // without a channel writes to the spare signal.
    std::vector<double> storage8x, storageInput;
    std::vector<double*> pointers8x, hostInputs;
    double* spare8x = nullptr;
    std::vector<double> hostFrames; // a pair's host-rate frames on the way out
};
