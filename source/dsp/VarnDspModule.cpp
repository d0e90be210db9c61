#include "VarnDspModule.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Near-ceiling detector thresholds (-3.0 / -3.5 dBFS) and the level above
// which rises count (-9 dBFS).
constexpr double kEngageOn = 0.70795;
constexpr double kEngageOff = 0.66834;
constexpr double kRiseFloor = 0.353975;

// Knees of the shapers: magnitudes up to the knee pass unchanged.
constexpr double kVintageKneePos = 0.89125;
constexpr double kVintageKneeNeg = 0.8414;
constexpr double kModernKnee = 0.95499;
constexpr double kSharpKnee = 0.94406;

// Anything this loud is already far past every ceiling; limiting the driven
// sample here keeps the filters and the shaper arithmetic finite for any
// finite input (a NaN is taken as silence).
constexpr double kLargestDriven = 1.0e300;

// Past this the Gaussian term of the SHARP curve is exactly zero in double
// precision, while u^3 e^(-u^2) would turn into inf * 0 for huge u.
constexpr double kSharpGaussLimit = 40.0;

// A rise of less than 1 dB/ms gives no slew reduction: 20000 log10 (ratio)
// stays below 1 up to 1.000115; this floor keeps a safe distance from that.
constexpr double kSlewRatioFloor = 1.0001;

int windowLengthFor (double windowMs, double rate) noexcept
{
    return std::max (1, (int) std::trunc (windowMs / 1000.0 * rate));
}

VarnDspModule::Biquad makePeakingBell (double f0, double q, double amplitude, double rate) noexcept
{
    const double w0 = 2.0 * kPi * f0 / rate;
    const double alpha = std::sin (w0) / (2.0 * q);
    const double cosW0 = std::cos (w0);
    const double a0 = 1.0 + alpha / amplitude;

    VarnDspModule::Biquad bell;
    bell.b0 = (1.0 + alpha * amplitude) / a0;
    bell.b1 = -2.0 * cosW0 / a0;
    bell.b2 = (1.0 - alpha * amplitude) / a0;
    bell.a1 = -2.0 * cosW0 / a0;
    bell.a2 = (1.0 - alpha / amplitude) / a0;
    return bell;
}

inline double runBell (const VarnDspModule::Biquad& f, std::array<double, 4>& s, double x) noexcept
{
    const double y = f.b0 * x + f.b1 * s[0] + f.b2 * s[1] - f.a1 * s[2] - f.a2 * s[3];
    s[1] = s[0];
    s[0] = x;
    s[3] = s[2];
    s[2] = y;
    return y;
}

// Rise of a over the value written a window length ago, in dB (0..6); only
// once the window has been filled and only for loud, rising samples.
inline double riseOverWindow (double a, double old, bool windowFilled) noexcept
{
    if (windowFilled && a > kRiseFloor && a > old)
        return std::min (6.0, 20.0 * std::log10 (std::max (1.0e-9, a) / std::max (1.0e-9, old)));
    return 0.0;
}

inline double tanhKnee (double magnitude, double knee) noexcept
{
    if (magnitude <= knee)
        return magnitude;

    const double width = 1.0 - knee;
    return knee + width * std::tanh ((magnitude - knee) / width);
}

inline double sharpKnee (double magnitude) noexcept
{
    if (magnitude <= kSharpKnee)
        return magnitude;

    const double width = 1.0 - kSharpKnee;
    const double u = (magnitude - kSharpKnee) / width;
    const double gauss = u < kSharpGaussLimit ? 0.5 * u * u * u * std::exp (-u * u) : 0.0;
    return kSharpKnee + width * (std::tanh (u) - gauss);
}
inline double shapeSample (int flavour, double y) noexcept
{
    const double magnitude = std::abs (y);
    double shaped;
    if (flavour == 0)
        shaped = tanhKnee (magnitude, y >= 0.0 ? kVintageKneePos : kVintageKneeNeg);
    else if (flavour == 1)
        shaped = tanhKnee (magnitude, kModernKnee);
    else
        shaped = sharpKnee (magnitude);
    return std::copysign (shaped, y);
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

double VarnDspModule::shape (int flavour, double y) noexcept
{
    return shapeSample (flavour, y);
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

    airBell = makePeakingBell (18000.0, 0.7, 1.0292005271944282, rate);
    presenceBell = makePeakingBell (4678.5, 1.2, 1.0592537251772889, rate);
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
}

//==============================================================================
void VarnDspModule::processChannel (int channelIndex, double* samples, int numSamples) noexcept
{
    if (channelIndex < 0 || channelIndex >= (int) channels.size() || samples == nullptr || numSamples < 1)
        return;

    auto& st = channels[(size_t) channelIndex];
    if ((int) st.window.size() < windowLength)
        return; // never prepared for this length; nothing safe to do

    // Configuration and state live in locals for the loop: writes to the
    // sample buffer could otherwise alias them and force reloads.
    const int flavour = flavorIndex;
    const double drive = driveGain;
    const double limit = ceiling;
    const double attack = envAttack, release = envRelease;
    const double slewScale = 0.05 * slewAmount, slewDecay = slewRelease, slewCap = slewRatioCeiling;
    const double stiffness = omegaSquared, damp = damping, pull = levelPull, dt = springStep;
    const double rampStep = engageStep;
    const int interval = springInterval;
    const int length = windowLength;
    const Biquad air = airBell, presence = presenceBell;
    double* const window = st.window.data();

    double springDb = st.springDb, springVelocity = st.springVelocity, slewDb = st.slewDb;
    double envelope = st.envelope, engageAmount = st.engageAmount, lastAbs = st.lastAbs;
    bool engaged = st.engaged;
    int64_t windowCount = st.windowCount;
    int windowPos = st.windowPos;
    auto airState = st.airState;
    auto presenceState = st.presenceState;

    // The spring runs whenever sampleCounter is a multiple of springInterval;
    // the phase is tracked here instead of a 64-bit division per sample.
    int springPhase = (int) (st.sampleCounter % interval);

    // The spring's gain only changes when the spring moves.
    double springGain = std::pow (10.0, -springDb / 20.0);

    // The slew reduction often sits still (0 dB, or pinned at 3 dB).
    double cachedSlewDb = 0.0, cachedSlewGain = 1.0;

    // envDb and the window's rise are read only by the spring: they are
    // worked out on its ticks, and the rise once more for the state at the end.
    double lastTrackedAbs = -1.0;

    double peakIn = blockPeakIn, peakOut = blockPeakOut;
    int64_t overs = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        // 1. Drive
        double x = samples[i] * drive;
        double a = std::abs (x);
        if (! (a <= kLargestDriven))
        {
            x = a > kLargestDriven ? std::copysign (kLargestDriven, x) : 0.0;
            a = std::abs (x);
        }

        // 2. Near-ceiling detector with hysteresis
        if (! engaged && a >= kEngageOn)
            engaged = true;
        else if (engaged && a < kEngageOff)
            engaged = false;

        // 3. Engage ramp
        bool track = true;
        if (engaged)
        {
            if (engageAmount < 1.0)
                engageAmount = std::min (1.0, engageAmount + rampStep);
        }
        else if (engageAmount > 0.0)
        {
            engageAmount -= rampStep;
            if (engageAmount <= 0.0)
            {
                engageAmount = springDb = springVelocity = slewDb = envelope = 0.0;
                springGain = 1.0;
                track = false;
            }
        }
        else
        {
            track = false;
        }

        if (track)
        {
            // 4. Envelope
            if (a > envelope)
                envelope += (a - envelope) * attack;
            else
                envelope *= release;

            // 5. Rise over the window
            window[windowPos] = a;
            if (++windowPos >= length)
                windowPos = 0;
            ++windowCount;
            lastTrackedAbs = a;

            // 6. Slew reduction. Below kSlewRatioFloor the target is exactly
            // 0 and from slewCap on exactly 3; only in between is the log needed.
            double target = 0.0;
            if (a > kRiseFloor && a > lastAbs)
            {
                const double ratio = std::max (1.0e-9, a) / std::max (1.0e-9, lastAbs);
                if (ratio >= slewCap)
                    target = 3.0;
                else if (ratio > kSlewRatioFloor)
                    target = std::min (3.0, slewScale * std::max (0.0, 1000.0 * 20.0 * std::log10 (ratio) - 1.0));
            }
            slewDb = target > slewDb ? target : target + (slewDb - target) * slewDecay;

            // 7. Spring, at about 1 kHz
            if (springPhase == 0)
            {
                const double envDb = 20.0 * std::log10 (std::max (1.0e-12, envelope));
                if (envDb > -40.0)
                {
                    const double riseDb = riseOverWindow (a, window[windowPos], windowCount >= length);
                    const double force = std::max (envDb, 0.0) + riseDb - springDb;
                    const double acceleration = stiffness * (slewDb - springDb) - damp * springVelocity + pull * force;
                    springVelocity += acceleration * dt;
                    springDb += springVelocity * dt;
                    if (springDb < 0.0)
                    {
                        springDb = 0.0;
                        if (springVelocity < 0.0)
                            springVelocity = 0.0;
                    }
                    springGain = std::pow (10.0, -springDb / 20.0);
                }
            }
        }

        // 8. Gain. With nothing engaged y == x exactly, so the exponentials
        // are skipped.
        double y = x;
        if (engageAmount != 0.0)
        {
            if (slewDb != cachedSlewDb)
            {
                cachedSlewDb = slewDb;
                cachedSlewGain = std::pow (10.0, -slewDb / 20.0);
            }
            const double g = springGain * cachedSlewGain;
            y = x * (1.0 + (g - 1.0) * engageAmount);
        }

        // 9. Presence bell before the SHARP shaper
        if (flavour == 2)
            y = runBell (presence, presenceState, y);

        // 10. Statistics
        const double magnitude = std::abs (y);
        peakIn = std::max (peakIn, magnitude);
        if (magnitude > limit)
            ++overs;

        // 11. Shaper, 12. full-scale clamp
        y = std::clamp (shapeSample (flavour, y), -1.0, 1.0);

        // 13. Air bell after the VINTAGE shaper
        if (flavour == 0)
            y = runBell (air, airState, y);

        // 14. Ceiling
        y = std::clamp (y, -limit, limit);
        samples[i] = y;

        // 15.
        peakOut = std::max (peakOut, std::abs (y));

        // 16.
        lastAbs = a;
        if (++springPhase >= interval)
            springPhase = 0;
    }

    st.springDb = springDb;
    st.springVelocity = springVelocity;
    st.slewDb = slewDb;
    st.envelope = envelope;
    st.engaged = engaged;
    st.engageAmount = engageAmount;
    st.lastAbs = lastAbs;
    st.windowCount = windowCount;
    st.windowPos = windowPos;
    st.sampleCounter += numSamples;
    st.airState = airState;
    st.presenceState = presenceState;
    if (lastTrackedAbs >= 0.0)
        st.riseDb = riseOverWindow (lastTrackedAbs, window[windowPos], windowCount >= length);

    blockPeakIn = peakIn;
    blockPeakOut = peakOut;
    blockOverCount += overs;
    blockSampleCount += numSamples;
    if ((size_t) channelIndex < channelOverCounts.size())
        channelOverCounts[(size_t) channelIndex] += overs;
}
