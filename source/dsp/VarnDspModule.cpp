#include "VarnDspModule.h"

#include "SimdVector.h"

#if K19VARN_X86_DISPATCH
 #include <immintrin.h>
#endif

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

// Runs a bell in place over a stretch, with its state in registers.
inline void runBellOver (const VarnDspModule::Biquad& f, std::array<double, 4>& state, double* y, int n) noexcept
{
    auto s = state;
    for (int i = 0; i < n; ++i)
        y[i] = runBell (f, s, y[i]);
    state = s;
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

const VarnDspModule::Kernels* kernelsFor (Varn::Simd::Level) noexcept;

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
// The per-sample procedure runs in passes over stretches of kStretch samples:
// the vector passes (drive, slew targets, gain, shaper and statistics) do
// everything that does not depend on the previous sample, and one scalar pass
// carries the stabiliser's recursions. Transcendentals come from the vector
// math of SimdVector.h, within a few ulp of the C library's; the spring's
// own logarithms, once a millisecond, stay with the library.
namespace
{
using namespace Varn::Simd;

// Driven sample (with the finite guard) and its magnitude; returns the
// largest magnitude.
template <int Width>
K19VARN_INLINE double driveStretch (const double* in, int n, double drive, double* x, double* a) noexcept
{
    using V = Vec<Width>;
    const V largest = broadcast<Width> (kLargestDriven);
    V peak = {};
    int i = 0;
    for (; i + Width <= n; i += Width)
    {
        V v = load<Width> (in + i) * drive;
        V m = Varn::Simd::abs<Width> (v);
        const auto finite = m <= largest;
        if (anyTrue<Width> (~finite))
        {
            v = select<Width> (finite, v, select<Width> (m > largest, copySign<Width> (largest, v), V {}));
            m = Varn::Simd::abs<Width> (v);
        }
        store<Width> (x + i, v);
        store<Width> (a + i, m);
        peak = Varn::Simd::max<Width> (peak, m);
    }

    double top = horizontalMax<Width> (peak);
    for (; i < n; ++i)
    {
        double v = in[i] * drive;
        double m = std::abs (v);
        if (! (m <= kLargestDriven))
        {
            v = m > kLargestDriven ? std::copysign (kLargestDriven, v) : 0.0;
            m = std::abs (v);
        }
        x[i] = v;
        a[i] = m;
        top = std::max (top, m);
    }
    return top;
}

inline double slewTargetOf (double a, double previous, double scale, double cap) noexcept
{
    if (! (a > kRiseFloor && a > previous))
        return 0.0;

    const double ratio = std::max (1.0e-9, a) / std::max (1.0e-9, previous);
    if (ratio >= cap)
        return 3.0;
    if (ratio > kSlewRatioFloor)
        return std::min (3.0, scale * std::max (0.0, 1000.0 * 20.0 * std::log10 (ratio) - 1.0));
    return 0.0;
}

// Slew target of every sample from its magnitude and the one before (a[-1]
// is the last magnitude of the previous stretch). Below kSlewRatioFloor the
// target is exactly 0 and from the cap on exactly 3; only in between is the
// logarithm needed. Both edges have a safety margin, so comparing a with
// b times the edge instead of a / b with it changes nothing.
template <int Width>
K19VARN_INLINE void slewTargets (const double* a, int n, double scale, double cap, double* target) noexcept
{
    using V = Vec<Width>;
    const bool vectorLog = cap <= 1.1; // where logOfRatioNearOne is accurate
    int i = 0;
    for (; i + Width <= n; i += Width)
    {
        const V now = load<Width> (a + i);
        const V before = Varn::Simd::max<Width> (load<Width> (a + i - 1), broadcast<Width> (1.0e-9));
        const auto rising = (now > kRiseFloor) & (now > before);
        const auto capped = rising & (now >= before * cap);
        const auto between = rising & ~capped & (now > before * kSlewRatioFloor);
        V t = select<Width> (capped, broadcast<Width> (3.0), V {});
        if (vectorLog)
        {
            const V db = (20000.0 * 0.43429448190325182765) * logOfRatioNearOne<Width> (now, before);
            const V slew = Varn::Simd::min<Width> (broadcast<Width> (3.0), scale * Varn::Simd::max<Width> (V {}, db - 1.0));
            t = select<Width> (between, slew, t);
        }
        else if (anyTrue<Width> (between))
        {
            for (int v = 0; v < Width; ++v)
                t[v] = slewTargetOf (a[i + v], a[i + v - 1], scale, cap);
        }
        store<Width> (target + i, t);
    }

    for (; i < n; ++i)
        target[i] = slewTargetOf (a[i], a[i - 1], scale, cap);
}

// y = x (1 + (g - 1) e) with g = 10^(-dB / 20). Where e is 0, y is x exactly.
template <int Width>
K19VARN_INLINE void applyReduction (const double* x, const double* engage, const double* db, int n, double* y) noexcept
{
    using V = Vec<Width>;
    constexpr double minusLn10Over20 = -0.11512925464970228420;
    int i = 0;
    for (; i + Width <= n; i += Width)
    {
        const V e = load<Width> (engage + i);
        const V in = load<Width> (x + i);
        const V g = Varn::Simd::exp<Width> (load<Width> (db + i) * minusLn10Over20);
        store<Width> (y + i, in * (1.0 + (g - 1.0) * e));
    }

    for (; i < n; ++i)
    {
        if (engage[i] == 0.0)
        {
            y[i] = x[i];
            continue;
        }
        const double g = std::exp (db[i] * minusLn10Over20);
        y[i] = x[i] * (1.0 + (g - 1.0) * engage[i]);
    }
}

// Statistics of the shaper input, the flavour's curve, the full-scale clamp
// and, unless the air bell still follows, the ceiling and the output peak.
struct ShapeResult
{
    double peakIn = 0.0, peakOut = 0.0;
    int64_t overs = 0;
};

template <int Width, int Flavour>
K19VARN_INLINE ShapeResult shapeStretch (double* y, int n, double limit) noexcept
{
    using V = Vec<Width>;
    using M = Mask<Width>;
    constexpr bool ceilingHere = Flavour != 0;
    constexpr double lowestKnee = Flavour == 0 ? kVintageKneeNeg : (Flavour == 1 ? kModernKnee : kSharpKnee);

    V peakIn = {}, peakOut = {};
    M overs = {};
    for (int i = 0; i < n; i += Width)
    {
        const V m = Varn::Simd::abs<Width> (load<Width> (y + i));
        peakIn = Varn::Simd::max<Width> (peakIn, m);
        overs -= (M) (m > limit);
    }

    ShapeResult r;
    r.peakIn = horizontalMax<Width> (peakIn);
    for (int v = 0; v < Width; ++v)
        r.overs += overs[v];

    // The curve is only worked out for vectors with a sample past a knee;
    // those come in runs (the peaks), so the branch is well predicted.
    const bool bend = r.peakIn > lowestKnee;
    const V bound = broadcast<Width> (ceilingHere ? limit : 1.0);

    for (int i = 0; i < n; i += Width)
    {
        const V v = load<Width> (y + i);
        V shaped = v;
        const V m = Varn::Simd::abs<Width> (v);
        if (bend && anyTrue<Width> (m > lowestKnee))
        {
            V knee, width, perWidth;
            if constexpr (Flavour == 0)
            {
                const auto positive = v >= 0.0;
                knee = select<Width> (positive, broadcast<Width> (kVintageKneePos), broadcast<Width> (kVintageKneeNeg));
                width = select<Width> (positive, broadcast<Width> (1.0 - kVintageKneePos), broadcast<Width> (1.0 - kVintageKneeNeg));
                perWidth = select<Width> (positive, broadcast<Width> (1.0 / (1.0 - kVintageKneePos)),
                                          broadcast<Width> (1.0 / (1.0 - kVintageKneeNeg)));
            }
            else
            {
                knee = broadcast<Width> (lowestKnee);
                width = broadcast<Width> (1.0 - lowestKnee);
                perWidth = broadcast<Width> (1.0 / (1.0 - lowestKnee));
            }

            // A multiplication by the reciprocal instead of the division: an
            // ulp apart at most, and the shaped value moves by w times that.
            const V u = Varn::Simd::max<Width> ((m - knee) * perWidth, V {});
            V curve = tanhOfPositive<Width> (u);
            if constexpr (Flavour == 2)
            {
                const V gauss = 0.5 * u * u * u * Varn::Simd::exp<Width> (-u * u);
                curve = curve - select<Width> (u < kSharpGaussLimit, gauss, V {});
            }
            shaped = select<Width> (m > knee, copySign<Width> (knee + width * curve, v), v);
        }

        shaped = Varn::Simd::min<Width> (Varn::Simd::max<Width> (shaped, -bound), bound);
        store<Width> (y + i, shaped);
        if constexpr (ceilingHere)
            peakOut = Varn::Simd::max<Width> (peakOut, Varn::Simd::abs<Width> (shaped));
    }

    r.peakOut = horizontalMax<Width> (peakOut);
    return r;
}

// Steps 2 to 7 for a stretch: the detector, the engage ramp, the envelope,
// the rise window, the slew recursion and the spring. Leaves the engage
// amount and the total reduction in dB of every sample.
struct Stabiliser
{
    double attack, release, slewDecay, stiffness, damp, pull, dt, rampStep;
    int interval, length;
    double* window;

    double springDb, springVelocity, slewDb, envelope, engageAmount;
    bool engaged;
    int64_t windowCount;
    int windowPos, phase;
    double lastTrackedAbs;
    int restartedAt; // sample of the stretch where the spring's clock last restarted, or -1
};

// Lanes channels side by side: their recursions are independent, so one
// channel's dependency chain hides the other's latency. Each lane does
// exactly what a lone channel does.
template <int Lanes>
K19VARN_INLINE void stabiliseStretch (Stabiliser* const* lanes, VarnDspModule::Scratch* const* io, int n) noexcept
{
    const Stabiliser& config = *lanes[0];
    const double attack = config.attack, release = config.release, slewDecay = config.slewDecay;
    const double keep = 1.0 - attack, slewRest = 1.0 - slewDecay;
    const double stiffness = config.stiffness, damp = config.damp, pull = config.pull, dt = config.dt;
    const double rampStep = config.rampStep;
    const int interval = config.interval;
    const int length = config.length;

    double* window[Lanes];
    VarnDspModule::Scratch* scratch[Lanes];
    double springDb[Lanes], springVelocity[Lanes], slewDb[Lanes], envelope[Lanes], engageAmount[Lanes], lastTrackedAbs[Lanes];
    bool engaged[Lanes];
    int64_t windowCount[Lanes];
    int windowPos[Lanes], phase[Lanes], restartedAt[Lanes];

    for (int c = 0; c < Lanes; ++c)
    {
        const Stabiliser& s = *lanes[c];
        window[c] = s.window;
        scratch[c] = io[c];
        springDb[c] = s.springDb;
        springVelocity[c] = s.springVelocity;
        slewDb[c] = s.slewDb;
        envelope[c] = s.envelope;
        engageAmount[c] = s.engageAmount;
        engaged[c] = s.engaged;
        windowCount[c] = s.windowCount;
        windowPos[c] = s.windowPos;
        phase[c] = s.phase;
        restartedAt[c] = -1;
        lastTrackedAbs[c] = s.lastTrackedAbs;
    }

    for (int i = 0; i < n; ++i)
    {
        // Unrolled, so every lane's state stays in registers.
#if defined(__clang__)
 #pragma unroll
#elif defined(__GNUC__)
 #pragma GCC unroll 4
#endif
        for (int c = 0; c < Lanes; ++c)
        {
            const double m = scratch[c]->magnitudes[(size_t) (8 + i)];

            // 2. Near-ceiling detector with hysteresis
            if (! engaged[c] && m >= kEngageOn)
            {
                // Leaving rest starts the spring's clock, so the ticks fall on
                // the same samples of the program however long it was idle.
                if (engageAmount[c] <= 0.0)
                {
                    phase[c] = 0;
                    restartedAt[c] = i;
                }
                engaged[c] = true;
            }
            else if (engaged[c] && m < kEngageOff)
                engaged[c] = false;

            // 3. Engage ramp
            bool track = true;
            if (engaged[c])
            {
                if (engageAmount[c] < 1.0)
                    engageAmount[c] = std::min (1.0, engageAmount[c] + rampStep);
            }
            else if (engageAmount[c] > 0.0)
            {
                engageAmount[c] -= rampStep;
                if (engageAmount[c] <= 0.0)
                {
                    engageAmount[c] = springDb[c] = springVelocity[c] = slewDb[c] = envelope[c] = 0.0;
                    track = false;
                }
            }
            else
            {
                track = false;
            }

            if (track)
            {
                // 4. Envelope. e + (m - e) k is written e (1 - k) + m k, and the slew
                // recursion below likewise: rounded differently (by an ulp or so),
                // but with a shorter dependency chain from one sample to the next.
                envelope[c] = m > envelope[c] ? envelope[c] * keep + m * attack : envelope[c] * release;

                // 5. Rise window
                window[c][windowPos[c]] = m;
                if (++windowPos[c] >= length)
                    windowPos[c] = 0;
                ++windowCount[c];
                lastTrackedAbs[c] = m;

                // 6. Slew reduction: the larger of the target and the decayed value
                // is the target when it rises above the reduction.
                const double t = scratch[c]->slewTarget[(size_t) i];
                slewDb[c] = std::max (t, slewDb[c] * slewDecay + t * slewRest);

                // 7. Spring, at about 1 kHz
                if (phase[c] == 0)
                {
                    const double envDb = 20.0 * std::log10 (std::max (1.0e-12, envelope[c]));
                    if (envDb > -40.0)
                    {
                        const double riseDb = riseOverWindow (m, window[c][windowPos[c]], windowCount[c] >= length);
                        const double force = std::max (envDb, 0.0) + riseDb - springDb[c];
                        const double acceleration = stiffness * (slewDb[c] - springDb[c]) - damp * springVelocity[c] + pull * force;
                        springVelocity[c] += acceleration * dt;
                        springDb[c] += springVelocity[c] * dt;
                        if (springDb[c] < 0.0)
                        {
                            springDb[c] = 0.0;
                            if (springVelocity[c] < 0.0)
                                springVelocity[c] = 0.0;
                        }
                    }
                }
            }

            scratch[c]->engage[(size_t) i] = engageAmount[c];
            scratch[c]->reductionDb[(size_t) i] = springDb[c] + slewDb[c];
            if (++phase[c] >= interval)
                phase[c] = 0;
        }
    }

    for (int c = 0; c < Lanes; ++c)
    {
        Stabiliser& s = *lanes[c];
        s.springDb = springDb[c];
        s.springVelocity = springVelocity[c];
        s.slewDb = slewDb[c];
        s.envelope = envelope[c];
        s.engaged = engaged[c];
        s.engageAmount = engageAmount[c];
        s.windowCount = windowCount[c];
        s.windowPos = windowPos[c];
        s.phase = phase[c];
        s.restartedAt = restartedAt[c];
        s.lastTrackedAbs = lastTrackedAbs[c];
    }
}

// Ceiling after the air bell; returns the output peak.
template <int Width>
K19VARN_INLINE double ceilingStretch (double* y, int n, double limit) noexcept
{
    using V = Vec<Width>;
    const V bound = broadcast<Width> (limit);
    V peak = {};
    for (int i = 0; i < n; i += Width)
    {
        const V v = Varn::Simd::min<Width> (Varn::Simd::max<Width> (load<Width> (y + i), -bound), bound);
        store<Width> (y + i, v);
        peak = Varn::Simd::max<Width> (peak, Varn::Simd::abs<Width> (v));
    }
    return horizontalMax<Width> (peak);
}
} // namespace

struct VarnDspModule::Kernels
{
    double (*drive) (const double*, int, double, double*, double*) noexcept;
    void (*slewTargets) (const double*, int, double, double, double*) noexcept;
    void (*applyReduction) (const double*, const double*, const double*, int, double*) noexcept;
    ShapeResult (*shape[3]) (double*, int, double) noexcept;
    double (*ceiling) (double*, int, double) noexcept;
    using Stabilise = void (*) (Stabiliser* const*, Scratch* const*, int) noexcept;
    Stabilise stabilise[2]; // one channel, two side by side
};

// The stabiliser's state would otherwise be packed into vector registers,
// which only lengthens its sample-to-sample dependency chain.
#if defined(__GNUC__) && ! defined(__clang__)
 #define K19VARN_SCALAR_LOOP __attribute__ ((optimize ("no-tree-slp-vectorize")))
#else
 #define K19VARN_SCALAR_LOOP
#endif

namespace
{
// The vector passes work on whole vectors past n: the scratch buffers are
// padded to kStretch, a multiple of every width.
#define K19VARN_CLIPPER_VECTOR_KERNELS(name, attributes, W)                                                            \
    attributes double name##Drive (const double* in, int n, double d, double* x, double* a) noexcept                 \
    {                                                                                                                  \
        return driveStretch<W> (in, n, d, x, a);                                                                       \
    }                                                                                                                  \
    attributes void name##Gain (const double* x, const double* e, const double* db, int n, double* y) noexcept       \
    {                                                                                                                  \
        applyReduction<W> (x, e, db, n, y);                                                                            \
    }                                                                                                                  \
    attributes ShapeResult name##Shape0 (double* y, int n, double l) noexcept { return shapeStretch<W, 0> (y, n, l); } \
    attributes ShapeResult name##Shape1 (double* y, int n, double l) noexcept { return shapeStretch<W, 1> (y, n, l); } \
    attributes ShapeResult name##Shape2 (double* y, int n, double l) noexcept { return shapeStretch<W, 2> (y, n, l); } \
    attributes double name##Ceiling (double* y, int n, double l) noexcept { return ceilingStretch<W> (y, n, l); }

// The slew targets (comparison-heavy) and the stabiliser's recursions.
#define K19VARN_CLIPPER_SEQUENTIAL_KERNELS(name, attributes, W)                                                        \
    attributes void name##Slew (const double* a, int n, double s, double c, double* t) noexcept                       \
    {                                                                                                                  \
        slewTargets<W> (a, n, s, c, t);                                                                                \
    }                                                                                                                  \
    attributes K19VARN_SCALAR_LOOP void name##Stabilise1 (Stabiliser* const* s, VarnDspModule::Scratch* const* io,     \
                                                        int n) noexcept                                                 \
    {                                                                                                                  \
        stabiliseStretch<1> (s, io, n);                                                                                \
    }                                                                                                                  \
    attributes K19VARN_SCALAR_LOOP void name##Stabilise2 (Stabiliser* const* s, VarnDspModule::Scratch* const* io,     \
                                                        int n) noexcept                                                 \
    {                                                                                                                  \
        stabiliseStretch<2> (s, io, n);                                                                                \
    }

#define K19VARN_CLIPPER_KERNEL_TABLE(vector, sequential)                                                               \
    { vector##Drive, sequential##Slew, vector##Gain, { vector##Shape0, vector##Shape1, vector##Shape2 },             \
      vector##Ceiling, { sequential##Stabilise1, sequential##Stabilise2 } }

K19VARN_CLIPPER_VECTOR_KERNELS (baseline, , 2)
K19VARN_CLIPPER_SEQUENTIAL_KERNELS (baseline, , 2)
const VarnDspModule::Kernels baselineKernels K19VARN_CLIPPER_KERNEL_TABLE (baseline, baseline);

#if K19VARN_X86_DISPATCH
K19VARN_CLIPPER_VECTOR_KERNELS (avx2, K19VARN_TARGET_AVX2, 4)
K19VARN_CLIPPER_SEQUENTIAL_KERNELS (avx2, K19VARN_TARGET_AVX2, 4)
const VarnDspModule::Kernels avx2Kernels K19VARN_CLIPPER_KERNEL_TABLE (avx2, avx2);

// With AVX-512 the arithmetic passes run eight wide from the same templates.
K19VARN_CLIPPER_VECTOR_KERNELS (avx512, K19VARN_TARGET_AVX512, 8)

// The slew targets of slewTargets<8>, written with mask registers: from the
// template GCC splits eight-wide comparisons into one scalar comparison per
// lane (twice as slow as AVX2, measured). The logarithm needs no division and
// only runs for vectors with a sample between the floor and the cap.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized" // GCC 12's own _mm512_max_pd
#endif
K19VARN_TARGET_AVX512 void avx512MaskedSlew (const double* a, int n, double scale, double cap, double* target) noexcept
{
    if (! (cap <= 1.1))
    {
        avx2Slew (a, n, scale, cap, target); // beyond the vector logarithm's range
        return;
    }

    using V = Vec<8>;
    const __m512d riseFloor = _mm512_set1_pd (kRiseFloor), tiny = _mm512_set1_pd (1.0e-9), three = _mm512_set1_pd (3.0);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m512d now = _mm512_loadu_pd (a + i);
        const __m512d before = _mm512_max_pd (_mm512_loadu_pd (a + i - 1), tiny);
        const __mmask8 rising = _mm512_cmp_pd_mask (now, riseFloor, _CMP_GT_OQ) & _mm512_cmp_pd_mask (now, before, _CMP_GT_OQ);
        const __mmask8 capped = rising & _mm512_cmp_pd_mask (now, _mm512_mul_pd (before, _mm512_set1_pd (cap)), _CMP_GE_OQ);
        const __mmask8 between = rising & (__mmask8) ~capped
                                 & _mm512_cmp_pd_mask (now, _mm512_mul_pd (before, _mm512_set1_pd (kSlewRatioFloor)), _CMP_GT_OQ);

        __m512d t = _mm512_maskz_mov_pd (capped, three);
        if (between != 0)
        {
            const V db = (20000.0 * 0.43429448190325182765) * logOfRatioNearOne<8> ((V) now, (V) before);
            const __m512d aboveOne = _mm512_max_pd ((__m512d) (db - 1.0), _mm512_setzero_pd());
            const __m512d slew = _mm512_min_pd (_mm512_mul_pd (_mm512_set1_pd (scale), aboveOne), three);
            t = _mm512_mask_mov_pd (t, between, slew);
        }
        _mm512_storeu_pd (target + i, t);
    }

    for (; i < n; ++i)
        target[i] = slewTargetOf (a[i], a[i - 1], scale, cap);
}
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic pop
#endif

const VarnDspModule::Kernels avx512Kernels { avx512Drive, avx512MaskedSlew, avx512Gain,
                                             { avx512Shape0, avx512Shape1, avx512Shape2 }, avx512Ceiling,
                                             { avx2Stabilise1, avx2Stabilise2 } };
#endif
#undef K19VARN_CLIPPER_VECTOR_KERNELS
#undef K19VARN_CLIPPER_SEQUENTIAL_KERNELS
#undef K19VARN_CLIPPER_KERNEL_TABLE

} // namespace

const VarnDspModule::Kernels* kernelsFor (Varn::Simd::Level level) noexcept
{
#if K19VARN_X86_DISPATCH
    if (level >= Varn::Simd::Level::avx512)
        return &avx512Kernels;
    if (level >= Varn::Simd::Level::avx2)
        return &avx2Kernels;
#endif
    (void) level;
    return &baselineKernels;
}

//==============================================================================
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

        // The spring runs whenever sampleCounter (the samples since the
        // stabiliser last left rest) is a multiple of springInterval; the
        // phase is tracked here instead of a 64-bit division per sample.
        lane.springPhase = (int) (st.sampleCounter % springInterval);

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
        // scratch buffer, padded for the vector passes.
        double* const x = n == padded ? lane.samples + start : sc.driven.data();
        driven[c] = x;

        a[-1] = st.lastAbs;
        loudest[c] = k.drive (lane.samples + start, n, driveGain, x, a);

        for (int i = n; i < padded; ++i)
            x[i] = a[i] = sc.engage[(size_t) i] = sc.reductionDb[(size_t) i] = 0.0;

        // Nothing near the ceiling and nothing engaged: the reductions stay frozen
        // at 0 dB and every sample passes the gain stage unchanged.
        idle[c] = ! st.engaged && st.engageAmount <= 0.0 && loudest[c] < kEngageOn;
        if (idle[c])
            continue;

        k.slewTargets (a, n, 0.05 * slewAmount, slewRatioCeiling, sc.slewTarget.data());

        stabilisers[c] = { envAttack, envRelease, slewRelease, omegaSquared, damping, levelPull, springStep,
                           engageStep, springInterval, windowLength, st.window.data(),
                           st.springDb, st.springVelocity, st.slewDb, st.envelope, st.engageAmount,
                           st.engaged, st.windowCount, st.windowPos, lane.springPhase, lane.lastTrackedAbs, -1 };
        active[numActive] = &stabilisers[c];
        activeScratch[numActive] = &sc;
        ++numActive;
    }

    // 2 to 7: the stabiliser's recursions, one sample after the other.
    if (numActive > 0)
        k.stabilise[numActive - 1] (active, activeScratch, n);

    for (int c = 0; c < numLanes; ++c)
    {
        Lane& lane = lanes[c];
        ChannelState& st = *lane.state;
        Scratch& sc = *lane.scratch;
        double* const samples = lane.samples + start;
        double* const x = driven[c];

        if (idle[c])
        {
            if (x != samples)
                std::copy (x, x + n, samples);
        }
        else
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
            lane.lastTrackedAbs = stab.lastTrackedAbs;

            // 8. Gain
            k.applyReduction (x, sc.engage.data(), sc.reductionDb.data(), n, samples);
        }

        const int restartedAt = idle[c] ? -1 : stabilisers[c].restartedAt;
        st.sampleCounter = restartedAt >= 0 ? n - restartedAt : st.sampleCounter + n;
        lane.springPhase = idle[c] ? (int) ((lane.springPhase + n) % springInterval) : stabilisers[c].phase;
        st.lastAbs = sc.magnitudes[(size_t) (8 + n - 1)];

        // The shaper pass works on whole vectors: a short stretch goes through
        // the scratch buffer.
        double* y = samples;
        if (n < padded)
        {
            y = sc.driven.data();
            std::copy (samples, samples + n, y);
        }

        // Idle and below the engage level, the VINTAGE and MODERN stretch is
        // still below every knee and ceiling: their curves pass it unchanged.
        static_assert (kEngageOn < kVintageKneeNeg && kEngageOn < kVintageKneePos && kEngageOn < kModernKnee);
        const bool belowKnees = Flavour != 2 && idle[c];

        // 9. Presence bell before the SHARP shaper
        if constexpr (Flavour == 2)
        {
            runBellOver (presenceBell, st.presenceState, y, n);
        }

        // 10 to 12 (and 14, 15 unless the air bell comes first)
        const ShapeResult r = belowKnees ? ShapeResult { loudest[c], loudest[c], 0 } : k.shape[Flavour] (y, padded, ceiling);
        lane.peakIn = std::max (lane.peakIn, r.peakIn);
        lane.overs += r.overs;

        if constexpr (Flavour == 0)
        {
            // 13. Air bell after the VINTAGE shaper
            runBellOver (airBell, st.airState, y, n);

            // 14, 15
            lane.peakOut = std::max (lane.peakOut, k.ceiling (y, padded, ceiling));
        }
        else
        {
            lane.peakOut = std::max (lane.peakOut, r.peakOut);
        }

        if (y != samples)
            std::copy (y, y + n, samples);
    }
}
