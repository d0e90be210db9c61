#pragma once

#include "SimdDispatch.h"

#include <cstddef>
#include <vector>

namespace OversamplerCoeffs
{
extern const double kStage1Coeffs[66];
extern const double kStage2Coeffs[50];
extern const double kStage3Coeffs[34];
} // namespace OversamplerCoeffs

/** One 2x polyphase FIR stage: interpolates on the way up, decimates on the
    way down, with the same taps in both directions. */
class PolyphaseStage2x
{
public:
    PolyphaseStage2x (const double* taps, int numTapsToUse);

    /** Sizes and zeroes the histories. Allocates. */
    void prepare (int numChannels, int maxBlockSize = 0);

    /** Zeroes the histories without freeing anything. */
    void reset() noexcept;

    /** Writes 2 * numSamples samples per channel; in and out must not overlap.
        Channels c with skip[c] != 0 (when skip is given) are left alone. */
    void upsample (const double* const* in, int numSamples, double* const* out, int numChannels,
                   const char* skip = nullptr) noexcept;

    /** Reads numSamples samples per channel, writes numSamples / 2. */
    void downsample (const double* const* in, int numSamples, double* const* out, int numChannels,
                     const char* skip = nullptr) noexcept;

    std::vector<double> coefficients;
    int numTaps = 0;

    /** Per channel. Instead of shifting every entry per input sample, each
        history is a linear work line: the last inputs sit at its front in
        time order, a chunk of new input is appended behind them, and only
        the tail is moved back to the front after the chunk. The decimator's
        line holds its input pairs as they come. */
    std::vector<std::vector<double>> upHistory;
    std::vector<std::vector<double>> downHistory;

private:
    static constexpr int chunkSize = 256; // new samples per pass over a line; a multiple of every kernel's lanes

    void updateDerivedTaps();
    const double* table (int index) const noexcept;

    Varn::Simd::Level level = Varn::Simd::Level::baseline; // kernels chosen at preparation
    int width = 2;                                          // doubles per vector at that level
    int numSteps = 0;      // table entries: one per input sample a vector of outputs meets
    int historyLength = 0; // past samples a line keeps between chunks

    // Four tables of numSteps vectors (2 h[2j], 2 h[2j+1] for the
    // interpolator, h[2i], h[2i+1] for the decimator), aligned in storage.
    std::vector<double> tableStorage;
};

/** Minimal multichannel work buffer of doubles, sized once at preparation. */
class OversamplingBuffer
{
public:
    void setSize (int numChannels, int numSamples); // reallocates only on a size change
    void clear() noexcept;
    int getNumChannels() const noexcept { return (int) pointers.size(); }
    int getNumSamples() const noexcept { return length; }
    double* const* getArrayOfWritePointers() noexcept { return pointers.data(); }
    const double* const* getArrayOfReadPointers() const noexcept { return pointers.data(); }
    double* getWritePointer (int channel) noexcept { return pointers[(size_t) channel]; }

private:
    std::vector<double> storage;
    std::vector<double*> pointers;
    int length = 0;
};

/** Three cascaded 2x stages with a work buffer per intermediate rate.
    Latency of the whole up-and-down chain: 3 host samples. */
class Oversampler8x
{
public:
    Oversampler8x();

    /** Sizes everything for max(1, numInputChannels) channels and blocks of
        up to maxBlockSize host samples; clears histories and buffers. */
    void prepare (int numInputChannels, int maxBlockSize);

    /** Zeroes every history and clears the buffers; frees nothing. */
    void reset() noexcept;

    /** Channels whose output is never used (the LFE channels, which the
        processor delays instead): up- and down-sampling leave them alone.
        Call after prepare(); allocates. */
    void setSkippedChannels (const std::vector<int>& channels);

    /** Host rate -> 8x buffer, for min(numChannels, this->numChannels) channels
        and n <= prepared maximum samples. */
    void upsample (const double* const* in, int numHostChannels, int n) noexcept;

    /** 8x buffer -> host rate. */
    void downsample (double* const* out, int numHostChannels, int n) noexcept;

    double* const* getOversampledChannels() noexcept { return buffer8x.getArrayOfWritePointers(); }
    int getOversampledCapacity() const noexcept { return buffer8x.getNumSamples(); }
    int getMaxBlockSize() const noexcept { return maxBlock; }

    PolyphaseStage2x stage1, stage2, stage3;
    OversamplingBuffer buffer2x, buffer4x, buffer8x;
    int latencySamples = 3;
    int numChannels = 1;

private:
    int maxBlock = 0;
    std::vector<char> skipped; // per channel; empty when none is skipped
};
