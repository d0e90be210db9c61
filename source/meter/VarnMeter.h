#pragma once

#include "meter/KWeighting.h"
#include "meter/MeterReadings.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class VarnDspModule;

/**
    Loudness (BS.1770-style integrated and short-term, EBU-style LRA) of the
    output and short-term loudness of the input, the peak / clip statistics
    behind the readouts, and the MATCH gains.

    Everything but prepare() runs on the audio thread without allocating,
    except tryEngageMatch() and releaseMatch(), which any thread may call.
*/
class VarnMeter
{
public:
    static constexpr int kNumBins = 750;
    static constexpr int kFramesPerShortTerm = 30;
    static constexpr int kScratchSamples = 256;

    VarnMeter() = default;

    /** Rate and channel roles; builds the filters, sizes everything and makes
        a full reset. Allocates; call while audio is stopped. */
    void prepare (double hostSampleRate,
                  const std::vector<int>& processedChannels,
                  const std::vector<int>& lfeChannels,
                  const std::vector<int>& channelGroups,
                  const std::vector<double>& loudnessWeights);

    /** K-weights the raw input of the processed channels and closes input
        frames when due. */
    void processInputLoudness (const double* const* channels, int numChannels, int numSamples) noexcept;

    /** Same on the processed, trimmed output, with the output filters. */
    void processOutputLoudness (const double* const* channels, int numChannels, int numSamples) noexcept;

    /** Both of the above for one block, with exactly their results (the input
        and output frames are independent), in less time: the two sets of
        filters run side by side. */
    void processLoudness (const double* const* input, const double* const* output, int numChannels, int numSamples) noexcept;

    /** PK IN, TP, CLIP DEPTH, CLIP %, CLIP BAL and the dial values from the
        clipper's block statistics. Does nothing when its blockLength is 0. */
    void updateBlockStatistics (const VarnDspModule& clipper) noexcept;

    /** LFE PEAK over the block (after TRIM). A buffer marked clear counts as silence. */
    void updateLfePeak (const double* const* channels, int numChannels, int numSamples, bool bufferIsClear) noexcept;

    /** Writes every field of the readings (relaxed stores). */
    void publish (MeterReadings& readings) const noexcept;

    void resetAccumulating (bool full) noexcept;

    /** MATCH switched on: captures the gains from the two short-term values.
        Returns false (gains 0 dB) when there is nothing to compare. */
    bool tryEngageMatch() noexcept;

    /** MATCH switched off: the three MATCH values return to 0. */
    void releaseMatch() noexcept;

    /** The MATCH readout: input minus output short-term loudness, less the
        captured difference while MATCH is on (DRIFT); nothing while either
        side is unmeasured. Any thread. */
    std::optional<float> matchReadingDb (bool matchOn) const noexcept;

    void pushLoudnessFrame() noexcept;
    void pushLoudnessFrameIn() noexcept;
    double integratedLoudness() const noexcept;

    /** The gated 400 ms blocks behind integratedLoudness(), per 0.1 LU bin:
        their summed mean squares and their count. Programs measured as one
        (an album) add these up before gating. */
    const std::array<double, kNumBins>& gatedBlockEnergy() const noexcept { return blockEnergy; }
    const std::array<int64_t, kNumBins>& gatedBlockCount() const noexcept { return blockCount; }
    double loudnessRange() const noexcept;

    // Read by other threads: short-term loudness and the MATCH state.
    std::atomic<float> outShortTermLufs { -100.0f };
    std::atomic<float> inShortTermLufs { -100.0f };
    std::atomic<float> matchProcessedDb { 0.0f };
    std::atomic<float> matchBypassDb { 0.0f };
    std::atomic<float> matchDifference { 0.0f };
    std::atomic<bool> matchCancelled { false };

    // Audio-thread state. Public for tests and for the processor's oracle checks.
    double sampleRate = 48000.0;
    Varn::Simd::Level simdLevel = Varn::Simd::Level::baseline; // of the loudness filters, read at preparation
    std::vector<int> processedChannels, lfeChannels, channelGroups;
    std::vector<double> loudnessWeights;

    int hopSamples = 4800;
    std::vector<std::unique_ptr<KWeighting>> outFilters, inFilters;
    int outFrameSamples = 0, inFrameSamples = 0;
    double outFrameEnergy = 0.0, inFrameEnergy = 0.0;
    std::array<double, kFramesPerShortTerm> outFrames {}, inFrames {};
    int outFramePos = 0, inFramePos = 0;
    int outFrameCount = 0, inFrameCount = 0;
    std::array<double, kNumBins> blockEnergy {};
    std::array<int64_t, kNumBins> blockCount {};
    double gatedEnergy = 0.0;
    int64_t gatedBlocks = 0;
    std::array<int64_t, kNumBins> shortTermCount {};
    double shortTermEnergy = 0.0;
    int64_t shortTermBlocks = 0;

    int holdSamples = 16800;
    double holdRelease = 0.0, signalAttack = 0.0, ringAttack = 0.0;
    int smoothHoldSamples = 4800;
    double smoothRelease = 0.0;
    double heldPeakIn = 0.0;
    int heldPeakInCountdown = 0;
    double heldTruePeak = 0.0;
    int heldTruePeakCountdown = 0;
    double heldClipDepth = 0.0;
    int heldClipDepthCountdown = 0;
    double truePeakMax = 0.0;
    double clipRatio = 0.0;
    double smoothedPeakIn = 0.0;
    int smoothedPeakInCountdown = 0;
    double smoothedClipDepth = 0.0;
    int smoothedClipDepthCountdown = 0;
    std::array<double, 3> clipBalance {};
    double lfePeakMax = 0.0;

private:
    // LUFS-I and LRA as of the last frame, for publish().
    double publishedIntegrated = -100.0, publishedRange = 0.0;

    // Per-sample energy of one stretch of a block, summed over the channels.
    std::array<double, kScratchSamples> energyScratch {}, inEnergyScratch {};

    // The channels of one measured signal over a stretch, paired for the
    // two-channel filter passes, and the one left over.
    static constexpr int kMaxPairs = 8; // layouts top out at 16 channels

    struct StretchPairs
    {
        std::array<KWeighting::PairPass, kMaxPairs> pairs; // the first numPairs are set
        int numPairs = 0;
        KWeighting::PairPass single {};
    };

    StretchPairs pairUp (std::vector<std::unique_ptr<KWeighting>>& filters, const double* const* channels, int numChannels,
                         int start, double* row) const noexcept;
    void accumulateLoudness (const double* const* input, bool measureInput, const double* const* output, bool measureOutput,
                             int numChannels, int numSamples) noexcept;
    void closeFrames (const double* row, int length, int& frameSamples, double& frameEnergy, bool isOutput) noexcept;
};
