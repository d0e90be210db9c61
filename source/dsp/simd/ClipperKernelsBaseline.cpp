#include "dsp/simd/ClipperKernelSet.h"

// SSE2, two doubles a vector: what every x86-64 CPU has, and the reference
// every other table matches bit for bit.
namespace Varn::Clipper
{
namespace
{
using Set = KernelSet<2>;

double drive (const double* in, int n, double gain, double* x, double* a) noexcept
{
    return Set::drive (in, n, gain, x, a);
}

void slewTargets (const double* a, int n, double scale, double cap, double* target) noexcept
{
    Set::slewTargets (a, n, scale, cap, target);
}

void applyReduction (const double* x, const double* engage, const double* db, int n, double* y) noexcept
{
    Set::applyReduction (x, engage, db, n, y);
}

template <int Flavour>
ShapeResult shape (double* y, int n, double limit) noexcept
{
    return Set::shape<Flavour> (y, n, limit);
}

double ceiling (double* y, int n, double limit) noexcept
{
    return Set::ceiling (y, n, limit);
}

template <int Lanes>
K19VARN_SCALAR_LOOP void stabilise (Stabiliser* const* s, VarnDspModule::Scratch* const* io, int n) noexcept
{
    stabiliseStretch<Lanes> (s, io, n);
}
} // namespace

const VarnDspModule::Kernels baselineKernels { drive, slewTargets, applyReduction, { shape<0>, shape<1>, shape<2> }, ceiling, { stabilise<1>, stabilise<2> } };
} // namespace Varn::Clipper
