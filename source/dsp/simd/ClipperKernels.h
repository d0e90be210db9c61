#pragma once

#include "dsp/Stabiliser.h"
#include "dsp/VarnDspModule.h"
#include "dsp/simd/SimdVector.h"

#include <array>
#include <cstdint>

namespace Varn::Clipper
{
// Statistics of the shaper input, the flavour's curve, the full-scale clamp
// and, unless the air bell still follows, the ceiling and the output peak.
struct ShapeResult
{
    double peakIn = 0.0, peakOut = 0.0;
    int64_t overs = 0;
};
} // namespace Varn::Clipper

/** The clipper's passes for one instruction set. AVX2 and AVX-512 give each
    other's results bit for bit: they fuse the same multiply-adds in the
    same order (the baseline rounds them twice). The build never contracts a
    multiply and an add on its own. */
struct VarnDspModule::Kernels
{
    double (*drive) (const double*, int, double, double*, double*) noexcept;
    void (*slewTargets) (const double*, int, double, double, double*) noexcept;
    // x, engage, slew reduction, spring gain -> y
    void (*applyReduction) (const double*, const double*, const double*, const double*, int, double*) noexcept;
    // The shaper over y, per flavour; then the same with the gain worked out on the way.
    Varn::Clipper::ShapeResult (*shape[3]) (double*, int, double) noexcept;
    Varn::Clipper::ShapeResult (*gainAndShape[3]) (double*, int, double, const double*, const double*, const double*, const double*) noexcept;
    double (*ceiling) (double*, int, double) noexcept;
    using Stabilise = void (*) (Varn::Clipper::Stabiliser* const*, Scratch* const*, int) noexcept;
    Stabilise stabilise[2]; // one channel, two side by side
    using Bells = void (*) (const Biquad&, std::array<double, 4>* const*, double* const*, int) noexcept;
    Bells bells[2]; // a flavour's bell over one channel, or two side by side
};

namespace Varn::Clipper
{
/** The table for a level; the widest this build has up to it. */
const VarnDspModule::Kernels* kernelsFor (Simd::Level level) noexcept;

// Each instruction set's table, in its own file.
extern const VarnDspModule::Kernels baselineKernels;

#if K19VARN_X86_DISPATCH
extern const VarnDspModule::Kernels avx2Kernels;
extern const VarnDspModule::Kernels avx512Kernels;

// The AVX2 builds of the scalar recursions, which the AVX-512 table shares:
// AVX-512 has nothing to widen there, and sharing them keeps the two sets'
// results identical.
K19VARN_TARGET_AVX2 void avx2Stabilise1 (Stabiliser* const*, VarnDspModule::Scratch* const*, int) noexcept;
K19VARN_TARGET_AVX2 void avx2Stabilise2 (Stabiliser* const*, VarnDspModule::Scratch* const*, int) noexcept;
K19VARN_TARGET_AVX2 K19VARN_SCALAR_LOOP void avx2Bells1 (const VarnDspModule::Biquad&, std::array<double, 4>* const*, double* const*, int) noexcept;
K19VARN_TARGET_AVX2 K19VARN_SCALAR_LOOP void avx2Bells2 (const VarnDspModule::Biquad&, std::array<double, 4>* const*, double* const*, int) noexcept;
#endif
} // namespace Varn::Clipper
