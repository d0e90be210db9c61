/*
 * Returns the widest pass table at or below the given level, falling back to the baseline table.
 */
#include "dsp/simd/ClipperKernels.h"

namespace Varn::Clipper
{
const VarnDspModule::Kernels* kernelsFor (Simd::Level level) noexcept
{
#if K19VARN_X86_DISPATCH
    if (level >= Simd::Level::avx512)
        return &avx512Kernels;
    if (level >= Simd::Level::avx2)
        return &avx2Kernels;
#endif
    (void) level;
    return &baselineKernels;
}
} // namespace Varn::Clipper
