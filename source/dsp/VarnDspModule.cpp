#include "dsp/VarnDspModule.h"

#include "dsp/ClipperCurves.h"
#include "dsp/Stabiliser.h"
#include "dsp/simd/ClipperKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Varn::Clipper;

namespace
{
int windowLengthFor (double windowMs, double rate) noexcept
{
    return std::max (1, (int) std::trunc (windowMs / 1000.0 * rate));
}
} // namespace

//==============================================================================
VarnDspModule::VarnDspModule()
{
    updateConfiguration();
}

void VarnDspModule::prepare (double oversampledRate, int numProcessedChannels)
{
    sampleRate = (std::isfinite (oversampledRate) && oversampledRate > 0.0) ? oversampledRate : 384000.0;

    // Every window gets the longest length any flavour needs at this rate,
    // so flavour changes and clearing never allocate.
    int longestWindow = 1;
    for (const auto& row : Varn::kFlavors)
        longestWindow = std::max (longestWindow, windowLengthFor (row[3], sampleRate));

    const auto numStates = (size_t) std::max (0, numProcessedChannels);
    channels.resize (numStates);
    for (auto& state : channels)
        state.window.assign ((size_t) longestWindow, 0.0);

    channelOverCounts.assign (numStates, 0);

    updateConfiguration();
    kernels = kernelsFor (Varn::Simd::detect());
    clearStates();
}

void VarnDspModule::setParameters (float driveDb, int flavor)
{
    flavor = std::clamp (flavor, 0, Varn::kNumFlavors - 1);

    if (flavor != flavorIndex)
    {
        flavorIndex = flavor;
        updateConfiguration();
        clearStates();
    }

    // Negative (or NaN) drive is no drive; more than 18 dB is 18 dB.
    driveGain = driveDb >= 0.0f ? std::pow (10.0, std::min ((double) driveDb, 18.0) / 20.0) : 1.0;
    ceiling = Varn::kTpCeilingLin[flavorIndex];
}

void VarnDspModule::clearStates() noexcept
{
    for (auto& state : channels)
        clearState (state);
}

void VarnDspModule::resetBlockStatistics (int64_t oversampledLength) noexcept
{
    blockPeakIn = 0.0;
    blockPeakOut = 0.0;
    blockCeiling = Varn::kTpCeilingLin[flavorIndex];
    blockOverCount = 0;
    blockSampleCount = 0;
    blockLength = std::max<int64_t> (0, oversampledLength);
    std::fill (channelOverCounts.begin(), channelOverCounts.end(), int64_t { 0 });
}

//==============================================================================
void VarnDspModule::updateConfiguration() noexcept
{
    const auto& row = Varn::kFlavors[flavorIndex];
    const double periodMs = row[0];
    const double rate = sampleRate;

    const double omega = 2.0 * kPi / std::max (0.0001, periodMs / 1000.0);
    omegaSquared = omega * omega;
    damping = 1.8 * omega;
    levelPull = row[1];

    envAttack = 1.0 - std::exp (-1.0 / (0.001 * rate));
    envRelease = std::exp (-1.0 / ((periodMs / 1000.0) * rate));

    windowLength = windowLengthFor (row[3], rate);
    for (const auto& state : channels)
        windowLength = std::min (windowLength, std::max (1, (int) state.window.size()));

    slewAmount = row[2];
    slewRelease = std::exp (-1.0 / ((2.0 + 8.0 * (1.0 - slewAmount)) / 1000.0 * rate));

    // The slew target reaches its 3 dB cap once 20000 log10 (ratio) >= 60 / slewAmount + 1;
    // the extra factor keeps rounding far from that edge.
    slewRatioCeiling = slewAmount > 0.0 ? std::pow (10.0, (60.0 / slewAmount + 1.0) / 20000.0) * 1.0001
                                        : std::numeric_limits<double>::infinity();

    springInterval = std::max (1, (int) std::trunc (rate / 1000.0));
    springStep = (double) springInterval / rate;
    engageStep = 1.0 / std::max (1.0, std::trunc (0.002 * rate));

    airBell = makePeakingBell (18000.0, 0.7, 1.0292005271944282, rate);     // +0.5 dB
    presenceBell = makePeakingBell (4678.5, 1.2, 1.0592537251772889, rate); // +1.0 dB
}

void VarnDspModule::clearState (ChannelState& s) noexcept
{
    s.springDb = 0.0;
    s.springVelocity = 0.0;
    s.slewDb = 0.0;
    s.envelope = 0.0;
    s.engaged = false;
    s.engageAmount = 0.0;
    s.lastAbs = 0.0;
    s.riseDb = 0.0;
    s.windowCount = 0;
    s.windowPos = 0;
    std::fill_n (s.window.begin(), std::min ((size_t) windowLength, s.window.size()), 0.0);
    s.sampleCounter = 0;
    s.airState = {};
    s.presenceState = {};
    s.springGain = 1.0;
}

//==============================================================================
// The per-sample procedure runs in passes over stretches of kStretch samples:
// the vector passes of simd/ (drive, slew targets, gain, shaper and
// statistics) do everything that does not depend on the previous sample, and
// the stabiliser (Stabiliser.h) carries the recursions. Transcendentals come
// from the vector math of simd/SimdVector.h, within a few ulp of the C
// library's; the spring's own logarithms, once a millisecond, stay with the
// library.

void VarnDspModule::processChannel (int channelIndex, double* samples, int numSamples) noexcept
{
    processChannels (&channelIndex, &samples, 1, numSamples);
}

void VarnDspModule::processChannelPair (int first, double* firstSamples, int second, double* secondSamples, int numSamples) noexcept
{
    int indices[2] = { first, second };
    double* buffers[2] = { firstSamples, secondSamples };
    if (first == second || first < 0 || second < 0 || first >= (int) channels.size() || second >= (int) channels.size())
    {
        processChannels (indices, buffers, 1, numSamples);
        processChannels (indices + 1, buffers + 1, 1, numSamples);
        return;
    }
    processChannels (indices, buffers, 2, numSamples);
}

void VarnDspModule::processChannels (const int* indices, double* const* buffers, int count, int numSamples) noexcept
{
    if (numSamples < 1)
        return;

    if (kernels == nullptr)
        kernels = kernelsFor (Varn::Simd::Level::baseline);

    Lane lanes[2];
    int used = 0;
    for (int c = 0; c < count; ++c)
    {
        const int index = indices[c];
        if (index < 0 || index >= (int) channels.size() || buffers[c] == nullptr)
            continue;

        auto& st = channels[(size_t) index];
        if ((int) st.window.size() < windowLength)
            continue; // never prepared for this length; nothing safe to do

        Lane& lane = lanes[used];
        lane.state = &st;
        lane.index = index;
        lane.samples = buffers[c];
        lane.scratch = &scratch[(size_t) used];

        // envDb and the window's rise are read only by the spring: they are
        // worked out on its ticks, and the rise once more for the state at the end.
        lane.lastTrackedAbs = -1.0;
        ++used;
    }

    if (used == 0)
        return;

    for (int start = 0; start < numSamples; start += kStretch)
    {
        const int n = std::min (kStretch, numSamples - start);
        switch (flavorIndex)
        {
            case 0: processStretch<0> (lanes, used, start, n); break;
            case 1: processStretch<1> (lanes, used, start, n); break;
            default: processStretch<2> (lanes, used, start, n); break;
        }
    }

    for (int c = 0; c < used; ++c)
    {
        const Lane& lane = lanes[c];
        auto& st = *lane.state;
        if (lane.lastTrackedAbs >= 0.0)
            st.riseDb = riseOverWindow (lane.lastTrackedAbs, st.window[(size_t) st.windowPos], st.windowCount >= windowLength);

        blockPeakIn = std::max (blockPeakIn, lane.peakIn);
        blockPeakOut = std::max (blockPeakOut, lane.peakOut);
        blockOverCount += lane.overs;
        blockSampleCount += numSamples;
        if ((size_t) lane.index < channelOverCounts.size())
            channelOverCounts[(size_t) lane.index] += lane.overs;
    }
}

template <int Flavour>
void VarnDspModule::processStretch (Lane* lanes, int numLanes, int start, int n) noexcept
{
    const Kernels& k = *kernels;
    const int padded = (n + 7) & ~7;

    Stabiliser stabilisers[2];
    Stabiliser* active[2];
    Scratch* activeScratch[2];
    int numActive = 0;
    bool idle[2] = {};
    double loudest[2] = {};
    double* driven[2] = {};

    // 1. Drive, and the slew targets (which depend on the magnitudes alone).
    for (int c = 0; c < numLanes; ++c)
    {
        Lane& lane = lanes[c];
        ChannelState& st = *lane.state;
        Scratch& sc = *lane.scratch;
        double* const a = sc.magnitudes.data() + 8;

        // Whole vectors are driven in place; a short stretch goes through the
        // scratch buffer, padded for the vector passes (the padding passes the
        // gain unchanged).
        double* const x = n == padded ? lane.samples + start : sc.driven.data();
        driven[c] = x;

        a[-1] = st.lastAbs;
        loudest[c] = k.drive (lane.samples + start, n, driveGain, x, a);

        for (int i = n; i < padded; ++i)
        {
            x[i] = a[i] = sc.engage[(size_t) i] = sc.slewTarget[(size_t) i] = 0.0;
            sc.springGain[(size_t) i] = 1.0;
        }

        // Nothing near the ceiling and nothing engaged: the reductions stay frozen
        // at 0 dB and every sample passes the gain stage unchanged.
        idle[c] = ! st.engaged && st.engageAmount <= 0.0 && loudest[c] < kEngageOn;
        if (idle[c])
            continue;

        k.slewTargets (a, padded, 0.05 * slewAmount, slewRatioCeiling, sc.slewTarget.data());

        // The spring runs whenever sampleCounter (the samples since the
        // stabiliser last left rest) is a multiple of springInterval: the
        // stabiliser counts down to the next tick instead of dividing per sample.
        const auto springPhase = (int) (st.sampleCounter % springInterval);
        stabilisers[c] = { envAttack, envRelease, slewRelease, omegaSquared, damping, levelPull, springStep,
                           engageStep, springInterval, windowLength, st.window.data(),
                           st.springDb, st.springVelocity, st.slewDb, st.envelope, st.engageAmount,
                           st.engaged, st.windowCount, st.windowPos, springPhase, lane.lastTrackedAbs, -1, st.springGain };
        active[numActive] = &stabilisers[c];
        activeScratch[numActive] = &sc;
        ++numActive;
    }

    // 2 to 7: the stabiliser's recursions, one sample after the other.
    if (numActive > 0)
        k.stabilise[numActive - 1](active, activeScratch, n);

    for (int c = 0; c < numLanes; ++c)
    {
        Lane& lane = lanes[c];
        ChannelState& st = *lane.state;
        if (! idle[c])
        {
            const Stabiliser& stab = stabilisers[c];
            st.springDb = stab.springDb;
            st.springVelocity = stab.springVelocity;
            st.slewDb = stab.slewDb;
            st.envelope = stab.envelope;
            st.engaged = stab.engaged;
            st.engageAmount = stab.engageAmount;
            st.windowCount = stab.windowCount;
            st.windowPos = stab.windowPos;
            st.springGain = stab.springGain;
            lane.lastTrackedAbs = stab.lastTrackedAbs;
        }

        const int restartedAt = idle[c] ? -1 : stabilisers[c].restartedAt;
        st.sampleCounter = restartedAt >= 0 ? n - restartedAt : st.sampleCounter + n;
        st.lastAbs = lane.scratch->magnitudes[(size_t) (8 + n - 1)];
    }

    // 8 to 15, in place over the driven samples. Idle and below the engage
    // level, the VINTAGE and MODERN stretch is still below every knee and
    // ceiling: their curves pass it unchanged.
    static_assert (kEngageOn < kVintageKneeNeg && kEngageOn < kVintageKneePos && kEngageOn < kModernKnee);
    ShapeResult shaped[2];
    std::array<double, 4>* bellStates[2];
    for (int c = 0; c < numLanes; ++c)
    {
        Scratch& sc = *lanes[c].scratch;
        double* const y = driven[c];
        if constexpr (Flavour == 2)
        {
            // 8. Gain, then 9. the presence bell (below) before the shaper
            if (! idle[c])
                k.applyReduction (y, sc.engage.data(), sc.slewTarget.data(), sc.springGain.data(), padded, y);
            bellStates[c] = &lanes[c].state->presenceState;
        }
        else
        {
            // 8, 10 to 12 (and 14, 15 unless the air bell comes first)
            shaped[c] = idle[c] ? ShapeResult { loudest[c], loudest[c], 0 }
                                : k.gainAndShape[Flavour](y, padded, ceiling, y, sc.engage.data(), sc.slewTarget.data(), sc.springGain.data());
            bellStates[c] = &lanes[c].state->airState;
        }
    }

    if constexpr (Flavour == 2)
    {
        k.bells[numLanes - 1](presenceBell, bellStates, driven, n);
        for (int c = 0; c < numLanes; ++c)
            shaped[c] = k.shape[2](driven[c], padded, ceiling);
    }
    else if constexpr (Flavour == 0)
    {
        // 13. Air bell after the VINTAGE shaper; 14, 15
        k.bells[numLanes - 1](airBell, bellStates, driven, n);
        for (int c = 0; c < numLanes; ++c)
            shaped[c].peakOut = k.ceiling (driven[c], padded, ceiling);
    }

    for (int c = 0; c < numLanes; ++c)
    {
        Lane& lane = lanes[c];
        lane.peakIn = std::max (lane.peakIn, shaped[c].peakIn);
        lane.peakOut = std::max (lane.peakOut, shaped[c].peakOut);
        lane.overs += shaped[c].overs;

        double* const samples = lane.samples + start;
        if (driven[c] != samples)
            std::copy (driven[c], driven[c] + n, samples);
    }
}
