// Cross-checks against libebur128, an independent BS.1770 / EBU R128 meter.
// The two differ on purpose in one place only, the K-weighting filter, so on
// a single-frequency program their integrated loudness must differ by exactly
// the gain difference of the two filter pairs at that frequency.

#include "MeterTestSupport.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <memory>

using namespace MeterTest;

namespace
{
/** The 48 kHz K-weighting coefficients published in BS.1770. */
double standardKWeightingGainDb (double f)
{
    // Cascaded biquads multiply their magnitudes, so the gain of the pair in dB is the sum of the
    // two stages' gains at f.
    return biquadGainDb (1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585, f)
           + biquadGainDb (1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621, f);
}

struct Measured
{
    double integrated, range;
};

// Uses a fresh stereo meter for each program and feeds output loudness in 1024-sample blocks; 10 s
// is 480000 samples, so 468 full blocks and a last one of 768.
Measured measureWithVarnMeter (const Program& p)
{
    VarnMeter meter;
    prepareStereo (meter);
    feed (meter, p, 1024);
    return { meter.integratedLoudness(), meter.loudnessRange() };
}

Measured measureWithLibebur128 (const Program& p)
{
    // The deleter is a lambda because ebur128_destroy takes a pointer to the state pointer. MODE_I
    // and MODE_LRA are what global loudness and loudness range need.
    std::unique_ptr<ebur128_state, void (*) (ebur128_state*)> state (
        ebur128_init (2, (unsigned long) kRate, EBUR128_MODE_I | EBUR128_MODE_LRA),
        [] (ebur128_state* s) { ebur128_destroy (&s); });
    EXPECT_NE (state, nullptr);

    std::vector<double> interleaved (2 * p[0].size());
    for (size_t t = 0; t < p[0].size(); ++t)
    {
        interleaved[2 * t] = p[0][t];
        interleaved[2 * t + 1] = p[1][t];
    }
    EXPECT_EQ (ebur128_add_frames_double (state.get(), interleaved.data(), p[0].size()), EBUR128_SUCCESS);

    // Value-initialised, so a call that fails leaves its field at 0.
    Measured m {};
    EXPECT_EQ (ebur128_loudness_global (state.get(), &m.integrated), EBUR128_SUCCESS);
    EXPECT_EQ (ebur128_loudness_range (state.get(), &m.range), EBUR128_SUCCESS);
    return m;
}

struct Step
{
    double seconds, levelDb;
};

// Only channel 0 gets the sine and channel 1 stays silent. addSine indexes by absolute sample t,
// so the phase runs on unbroken across steps. Each length is truncated to whole samples, the same
// way the total is.
Program steppedSine (double frequency, std::initializer_list<Step> steps)
{
    double total = 0.0;
    for (const auto& s : steps)
        total += s.seconds;

    Program p = silence (2, (int) (total * kRate));
    int start = 0;
    for (const auto& s : steps)
    {
        const int length = (int) (s.seconds * kRate);
        addSine (p, 0, frequency, s.levelDb, start, length);
        start += length;
    }
    return p;
}

// Both channels get noise with a fresh seed for each channel and step (1 and 2, then 3 and 4, and
// so on), so no two segments repeat the same sequence.
Program steppedNoise (std::initializer_list<Step> steps)
{
    double total = 0.0;
    for (const auto& s : steps)
        total += s.seconds;

    Program p = silence (2, (int) (total * kRate));
    int start = 0;
    uint64_t seed = 1;
    for (const auto& s : steps)
    {
        const int length = (int) (s.seconds * kRate);
        addNoise (p, 0, s.levelDb, start, length, seed++);
        addNoise (p, 1, s.levelDb, start, length, seed++);
        start += length;
    }
    return p;
}
} // namespace

TEST (LoudnessReference, IntegratedDiffersOnlyByTheFilterGain)
{
    KWeighting ours;
    ours.setSampleRate (kRate);

    for (double frequency : { 100.0, 997.0, 3000.0, 10000.0 })
    {
        // A single tone comes out of each meter's weighting shifted by a constant dB offset. Every
        // block's loudness and both gates move by that same amount, so the integrated results
        // differ by just this value.
        const double filterDifference = kWeightingGainDb (ours, frequency) - standardKWeightingGainDb (frequency);

        // Steady tones, and steps whose quiet parts fall under the relative gate.
        const Program programs[] = {
            steppedSine (frequency, { { 10.0, -20.0 } }),
            steppedSine (frequency, { { 8.0, -36.0 } }),
            steppedSine (frequency, { { 5.0, -12.0 }, { 5.0, -40.0 }, { 3.0, -15.0 } }),
        };

        for (size_t i = 0; i < std::size (programs); ++i)
        {
            const auto varn = measureWithVarnMeter (programs[i]);
            const auto reference = measureWithLibebur128 (programs[i]);
            // The tolerance is 0.01 LU for each frequency and program.
            EXPECT_NEAR (varn.integrated - reference.integrated, filterDifference, 0.01)
                << frequency << " Hz, program " << i << ": " << varn.integrated << " vs " << reference.integrated;
        }
    }
}

TEST (LoudnessReference, RangeOfSteppedProgramsAgrees)
{
    const Program programs[] = {
        steppedNoise ({ { 10.0, -20.0 }, { 10.0, -30.0 }, { 10.0, -25.0 } }),
        steppedNoise ({ { 8.0, -18.0 }, { 12.0, -24.0 } }),
        steppedNoise ({ { 6.0, -30.0 }, { 6.0, -22.0 }, { 6.0, -14.0 }, { 6.0, -22.0 } }),
        steppedNoise ({ { 20.0, -23.0 } }),
        // The first part lies more than 20 LU under the mean and is gated away.
        steppedNoise ({ { 10.0, -50.0 }, { 10.0, -20.0 }, { 10.0, -26.0 } }),
    };

    for (size_t i = 0; i < std::size (programs); ++i)
    {
        const auto varn = measureWithVarnMeter (programs[i]);
        const auto reference = measureWithLibebur128 (programs[i]);
        // Range is checked on its own with a looser 0.2 LU tolerance.
        EXPECT_NEAR (varn.range, reference.range, 0.2) << "program " << i;
    }
}
