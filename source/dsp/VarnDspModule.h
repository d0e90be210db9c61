#pragma once

#include "simd/SimdDispatch.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Varn
{
/** Flavour rows: periodMs, levelPull, slewAmount, windowMs. */
inline constexpr double kFlavors[3][4] = {
    { 160.0, 40.0, 0.30, 40.0 }, // VINTAGE
    { 65.0, 60.0, 0.75, 15.0 },  // MODERN
    { 100.0, 50.0, 0.55, 25.0 }, // SHARP
};

/** Output ceiling of each flavour, linear: -0.30, -0.20 and -0.20 dBFS. */
inline constexpr double kTpCeilingLin[3] = { 0.96605, 0.97724, 0.97724 };

inline constexpr int kNumFlavors = 3;

/** Highest host rate the module is sized for; the rise windows are
    allocated once for it so a flavour change never allocates. */
inline constexpr double kMaxHostSampleRate = 384000.0;
} // namespace Varn

/**
    The clipper: runs at 8x the host rate, drives each processed channel into
    the flavour's ceiling with a slow program-dependent stabiliser, bends what
    passes the knee and hard-limits. Leaves per-block statistics for the meter.

    Real-time use: prepare() allocates; setParameters(), clearStates(),
    resetBlockStatistics() and processChannel() never do.
*/
class VarnDspModule
{
public:
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    struct ChannelState
    {
        double springDb = 0.0;
        double springVelocity = 0.0;
        double slewDb = 0.0;
        double envelope = 0.0;
        bool engaged = false;
        double engageAmount = 0.0;
        double lastAbs = 0.0;
        double riseDb = 0.0;
        int64_t windowCount = 0;
        int windowPos = 0;
        std::vector<double> window;             // capacity fixed at preparation; windowLength entries in use
        int64_t sampleCounter = 0;              // samples since the stabiliser last left rest
        std::array<double, 4> airState {};      // x1, x2, y1, y2
        std::array<double, 4> presenceState {}; // x1, x2, y1, y2
        double springGain = 1.0;                // 10^(-springDb / 20), kept with springDb
    };

    VarnDspModule();

    /** Sets the 8x rate and the processed-channel count, recomputes the
        configuration for the current flavour and clears every state.
        Allocates; call while audio is stopped. */
    void prepare (double oversampledRate, int numProcessedChannels);

    /** Once per block: DRIVE in dB and the FLAVOR index already rounded. */
    void setParameters (float driveDb, int flavor);

    /** Clears every ChannelState (windows zeroed at windowLength). */
    void clearStates() noexcept;

    /** Start of a block's clipper loop. */
    void resetBlockStatistics (int64_t oversampledLength) noexcept;

    /** Runs the per-sample procedure in place over one processed channel of
        the 8x buffer. Out-of-range channel indices are ignored. */
    void processChannel (int channelIndex, double* samples, int numSamples) noexcept;

    /** The same for two channels at once, with exactly the results of two
        processChannel calls: their recursions run side by side, which is
        faster than one after the other. */
    void processChannelPair (int first, double* firstSamples, int second, double* secondSamples, int numSamples) noexcept;

    int getNumChannels() const noexcept { return (int) channels.size(); }

    /** The flavour's curve on one sample: unchanged up to the knee, bent
        with unit slope there and saturating at 1.0; sign kept. */
    static double shape (int flavour, double y) noexcept;

    // Configuration
    double sampleRate = 384000.0;
    int flavorIndex = 1;
    double driveGain = 1.0;
    double ceiling = 0.97724; // -0.20 dBFS
    double omegaSquared = 0.0;
    double damping = 0.0;
    double levelPull = 0.0;
    double envAttack = 0.0;
    double envRelease = 0.0;
    int windowLength = 1;
    double slewAmount = 0.0;
    double slewRelease = 0.0;
    int springInterval = 1;
    double springStep = 0.0;
    double engageStep = 0.0;
    Biquad airBell;
    Biquad presenceBell;

    std::vector<ChannelState> channels;

    // Per-block statistics
    double blockPeakIn = 0.0;
    double blockPeakOut = 0.0;
    double blockCeiling = 0.97724; // -0.20 dBFS
    int64_t blockOverCount = 0;
    int64_t blockSampleCount = 0;
    int64_t blockLength = 0;
    std::vector<int64_t> channelOverCounts;

    /** Samples the clipper works on at a time; every pass over a stretch
        runs through scratch buffers of this length. */
    static constexpr int kStretch = 256;

    /** Vector kernels for one instruction set; chosen at preparation. */
    struct Kernels;

    /** Scratch for one stretch of one channel: driven samples, their
        magnitudes, slew targets (replaced by the slew reduction in dB),
        engage amounts, the spring's gain and the magnitudes the stabiliser
        tracked. The magnitudes keep the previous one in front, for the slew
        ratio. One object per lane, so a kernel reaches all of a lane's arrays
        from one pointer. */
    struct Scratch
    {
        alignas (64) std::array<double, kStretch> driven {}, slewTarget {}, engage {}, springGain {}, tracked {};
        alignas (64) std::array<double, kStretch + 8> magnitudes {};
    };

private:
    void updateConfiguration() noexcept;
    void clearState (ChannelState&) noexcept;

    // One channel in the works, with its running statistics.
    struct Lane
    {
        ChannelState* state = nullptr;
        int index = 0;
        double* samples = nullptr;
        Scratch* scratch = nullptr;
        double lastTrackedAbs = -1.0;
        double peakIn = 0.0, peakOut = 0.0;
        int64_t overs = 0;
    };

    void processChannels (const int* indices, double* const* buffers, int count, int numSamples) noexcept;

    template <int Flavour>
    void processStretch (Lane* lanes, int numLanes, int start, int numSamples) noexcept;

    double slewRatioCeiling = 1.0; // sample-to-sample ratio from which the slew target is its cap
    const Kernels* kernels = nullptr;
    std::array<Scratch, 2> scratch {};
};
