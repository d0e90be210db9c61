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

    Each direction keeps one work line per channel: the last inputs sit at
    its front in time order and new input goes right behind them, so the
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
        Channels c with skip[c] != 0 (when skip is given) are left alone. */
    void upsample (const double* const* in, int numSamples, double* const* out, int numChannels,
                   const char* skip = nullptr) noexcept;

    /** Reads numSamples samples per channel, writes numSamples / 2. */
    void downsample (const double* const* in, int numSamples, double* const* out, int numChannels,
                     const char* skip = nullptr) noexcept;

    /** Where the next up to getUpCapacity() (or getDownCapacity()) inputs of
        a channel go before upsampleInput() (or downsampleInput()). */
    double* upInput (int channel) noexcept;
    double* downInput (int channel) noexcept;
    int getUpCapacity() const noexcept { return upCapacity; }
    int getDownCapacity() const noexcept { return 2 * upCapacity; }

    /** The same as upsample() and downsample() for input already written to
        upInput() / downInput(); numSamples must not exceed the capacity. */
    void upsampleInput (int numSamples, double* const* out, int numChannels, const char* skip = nullptr) noexcept;
    void downsampleInput (int numSamples, double* const* out, int numChannels, const char* skip = nullptr) noexcept;

    std::vector<double> coefficients;
    int numTaps = 0;

    /** Vector kernels and their width for one instruction set; chosen at preparation. */
    struct Kernels;

    std::vector<std::vector<double>> upHistory;   // lines: historyLength inputs, then the capacity
    std::vector<std::vector<double>> downHistory; // 2 historyLength inputs, then the capacity

private:
    static constexpr int defaultCapacity = 256;
    static constexpr int kernelOverrun = 64; // inputs a kernel may read past the last one (its widest group)

    void updateDerivedTaps();
    void upsampleChannel (int channel, int numSamples, double* out) noexcept;
    void downsampleChannel (int channel, int numOut, double* out) noexcept;
    const double* table (int index) const noexcept;

    const Kernels* kernels;         // never null
    int upSteps = 0, downSteps = 0; // table entries: one per input sample a vector of outputs meets
    int historyLength = 0;          // past inputs (pairs on the way down) a line keeps between passes
    int upCapacity = defaultCapacity;

    // Three tables of vectors, aligned in storage: the interpolator's
    // (upSteps), and the decimator's h[2i] and h[2i+1] (downSteps each).
    std::vector<double> tableStorage;
};

/** Three cascaded 2x stages. The 8x signal lives in the last stage's
    decimator line, where the clipper works on it in place.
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
        and n <= prepared maximum samples. */
    void upsample (const double* const* in, int numHostChannels, int n) noexcept;

    /** 8x signal -> host rate. */
    void downsample (double* const* out, int numHostChannels, int n) noexcept;

    /** The host-rate input of the last upsample() of a channel, as the first
        stage holds it until the next one; nullptr for a skipped channel. */
    const double* getHostInput (int channel) noexcept
    {
        const bool held = channel >= 0 && channel < numChannels && (skipped.empty() || skipped[(size_t) channel] == 0);
        return held ? stage1.upInput (channel) : nullptr;
    }

    double* const* getOversampledChannels() noexcept { return pointers8x.data(); }
    int getOversampledCapacity() const noexcept { return 8 * maxBlock; }
    int getMaxBlockSize() const noexcept { return maxBlock; }

    PolyphaseStage2x stage1, stage2, stage3;
    int latencySamples = 3;
    int numChannels = 1;

private:
    int maxBlock = 0;
    std::vector<char> skipped; // per channel; empty when none is skipped
    // Per channel: the input lines of stages 2 and 3 on the way up, the 8x
    // signal, and the input lines of stages 2 and 1 on the way down.
    std::vector<double*> upLine2, upLine3, pointers8x, downLine2, downLine1;
};
