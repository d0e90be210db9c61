/*
 * Synthesises a repeatable drum-and-bass loop sample by sample and spreads it over any number of
 * output channels. renderDrumsAndBass fills two double buffers. Each sample comes from its time,
 * its sixteenth-note step and one shared noise generator. makeProgram converts the pair to float
 * rows and derives any further channels from it. The two public functions differ only in the gain
 * they pass down.
 */
#include "DemoProgram.h"

#include <cmath>
#include <cstdint>

namespace Varn
{
namespace
{
constexpr double twoPi = 6.283185307179586;

struct Noise
{
    uint32_t state = 0x19a5u;
    double next() noexcept
    {
        // A linear congruential step. Unsigned arithmetic wraps modulo 2^32, so the fixed seed
        // gives the same sequence on every run. The top 24 bits divided by 2^23 span 0 to just
        // under 2, which is then shifted to [-1, 1).
        state = state * 1664525u + 1013904223u;
        return (double) (state >> 8) / 8388608.0 - 1.0;
    }
};

// 120 BPM, sixteenth-note grid: kick on 1 and 3 (plus a pickup), snare on
// 2 and 4, closed hats on every eighth, a 55 Hz bass line under it all.
void renderDrumsAndBass (double fs, double seconds, double gain, std::vector<double>& left, std::vector<double>& right)
{
    const auto length = (size_t) std::lround (seconds * fs);
    left.assign (length, 0.0);
    right.assign (length, 0.0);

    const double sixteenth = 60.0 / 120.0 / 4.0;
    const int kickSteps[] = { 0, 8, 10 };
    const int snareSteps[] = { 4, 12 };
    const double bassNotes[] = { 55.0, 55.0, 65.41, 49.0 };
    Noise noise;

    for (size_t i = 0; i < length; ++i)
    {
        const double t = (double) i / fs;
        // A sixteenth is 0.125 s, so at t = 0.15 s the step is 1 and inStep is 0.025 s. barStep
        // repeats every 16 steps, which is a two-second bar.
        const int step = (int) (t / sixteenth);
        const double inStep = t - step * sixteenth;
        const int barStep = step % 16;

        double kick = 0.0;
        for (int s : kickSteps)
            if (barStep == s || (barStep == s + 1 && s != 10))
            {
                // Each hit rings on into the following step, except the pickup on step 10. In that
                // second step the time is measured from the hit: at t = 0.15 s the kick of step 0
                // has tk = 0.15 s. The pitch falls from 155 Hz toward 45 Hz.
                const double tk = barStep == s ? inStep : inStep + sixteenth;
                const double freq = 45.0 + 110.0 * std::exp (-tk * 30.0);
                kick = std::sin (twoPi * freq * tk) * std::exp (-tk * 9.0) * 1.1;
            }

        double snare = 0.0;
        // One noise value is drawn per sample, before the loops, so the sequence does not depend
        // on which drums sound. The snare and the hat share it.
        const double n = noise.next();
        for (int s : snareSteps)
            if (barStep == s || barStep == s + 1)
            {
                const double ts = barStep == s ? inStep : inStep + sixteenth;
                snare = (0.7 * n + 0.5 * std::sin (twoPi * 185.0 * ts)) * std::exp (-ts * 22.0);
            }

        const double hat = (barStep % 2 == 0) ? 0.25 * n * std::exp (-inStep * 90.0) : 0.0;

        // The bass note changes every bar of 16 steps and cycles through four bars. The phase term
        // adds a sawtooth from -1 to 1 over the sine.
        const double note = bassNotes[(step / 16) % 4];
        const double phase = std::fmod (note * t, 1.0);
        const double bass = 0.45 * (std::sin (twoPi * note * t) + 0.35 * (2.0 * phase - 1.0));

        // Left and right differ only in the weights of the snare and the hat.
        left[i] = gain * (kick + 0.9 * snare + hat * 0.8 + bass);
        right[i] = gain * (kick + 0.8 * snare + hat * 1.1 + bass);
    }
}

std::vector<std::vector<float>> makeProgram (double fs, double seconds, int numChannels, double gain)
{
    std::vector<double> left, right;
    renderDrumsAndBass (fs, seconds, gain, left, right);

    // A negative channel count gives no rows.
    std::vector<std::vector<float>> channels ((size_t) std::max (0, numChannels));
    for (size_t c = 0; c < channels.size(); ++c)
    {
        auto& out = channels[c];
        out.resize (left.size());
        for (size_t i = 0; i < left.size(); ++i)
        {
            // Rows 0 and 1 copy the stereo pair. A row c of 2 or more takes 0.6 of left for even c
            // and of right for odd c, read 37·c samples ahead and wrapping at the end: row 2 reads
            // left[(i + 74) % length]. With zero length the inner loop never runs, so the modulo
            // never sees zero.
            if (c == 0)
                out[i] = (float) left[i];
            else if (c == 1)
                out[i] = (float) right[i];
            else // the other speakers get a quieter, offset mix
                out[i] = (float) (0.6 * (c % 2 == 0 ? left : right)[(i + 37 * c) % left.size()]);
        }
    }
    return channels;
}
} // namespace

std::vector<std::vector<float>> makeDemoProgram (double sampleRate, double seconds, int numChannels)
{
    return makeProgram (sampleRate, seconds, numChannels, 1.0);
}

std::vector<std::vector<float>> makeQuietProgram (double sampleRate, double seconds, int numChannels)
{
    // 10^(-30/20) is about 0.0316, applied to the doubles before their conversion to float.
    return makeProgram (sampleRate, seconds, numChannels, std::pow (10.0, -30.0 / 20.0));
}
} // namespace Varn
