/*
 * Builds the peaking-bell biquad used around the clipper's curves, and has VarnDspModule::shape()
 * call the same one-sample shaper so that both give identical results.
 */
#include "dsp/ClipperCurves.h"

namespace Varn::Clipper
{
VarnDspModule::Biquad makePeakingBell (double f0, double q, double amplitude, double rate) noexcept
{
    const double w0 = 2.0 * kPi * f0 / rate;
    const double alpha = std::sin (w0) / (2.0 * q);
    const double cosW0 = std::cos (w0);
    // Every coefficient is divided by a0, so the stored filter has a0 of 1. With amplitude 1 the
    // numerator equals the denominator, which gives a flat bell.
    const double a0 = 1.0 + alpha / amplitude;

    VarnDspModule::Biquad bell;
    bell.b0 = (1.0 + alpha * amplitude) / a0;
    bell.b1 = -2.0 * cosW0 / a0;
    bell.b2 = (1.0 - alpha * amplitude) / a0;
    bell.a1 = -2.0 * cosW0 / a0;
    bell.a2 = (1.0 - alpha / amplitude) / a0;
    return bell;
}
} // namespace Varn::Clipper

double VarnDspModule::shape (int flavour, double y) noexcept
{
    return Varn::Clipper::shapeSample (flavour, y);
}
