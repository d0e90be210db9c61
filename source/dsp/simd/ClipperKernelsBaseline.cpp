/*
 * Builds the clipper's passes two doubles wide without fused multiply-adds and gathers them into
 * baselineKernels, the table kernelsFor returns whenever nothing wider is allowed. No wrapper
 * carries a target attribute and no dispatch guard encloses the file, so it compiles for the
 * build's default target everywhere. Unlike the AVX2 file, it instantiates the stabiliser and
 * bells here per lane count and keeps them private, with their multiply-adds unfused.
 */
#include "dsp/simd/ClipperKernelSet.h"

// SSE2, two doubles a vector, what every x86-64 CPU has. No fused
// multiply-add: every product is rounded before it is added.
namespace Varn::Clipper
{
namespace
{
using Set = KernelSet<2, false>;

double drive (const double* in, int n, double gain, double* x, double* a) noexcept
{
    return Set::drive (in, n, gain, x, a);
}

void slewTargets (const double* a, int n, double scale, double cap, double* target) noexcept
{
    Set::slewTargets (a, n, scale, cap, target);
}

void applyReduction (const double* x, const double* engage, const double* slew, const double* springGain, int n, double* y) noexcept
{
    Set::applyReduction (x, engage, slew, springGain, n, y);
}

template <int Flavour>
ShapeResult shape (double* y, int n, double limit) noexcept
{
    return Set::shape<Flavour, false> (y, n, limit, nullptr, nullptr, nullptr, nullptr);
}

template <int Flavour>
ShapeResult gainAndShape (double* y, int n, double limit, const double* x, const double* engage, const double* slew, const double* springGain) noexcept
{
    return Set::shape<Flavour, true> (y, n, limit, x, engage, slew, springGain);
}

double ceiling (double* y, int n, double limit) noexcept
{
    return Set::ceiling (y, n, limit);
}

// Lanes is 1 for one channel or 2 for two side by side; being unfused, these results may differ in
// the last bits from the AVX2 recursion the wider tables share.
template <int Lanes>
void stabilise (Stabiliser* const* s, VarnDspModule::Scratch* const* io, int n) noexcept
{
    stabiliseStretch<Lanes, false> (s, io, n);
}

template <int Lanes>
K19VARN_SCALAR_LOOP void bells (const VarnDspModule::Biquad& f, std::array<double, 4>* const* states, double* const* y, int n) noexcept
{
    runBellsOver<Lanes, false> (f, states, y, n);
}
} // namespace

// Same field order as the other two tables, so a caller of kernelsFor can use whichever table it
// gets in the same way.
const VarnDspModule::Kernels baselineKernels { drive,
                                               slewTargets,
                                               applyReduction,
                                               { shape<0>, shape<1>, shape<2> },
                                               { gainAndShape<0>, gainAndShape<1>, gainAndShape<2> },
                                               ceiling,
                                               { stabilise<1>, stabilise<2> },
                                               { bells<1>, bells<2> } };
} // namespace Varn::Clipper
