/*
 * Builds the clipper's passes four doubles wide with fused multiply-adds and gathers them into
 * avx2Kernels. Each wrapper carries the AVX2 and FMA target attribute, so the always-inline
 * KernelSet template inlined into it compiles to those instructions. The file only compiles where
 * x86 dispatch is on, and the table is only reached once kernelsFor picks it. The stabiliser and
 * bell builds sit outside the anonymous namespace because avx512Kernels points at them too.
 */
#include "dsp/simd/ClipperKernelSet.h"

// AVX2 with FMA, four doubles a vector; only used after the CPU check of
// SimdDispatch.
#if K19VARN_X86_DISPATCH
namespace Varn::Clipper
{
namespace
{
using Set = KernelSet<4, true>;

K19VARN_TARGET_AVX2 double drive (const double* in, int n, double gain, double* x, double* a) noexcept
{
    return Set::drive (in, n, gain, x, a);
}

K19VARN_TARGET_AVX2 void slewTargets (const double* a, int n, double scale, double cap, double* target) noexcept
{
    Set::slewTargets (a, n, scale, cap, target);
}

K19VARN_TARGET_AVX2 void applyReduction (const double* x, const double* engage, const double* slew, const double* springGain, int n,
                                         double* y) noexcept
{
    Set::applyReduction (x, engage, slew, springGain, n, y);
}

// The four null pointers are never read: with WithGain false the shaper loads its input from y and
// overwrites it in place.
template <int Flavour>
K19VARN_TARGET_AVX2 ShapeResult shape (double* y, int n, double limit) noexcept
{
    return Set::shape<Flavour, false> (y, n, limit, nullptr, nullptr, nullptr, nullptr);
}

// Here y is only written: each input sample is x times the gain built from engage, slew and
// springGain, then shaped.
template <int Flavour>
K19VARN_TARGET_AVX2 ShapeResult gainAndShape (double* y, int n, double limit, const double* x, const double* engage, const double* slew,
                                              const double* springGain) noexcept
{
    return Set::shape<Flavour, true> (y, n, limit, x, engage, slew, springGain);
}

K19VARN_TARGET_AVX2 double ceiling (double* y, int n, double limit) noexcept
{
    return Set::ceiling (y, n, limit);
}
} // namespace

K19VARN_TARGET_AVX2 void avx2Stabilise1 (Stabiliser* const* s, VarnDspModule::Scratch* const* io, int n) noexcept
{
    stabiliseStretch<1, true> (s, io, n);
}

K19VARN_TARGET_AVX2 void avx2Stabilise2 (Stabiliser* const* s, VarnDspModule::Scratch* const* io, int n) noexcept
{
    stabiliseStretch<2, true> (s, io, n);
}

K19VARN_TARGET_AVX2 K19VARN_SCALAR_LOOP void avx2Bells1 (const VarnDspModule::Biquad& f, std::array<double, 4>* const* states, double* const* y,
                                                         int n) noexcept
{
    runBellsOver<1, true> (f, states, y, n);
}

K19VARN_TARGET_AVX2 K19VARN_SCALAR_LOOP void avx2Bells2 (const VarnDspModule::Biquad& f, std::array<double, 4>* const* states, double* const* y,
                                                         int n) noexcept
{
    runBellsOver<2, true> (f, states, y, n);
}

// The initialisers follow the field order of VarnDspModule::Kernels. Element k of shape and
// gainAndShape serves flavour k, element 0 of stabilise and bells handles one channel, and element
// 1 handles two side by side.
const VarnDspModule::Kernels avx2Kernels { drive,
                                           slewTargets,
                                           applyReduction,
                                           { shape<0>, shape<1>, shape<2> },
                                           { gainAndShape<0>, gainAndShape<1>, gainAndShape<2> },
                                           ceiling,
                                           { avx2Stabilise1, avx2Stabilise2 },
                                           { avx2Bells1, avx2Bells2 } };
} // namespace Varn::Clipper
#endif
