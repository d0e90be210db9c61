#pragma once

#include "dsp/simd/SimdDispatch.h"

/**
    The loudness meter's K-weighting: a +4 dB high shelf at 1681.97 Hz followed
    by a 38.13 Hz high-pass, both transposed direct form II biquads.

    A new object passes samples unchanged until setSampleRate() is called.
*/
class KWeighting
{
public:
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;
    };

    /** Recomputes both coefficient sets for a rate and clears the states.
        A rate that is not positive and finite leaves the identity. */
    void setSampleRate (double sampleRate) noexcept;

    /** Clears the states, keeps the coefficients. */
    void reset() noexcept;

    double processSample (double x) noexcept
    {
        const double y = shelf.b0 * x + shelf.s1;
        shelf.s1 = shelf.b1 * x - shelf.a1 * y + shelf.s2;
        shelf.s2 = shelf.b2 * x - shelf.a2 * y;

        const double z = highPass.b0 * y + highPass.s1;
        highPass.s1 = highPass.b1 * y - highPass.a1 * z + highPass.s2;
        highPass.s2 = highPass.b2 * y - highPass.a2 * z;
        return z;
    }

    /** Filters numSamples of input and adds weight × y² of each output sample
        to energy[t]. A state left non-finite by bad input is cleared so one
        NaN cannot silence the meter for good. */
    void accumulateEnergy (const double* input, double* energy, int numSamples, double weight) noexcept;

    /** Two channels' filters, inputs and weights, and the row their energy goes to. */
    struct PairPass
    {
        KWeighting* first;
        const double* firstInput;
        double firstWeight;
        KWeighting* second;
        const double* secondInput;
        double secondWeight;
        double* energy;
    };

    /** The same for pairs of channels, numPasses pairs over one stretch:
        their recursions are independent, so running several at once hides
        each other's latency; the wider instruction sets carry two pairs in
        a vector and two vectors at once. Every instruction set gives the
        same bits, and each pass gets exactly what it would get on its own;
        passes sharing an energy row add to it in the order given. */
    static void accumulateEnergy (const PairPass* passes, int numPasses, int numSamples,
                                  Varn::Simd::Level level = Varn::Simd::Level::baseline) noexcept;

    Biquad shelf, highPass;
};
