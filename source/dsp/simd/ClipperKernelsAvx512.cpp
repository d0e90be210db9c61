#include "dsp/simd/ClipperKernelSet.h"

// AVX-512, eight doubles a vector; only used after the CPU check of
// SimdDispatch. The scalar recursions are AVX2's (see avx2Stabilise1).
#if K19VARN_X86_DISPATCH
 #include <immintrin.h>

namespace Varn::Clipper
{
namespace
{
using Set = KernelSet<8, true>;

K19VARN_TARGET_AVX512 double drive (const double* in, int n, double gain, double* x, double* a) noexcept
{
    return Set::drive (in, n, gain, x, a);
}

// The slew targets of KernelSet<8, true>::slewTargets, written with mask
// registers: from the template GCC splits eight-wide comparisons into one
// scalar comparison per lane (twice as slow as AVX2, measured). The
// arithmetic is the template's, operation for operation, so AVX2 and
// AVX-512 agree to the bit.
 #if defined(__GNUC__) && ! defined(__clang__)
  #pragma GCC diagnostic push
  #pragma GCC diagnostic ignored "-Wmaybe-uninitialized" // GCC 12's own _mm512_max_pd
 #endif
K19VARN_TARGET_AVX512 void slewTargets (const double* a, int n, double scale, double cap, double* target) noexcept
{
    if (! (cap <= 1.03))
    {
        avx2Kernels.slewTargets (a, n, scale, cap, target); // beyond the vector logarithm's range
        return;
    }

    using V = Simd::Vec<8>;
    const __m512d riseFloor = _mm512_set1_pd (kRiseFloor), tiny = _mm512_set1_pd (1.0e-9), capDb = _mm512_set1_pd (kSlewCapDb);
    const __m512d perLog = _mm512_set1_pd (2.0 * scale * 20000.0 * 0.43429448190325182765);
    const __m512d minusScale = _mm512_set1_pd (-scale);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m512d now = _mm512_loadu_pd (a + i);
        const __m512d before = _mm512_max_pd (_mm512_loadu_pd (a + i - 1), tiny);
        const __mmask8 loud = _mm512_cmp_pd_mask (now, riseFloor, _CMP_GT_OQ);
        const __mmask8 pastCap = _mm512_cmp_pd_mask (now, _mm512_mul_pd (before, _mm512_set1_pd (cap)), _CMP_GE_OQ);
        const __mmask8 capped = loud & pastCap;
        const __mmask8 between = loud & (__mmask8) ~pastCap
                                 & _mm512_cmp_pd_mask (now, _mm512_mul_pd (before, _mm512_set1_pd (kSlewRatioFloor)), _CMP_GT_OQ);

        __m512d t = _mm512_maskz_mov_pd (capped, capDb);
        if (between != 0)
        {
            // The series returns through a reference: Clang refuses a wide
            // vector returned by value from code not built for AVX-512.
            const V now8 = (V) now, before8 = (V) before;
            V halfLog;
            Simd::atanhOfSmall<8, true> ((now8 - before8) / (now8 + before8), halfLog);
            const __m512d aboveOne = _mm512_max_pd (_mm512_fmadd_pd ((__m512d) halfLog, perLog, minusScale), _mm512_setzero_pd());
            t = _mm512_mask_mov_pd (t, between, _mm512_min_pd (aboveOne, capDb));
        }
        _mm512_storeu_pd (target + i, t);
    }

    for (; i < n; ++i)
        target[i] = slewTargetOf (a[i], a[i - 1], scale, cap);
}
 #if defined(__GNUC__) && ! defined(__clang__)
  #pragma GCC diagnostic pop
 #endif

K19VARN_TARGET_AVX512 void applyReduction (const double* x, const double* engage, const double* slew, const double* springGain, int n,
                                           double* y) noexcept
{
    Set::applyReduction (x, engage, slew, springGain, n, y);
}

template <int Flavour>
K19VARN_TARGET_AVX512 ShapeResult shape (double* y, int n, double limit) noexcept
{
    return Set::shape<Flavour, false> (y, n, limit, nullptr, nullptr, nullptr, nullptr);
}

template <int Flavour>
K19VARN_TARGET_AVX512 ShapeResult gainAndShape (double* y, int n, double limit, const double* x, const double* engage, const double* slew,
                                                const double* springGain) noexcept
{
    return Set::shape<Flavour, true> (y, n, limit, x, engage, slew, springGain);
}

K19VARN_TARGET_AVX512 double ceiling (double* y, int n, double limit) noexcept
{
    return Set::ceiling (y, n, limit);
}
} // namespace

const VarnDspModule::Kernels avx512Kernels { drive,
                                             slewTargets,
                                             applyReduction,
                                             { shape<0>, shape<1>, shape<2> },
                                             { gainAndShape<0>, gainAndShape<1>, gainAndShape<2> },
                                             ceiling,
                                             { avx2Stabilise1, avx2Stabilise2 },
                                             { avx2Bells1, avx2Bells2 } };
} // namespace Varn::Clipper
#endif
