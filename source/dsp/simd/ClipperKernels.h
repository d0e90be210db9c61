#pragma once

#include "dsp/Stabiliser.h"
#include "dsp/VarnDspModule.h"
#include "dsp/simd/SimdVector.h"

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

/** The clipper's passes for one instruction set. Every table gives the
    baseline's results bit for bit: the build never contracts a multiply and
    an add, and each kernel does the same arithmetic in the same order. */
struct VarnDspModule::Kernels
{
    double (*drive) (const double*, int, double, double*, double*) noexcept;
    void (*slewTargets) (const double*, int, double, double, double*) noexcept;
    void (*applyReduction) (const double*, const double*, const double*, int, double*) noexcept;
    Varn::Clipper::ShapeResult (*shape[3]) (double*, int, double) noexcept;
    double (*ceiling) (double*, int, double) noexcept;
    using Stabilise = void (*) (Varn::Clipper::Stabiliser* const*, Scratch* const*, int) noexcept;
    Stabilise stabilise[2]; // one channel, two side by side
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

// The AVX2 build of the stabiliser, which the AVX-512 table shares: its
// recursion is scalar, so AVX-512 has nothing to widen there.
K19VARN_TARGET_AVX2 K19VARN_SCALAR_LOOP void avx2Stabilise1 (Stabiliser* const*, VarnDspModule::Scratch* const*, int) noexcept;
K19VARN_TARGET_AVX2 K19VARN_SCALAR_LOOP void avx2Stabilise2 (Stabiliser* const*, VarnDspModule::Scratch* const*, int) noexcept;
#endif
} // namespace Varn::Clipper
