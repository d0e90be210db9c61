#include "dsp/simd/ClipperKernelSet.h"

// AVX-512, eight doubles a vector; only used after the CPU check of
// SimdDispatch. The stabiliser is AVX2's (see avx2Stabilise1).
#if K19VARN_X86_DISPATCH
 #include <immintrin.h>

namespace Varn::Clipper
{
namespace
{
using Set = KernelSet<8>;

K19VARN_TARGET_AVX512 double drive (const double* in, int n, double gain, double* x, double* a) noexcept
{
    return Set::drive (in, n, gain, x, a);
}

// The slew targets of KernelSet<8>::slewTargets, written with mask registers:
// from the template GCC splits eight-wide comparisons into one scalar
// comparison per lane (twice as slow as AVX2, measured). The logarithm is
// the template's, with its exact division, and only runs for vectors with a
// sample between the floor and the cap.
 #if defined(__GNUC__) && ! defined(__clang__)
  #pragma GCC diagnostic push
  #pragma GCC diagnostic ignored "-Wmaybe-uninitialized" // GCC 12's own _mm512_max_pd
 #endif
K19VARN_TARGET_AVX512 void slewTargets (const double* a, int n, double scale, double cap, double* target) noexcept
{
    if (! (cap <= 1.1))
    {
        avx2Kernels.slewTargets (a, n, scale, cap, target); // beyond the vector logarithm's range
        return;
    }

    using V = Simd::Vec<8>;
    const __m512d riseFloor = _mm512_set1_pd (kRiseFloor), tiny = _mm512_set1_pd (1.0e-9), three = _mm512_set1_pd (3.0);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m512d now = _mm512_loadu_pd (a + i);
        const __m512d before = _mm512_max_pd (_mm512_loadu_pd (a + i - 1), tiny);
        const __mmask8 rising = _mm512_cmp_pd_mask (now, riseFloor, _CMP_GT_OQ) & _mm512_cmp_pd_mask (now, before, _CMP_GT_OQ);
        const __mmask8 capped = rising & _mm512_cmp_pd_mask (now, _mm512_mul_pd (before, _mm512_set1_pd (cap)), _CMP_GE_OQ);
        const __mmask8 between = rising & (__mmask8) ~capped
                                 & _mm512_cmp_pd_mask (now, _mm512_mul_pd (before, _mm512_set1_pd (kSlewRatioFloor)), _CMP_GT_OQ);

        __m512d t = _mm512_maskz_mov_pd (capped, three);
        if (between != 0)
        {
            // The series returns through a reference: Clang refuses a wide
            // vector returned by value from code not built for AVX-512.
            const V now8 = (V) now, before8 = (V) before;
            V logRatio;
            Simd::twoAtanhNearZero<8> ((now8 - before8) / (now8 + before8), logRatio);
            const V db = (20000.0 * 0.43429448190325182765) * logRatio;
            const __m512d aboveOne = _mm512_max_pd ((__m512d) (db - 1.0), _mm512_setzero_pd());
            const __m512d slew = _mm512_min_pd (_mm512_mul_pd (_mm512_set1_pd (scale), aboveOne), three);
            t = _mm512_mask_mov_pd (t, between, slew);
        }
        _mm512_storeu_pd (target + i, t);
    }

    for (; i < n; ++i)
        target[i] = slewTargetOf (a[i], a[i - 1], scale, cap);
}
 #if defined(__GNUC__) && ! defined(__clang__)
  #pragma GCC diagnostic pop
 #endif

K19VARN_TARGET_AVX512 void applyReduction (const double* x, const double* engage, const double* db, int n, double* y) noexcept
{
    Set::applyReduction (x, engage, db, n, y);
}

template <int Flavour>
K19VARN_TARGET_AVX512 ShapeResult shape (double* y, int n, double limit) noexcept
{
    return Set::shape<Flavour> (y, n, limit);
}

K19VARN_TARGET_AVX512 double ceiling (double* y, int n, double limit) noexcept
{
    return Set::ceiling (y, n, limit);
}
} // namespace

const VarnDspModule::Kernels avx512Kernels { drive, slewTargets, applyReduction, { shape<0>, shape<1>, shape<2> }, ceiling, { avx2Stabilise1, avx2Stabilise2 } };
} // namespace Varn::Clipper
#endif
