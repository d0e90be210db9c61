#include "dsp/simd/ClipperKernelSet.h"

// AVX2, four doubles a vector; only used after the CPU check of SimdDispatch.
#if K19VARN_X86_DISPATCH
namespace Varn::Clipper
{
namespace
{
using Set = KernelSet<4>;

K19VARN_TARGET_AVX2 double drive (const double* in, int n, double gain, double* x, double* a) noexcept
{
    return Set::drive (in, n, gain, x, a);
}

K19VARN_TARGET_AVX2 void slewTargets (const double* a, int n, double scale, double cap, double* target) noexcept
{
    Set::slewTargets (a, n, scale, cap, target);
}

K19VARN_TARGET_AVX2 void applyReduction (const double* x, const double* engage, const double* db, int n, double* y) noexcept
{
    Set::applyReduction (x, engage, db, n, y);
}

template <int Flavour>
K19VARN_TARGET_AVX2 ShapeResult shape (double* y, int n, double limit) noexcept
{
    return Set::shape<Flavour> (y, n, limit);
}

K19VARN_TARGET_AVX2 double ceiling (double* y, int n, double limit) noexcept
{
    return Set::ceiling (y, n, limit);
}
} // namespace

K19VARN_TARGET_AVX2 K19VARN_SCALAR_LOOP void avx2Stabilise1 (Stabiliser* const* s, VarnDspModule::Scratch* const* io, int n) noexcept
{
    stabiliseStretch<1> (s, io, n);
}

K19VARN_TARGET_AVX2 K19VARN_SCALAR_LOOP void avx2Stabilise2 (Stabiliser* const* s, VarnDspModule::Scratch* const* io, int n) noexcept
{
    stabiliseStretch<2> (s, io, n);
}

const VarnDspModule::Kernels avx2Kernels { drive, slewTargets, applyReduction, { shape<0>, shape<1>, shape<2> }, ceiling, { avx2Stabilise1, avx2Stabilise2 } };
} // namespace Varn::Clipper
#endif
