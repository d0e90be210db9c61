/*
 * A plain per-sample model of the clipper for one or more channels. `processSample` takes each
 * sample through these steps in order: drive; a hysteresis detector that ramps `engageAmount`; an
 * envelope, a rise measure and a slew reduction; a spring that sets gain reduction about once per
 * millisecond; the gain, blended by `engageAmount`; then per-flavor shaping, optional bell filters
 * and clamps. `configure` derives every coefficient from `rate` and the flavor's row. Changing
 * flavor reconfigures and clears all channel state. The peak and over statistics are shared by
 * every channel and are reset only by `resetStatistics`.
 */
#pragma once

// A deliberately plain transcription of the clipper's per-sample procedure,
// written without any of the module's shortcuts (no skipped exponentials,
// no shared window storage, a modulo per sample for the spring cadence).
// It is the oracle the optimised VarnDspModule is compared against.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace VarnTest
{
class ReferenceClipper
{
public:
    struct Bell
    {
        // The defaults make a pass-through filter until `makeBell` assigns real coefficients.
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    struct State
    {
        double springDb = 0.0, springVelocity = 0.0, slewDb = 0.0, envelope = 0.0;
        bool engaged = false;
        double engageAmount = 0.0, lastAbs = 0.0, riseDb = 0.0;
        int64_t windowCount = 0;
        int windowPos = 0;
        std::vector<double> window;
        int64_t sampleCounter = 0;
        // Bell history per channel: [0] and [1] hold the last two inputs, [2] and [3] the last two
        // outputs.
        double air[4] = {}, presence[4] = {};
    };

    ReferenceClipper (double oversampledRate, int numChannels)
        : rate (oversampledRate), states ((size_t) numChannels), overs ((size_t) numChannels, 0)
    {
        // `configure` must run first, because `clear` sizes each window by `windowLength`.
        configure();
        clear();
    }

    void setParameters (double driveDb, int flavor)
    {
        flavor = std::clamp (flavor, 0, 2);
        // State is reset only when the flavor actually changes, so a drive change alone keeps the
        // dynamics running.
        if (flavor != flavorIndex)
        {
            flavorIndex = flavor;
            configure();
            clear();
        }
        // A negative drive means unity gain, and drive is capped at 18 dB (about 7.94×); 6 dB
        // gives about 1.995.
        drive = driveDb < 0.0 ? 1.0 : std::pow (10.0, std::min (driveDb, 18.0) / 20.0);
        ceiling = ceilings[flavorIndex];
    }

    void clear()
    {
        for (auto& s : states)
        {
            s = State {};
            s.window.assign ((size_t) windowLength, 0.0);
        }
    }

    void resetStatistics()
    {
        peakIn = peakOut = 0.0;
        overCount = sampleCount = 0;
        std::fill (overs.begin(), overs.end(), 0);
    }

    double processSample (int channel, double input)
    {
        auto& s = states[(size_t) channel];

        // 1
        const double x = input * drive;
        const double a = std::abs (x);

        // 2
        if (! s.engaged && a >= 0.70795)
        {
            // The spring's clock restarts only when `engageAmount` has fully decayed, so the
            // spring updates on the very sample it engages.
            if (s.engageAmount <= 0.0)
                s.sampleCounter = 0; // leaving rest restarts the spring's clock
            s.engaged = true;
        }
        // Between 0.66834 and 0.70795 the engaged flag keeps its previous value.
        if (s.engaged && a < 0.66834)
            s.engaged = false;

        // 3
        bool skip = false;
        if (s.engaged)
        {
            // `engageStep` is 1/trunc(0.002·rate), so at 96 kHz a full ramp takes 192 samples.
            if (s.engageAmount < 1.0)
                s.engageAmount = std::min (1.0, s.engageAmount + engageStep);
        }
        else if (s.engageAmount > 0.0)
        {
            s.engageAmount -= engageStep;
            if (s.engageAmount <= 0.0)
            {
                // On full release all dynamics are zeroed. The gain below is then exactly 1, so y
                // equals x.
                s.engageAmount = s.springDb = s.springVelocity = s.slewDb = s.envelope = 0.0;
                skip = true;
            }
        }
        else
        {
            skip = true;
        }

        if (! skip)
        {
            // 4
            if (a > s.envelope)
                s.envelope += (a - s.envelope) * envAttack;
            else
                s.envelope *= envRelease;
            const double envDb = 20.0 * std::log10 (std::max (1e-12, s.envelope));

            // 5
            s.window[(size_t) s.windowPos] = a;
            // After advancing, `windowPos` indexes the value written `windowLength` samples ago.
            // It is only meaningful once `windowCount` reaches `windowLength`.
            s.windowPos = (s.windowPos + 1) % windowLength;
            s.windowCount++;
            double riseDb = 0.0;
            if (s.windowCount >= windowLength)
            {
                const double old = s.window[(size_t) s.windowPos];
                if (a > 0.353975 && a > old)
                    riseDb = std::min (6.0, 20.0 * std::log10 (std::max (1e-9, a) / std::max (1e-9, old)));
            }
            s.riseDb = riseDb;

            // 6
            double target = 0.0;
            if (a > 0.353975 && a > s.lastAbs)
                target = std::min (3.0, 0.05 * slewAmount * std::max (0.0, 1000.0 * 20.0 * std::log10 (std::max (1e-9, a) / std::max (1e-9, s.lastAbs)) - 1.0));
            // Attack is instant; release decays exponentially toward the target.
            if (target > s.slewDb)
                s.slewDb = target;
            else
                s.slewDb = target + (s.slewDb - target) * slewRelease;

            // 7
            if (s.sampleCounter % springInterval == 0 && envDb > -40.0)
            {
                const double force = std::max (envDb, 0.0) + riseDb - s.springDb;
                // A damped spring is drawn toward `slewDb` and pulled by the envelope level above
                // 0 dB plus the rise, relative to its own position.
                const double acceleration = omegaSquared * (s.slewDb - s.springDb) - damping * s.springVelocity + levelPull * force;
                s.springVelocity += acceleration * springStep;
                s.springDb += s.springVelocity * springStep;
                // The floor keeps the spring from ever boosting, and downward velocity is dropped
                // at the floor.
                if (s.springDb < 0.0)
                {
                    s.springDb = 0.0;
                    if (s.springVelocity < 0.0)
                        s.springVelocity = 0.0;
                }
            }
        }

        // 8
        const double g = std::pow (10.0, -s.springDb / 20.0) * std::pow (10.0, -s.slewDb / 20.0);
        // The gain is blended by `engageAmount`: 0 leaves x unchanged, and 0.5 with g = 0.5 gives
        // 0.75x.
        double y = x * (1.0 + (g - 1.0) * s.engageAmount);

        // 9
        if (flavorIndex == 2)
            y = bell (presenceBell, s.presence, y);

        // 10
        if (std::abs (y) > peakIn)
            peakIn = std::abs (y);
        // Overs are counted before shaping, against the flavor's ceiling.
        if (std::abs (y) > ceiling)
        {
            overCount++;
            overs[(size_t) channel]++;
        }
        sampleCount++;

        // 11
        const double m = std::abs (y);
        double shaped = m;
        if (flavorIndex == 0)
        {
            // Flavor 0 has an asymmetric knee; each curve approaches k + w = 1.
            const double k = y >= 0.0 ? 0.89125 : 0.8414;
            const double w = 1.0 - k;
            if (m > k)
                shaped = k + w * std::tanh ((m - k) / w);
        }
        else if (flavorIndex == 1)
        {
            const double k = 0.95499, w = 1.0 - k;
            if (m > k)
                shaped = k + w * std::tanh ((m - k) / w);
        }
        else
        {
            const double k = 0.94406, w = 1.0 - k;
            if (m > k)
            {
                const double u = (m - k) / w;
                // The cubic Gaussian term is zero at the knee, so the curve stays continuous
                // there.
                shaped = k + w * (std::tanh (u) - 0.5 * u * u * u * std::exp (-u * u));
            }
        }
        y = y < 0.0 ? -shaped : shaped;

        // 12
        y = std::max (-1.0, std::min (1.0, y));

        // 13
        if (flavorIndex == 0)
            y = bell (airBell, s.air, y);

        // 14
        y = std::max (-ceiling, std::min (ceiling, y));

        // 15
        if (std::abs (y) > peakOut)
            peakOut = std::abs (y);

        // 16
        s.lastAbs = a;
        s.sampleCounter++;
        return y;
    }

    double rate;
    int flavorIndex = 1;
    double drive = 1.0;
    double ceiling = 0.97724;
    std::vector<State> states;

    // These statistics sum over all channels; `clear` leaves them untouched.
    double peakIn = 0.0, peakOut = 0.0;
    int64_t overCount = 0, sampleCount = 0;
    std::vector<int64_t> overs;

private:
    static constexpr double pi = 3.14159265358979323846;
    // Each row, as `configure` reads it, holds: spring period in ms, level pull, slew amount,
    // window in ms.
    static constexpr double rows[3][4] = { { 160, 40, 0.30, 40 }, { 65, 60, 0.75, 15 }, { 100, 50, 0.55, 25 } };
    static constexpr double ceilings[3] = { 0.96605, 0.97724, 0.97724 };

    static Bell makeBell (double f0, double q, double amp, double fs)
    {
        const double w0 = 2.0 * pi * f0 / fs;
        const double alpha = std::sin (w0) / (2.0 * q);
        const double a0 = 1.0 + alpha / amp;
        return { (1.0 + alpha * amp) / a0, -2.0 * std::cos (w0) / a0, (1.0 - alpha * amp) / a0,
                 -2.0 * std::cos (w0) / a0, (1.0 - alpha / amp) / a0 };
    }

    static double bell (const Bell& f, double* st, double x)
    {
        const double y = f.b0 * x + f.b1 * st[0] + f.b2 * st[1] - f.a1 * st[2] - f.a2 * st[3];
        st[1] = st[0];
        st[0] = x;
        st[3] = st[2];
        st[2] = y;
        return y;
    }

    void configure()
    {
        const double periodMs = rows[flavorIndex][0];
        // For flavor 1, a 65 ms period gives omega = 2π/0.065 ≈ 96.66 rad/s.
        const double omega = 2.0 * pi / std::max (0.0001, periodMs / 1000.0);
        omegaSquared = omega * omega;
        damping = 1.8 * omega;
        levelPull = rows[flavorIndex][1];
        envAttack = 1.0 - std::exp (-1.0 / (0.001 * rate));
        // The envelope's release time constant equals the spring period.
        envRelease = std::exp (-1.0 / ((periodMs / 1000.0) * rate));
        // For flavor 1 at 96 kHz the window is 15 ms, which is 1440 samples.
        windowLength = std::max (1, (int) std::trunc (rows[flavorIndex][3] / 1000.0 * rate));
        slewAmount = rows[flavorIndex][2];
        // The slew release lasts 2 + 8·(1 − slewAmount) ms, which is 4 ms for flavor 1.
        slewRelease = std::exp (-1.0 / ((2.0 + 8.0 * (1.0 - slewAmount)) / 1000.0 * rate));
        // At 96 kHz the spring steps every 96 samples, so `springStep` is 0.001 s. Below 1 kHz it
        // steps every sample.
        springInterval = std::max (1, (int) std::trunc (rate / 1000.0));
        springStep = springInterval / rate;
        engageStep = 1.0 / std::max (1.0, std::trunc (0.002 * rate));
        airBell = makeBell (18000.0, 0.7, 1.0292005271944282, rate);
        presenceBell = makeBell (4678.5, 1.2, 1.0592537251772889, rate);
    }

    double omegaSquared = 0, damping = 0, levelPull = 0, envAttack = 0, envRelease = 0;
    int windowLength = 1;
    double slewAmount = 0, slewRelease = 0;
    int springInterval = 1;
    double springStep = 0, engageStep = 0;
    Bell airBell, presenceBell;
};
} // namespace VarnTest
