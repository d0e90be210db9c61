#pragma once

// Fixed-width double vectors for the engine's kernels (GCC/Clang vector
// extensions). A kernel is written once as an always-inline template over the
// width and instantiated inside functions compiled for each instruction set;
// the wide instantiations are only called after a CPU check (SimdDispatch.h).
// simd/ClipperKernels*.cpp show the pattern: one file per instruction set.

#include <cstring>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h> // declares the builtins used below
#endif

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
 #define K19VARN_X86_DISPATCH 1
// The build never contracts a multiply and an add (-ffp-contract=off), so
// these wider sets round every operation as the baseline does.
 #define K19VARN_TARGET_AVX2 __attribute__ ((target ("avx2,fma")))
 #define K19VARN_TARGET_AVX512 __attribute__ ((target ("avx512f,avx512dq,avx512vl,avx512bw,avx2,fma")))
#else
 #define K19VARN_X86_DISPATCH 0
#endif

#define K19VARN_INLINE inline __attribute__ ((always_inline))
#define K19VARN_INLINE_LAMBDA __attribute__ ((always_inline)) // after a lambda's parameters

// GCC notes that passing a wide vector between functions built for different
// instruction sets would change the ABI. Ours only ever cross always-inline
// calls, so there is no ABI to change. GCC reports at every call site, in the
// file that includes this header, so the note is silenced for the rest of
// each including file (the kernels, the oversampler and their tests) rather
// than around this header alone, and not for the rest of the build.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace Varn::Simd
{
template <int Width>
struct VectorOf;

template <>
struct VectorOf<2>
{
    using Type = double __attribute__ ((vector_size (16)));
    using Mask = decltype (Type {} < Type {}); // 64-bit integer lanes, all ones where true
};

template <>
struct VectorOf<4>
{
    using Type = double __attribute__ ((vector_size (32)));
    using Mask = decltype (Type {} < Type {}); // 64-bit integer lanes, all ones where true
};

template <>
struct VectorOf<8>
{
    using Type = double __attribute__ ((vector_size (64)));
    using Mask = decltype (Type {} < Type {}); // 64-bit integer lanes, all ones where true
};

template <int Width>
using Vec = typename VectorOf<Width>::Type;

template <int Width>
using Mask = typename VectorOf<Width>::Mask;

template <int Width>
K19VARN_INLINE Vec<Width> load (const double* p) noexcept
{
    Vec<Width> v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

template <int Width>
K19VARN_INLINE void store (double* p, const Vec<Width>& v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

template <int Width>
K19VARN_INLINE Vec<Width> broadcast (double x) noexcept
{
    if constexpr (Width == 8)
        return Vec<8> { x, x, x, x, x, x, x, x };
    else if constexpr (Width == 4)
        return Vec<4> { x, x, x, x };
    else
        return Vec<2> { x, x };
}

template <int Width>
K19VARN_INLINE Vec<Width> bitsAsDouble (const Mask<Width>& m) noexcept
{
    return (Vec<Width>) m;
}

template <int Width>
K19VARN_INLINE Mask<Width> doubleAsBits (const Vec<Width>& v) noexcept
{
    return (Mask<Width>) v;
}

/** mask ? a : b, lane by lane (mask lanes all ones or all zeros). */
template <int Width>
K19VARN_INLINE Vec<Width> select (const Mask<Width>& mask, const Vec<Width>& a, const Vec<Width>& b) noexcept
{
    return mask ? a : b; // a blend where the instruction set has one
}

/** a b + c. Fused (the kernels of instruction sets with FMA) rounds once,
    lane by lane as std::fma; the compiler turns the lanes into one vector
    instruction there. Unfused rounds the product and the sum, as every
    other operation of the build does (-ffp-contract=off). */
template <int Width, bool Fused>
K19VARN_INLINE Vec<Width> multiplyAdd (const Vec<Width>& a, const Vec<Width>& b, const Vec<Width>& c) noexcept
{
    if constexpr (Fused)
    {
#if defined(__clang__) && __has_builtin(__builtin_elementwise_fma)
        return __builtin_elementwise_fma (a, b, c);
#else
 #if K19VARN_X86_DISPATCH && defined(__GNUC__) && ! defined(__clang__)
        // GCC leaves a pair of lanes as two scalar instructions.
        if constexpr (Width == 2)
            return __builtin_ia32_vfmaddpd (a, b, c);
 #endif
        Vec<Width> r;
 #if defined(__GNUC__) && ! defined(__clang__)
  #pragma GCC unroll 8
 #endif
        for (int i = 0; i < Width; ++i)
            r[i] = __builtin_fma (a[i], b[i], c[i]);
        return r;
#endif
    }
    else
    {
        return a * b + c;
    }
}

/** The same for scalars. */
template <bool Fused>
K19VARN_INLINE double multiplyAdd (double a, double b, double c) noexcept
{
    if constexpr (Fused)
        return __builtin_fma (a, b, c);
    else
        return a * b + c;
}

template <int Width>
K19VARN_INLINE Vec<Width> abs (const Vec<Width>& v) noexcept
{
    return bitsAsDouble<Width> (doubleAsBits<Width> (v) & (Mask<Width> {} + 0x7fffffffffffffff));
}

/** The magnitude of mag with the sign of sign. */
template <int Width>
K19VARN_INLINE Vec<Width> copySign (const Vec<Width>& mag, const Vec<Width>& sign) noexcept
{
    const Mask<Width> signBit = Mask<Width> {} + (-0x7fffffffffffffff - 1);
    return bitsAsDouble<Width> ((doubleAsBits<Width> (mag) & ~signBit) | (doubleAsBits<Width> (sign) & signBit));
}

/** Lane by lane std::max and std::min (single max / min instructions). */
// maxpd (x, y) is x > y ? x : y and minpd (x, y) is x < y ? x : y, NaNs and
// zeros included, so with the operands swapped they are these exactly. GCC
// does not always find them itself: a min inside a select became a compare
// and a blend, which lengthened the stabiliser's ramp by two instructions.
template <int Width>
K19VARN_INLINE Vec<Width> max (const Vec<Width>& a, const Vec<Width>& b) noexcept
{
#if K19VARN_X86_DISPATCH && defined(__GNUC__) && ! defined(__clang__)
    if constexpr (Width == 2)
        return __builtin_ia32_maxpd (b, a);
    else if constexpr (Width == 4)
        return __builtin_ia32_maxpd256 (b, a);
    else
#endif
        return a < b ? b : a;
}

template <int Width>
K19VARN_INLINE Vec<Width> min (const Vec<Width>& a, const Vec<Width>& b) noexcept
{
#if K19VARN_X86_DISPATCH && defined(__GNUC__) && ! defined(__clang__)
    if constexpr (Width == 2)
        return __builtin_ia32_minpd (b, a);
    else if constexpr (Width == 4)
        return __builtin_ia32_minpd256 (b, a);
    else
#endif
        return b < a ? b : a;
}

template <int Width>
K19VARN_INLINE bool anyTrue (const Mask<Width>& m) noexcept
{
    // Halving OR reduction: a shuffle instead of one extract per lane.
    if constexpr (Width == 8)
    {
        const Mask<8> q = m | __builtin_shufflevector (m, m, 4, 5, 6, 7, 0, 1, 2, 3);
        const Mask<8> h = q | __builtin_shufflevector (q, q, 2, 3, 0, 1, 6, 7, 4, 5);
        return (h[0] | h[1]) != 0;
    }
#if K19VARN_X86_DISPATCH && defined(__GNUC__) && ! defined(__clang__)
    // The sign bits in one instruction (GCC builds the test from lane
    // extracts otherwise). The builtin, unlike the intrinsic, can be used in a
    // template compiled for several instruction sets: GCC emits the encoding
    // of the function it lands in.
    else if constexpr (Width == 4)
    {
        return __builtin_ia32_movmskpd256 (bitsAsDouble<4> (m)) != 0;
    }
    else
    {
        return __builtin_ia32_movmskpd (bitsAsDouble<2> (m)) != 0;
    }
#else
    else if constexpr (Width == 4)
    {
        const Mask<4> h = m | __builtin_shufflevector (m, m, 2, 3, 0, 1);
        return (h[0] | h[1]) != 0;
    }
    else
    {
        return (m[0] | m[1]) != 0;
    }
#endif
}

template <int Width>
K19VARN_INLINE double horizontalMax (const Vec<Width>& v) noexcept
{
    double m = v[0];
    for (int i = 1; i < Width; ++i)
        m = v[i] > m ? v[i] : m;
    return m;
}

//==============================================================================
/** e^z, within about 2 ulp for z in [-708, 709]; z is clamped to that range,
    so very negative arguments give about 1e-308 instead of 0. exp (0) is 1.
    Fused rounds its multiply-adds once (the instruction sets with FMA). */
template <int Width, bool Fused>
K19VARN_INLINE Vec<Width> exp (const Vec<Width>& argument) noexcept
{
    using V = Vec<Width>;
    auto madd = [] (const V& a, const V& b, const V& c) K19VARN_INLINE_LAMBDA { return multiplyAdd<Width, Fused> (a, b, c); };
    auto term = [] (double c) K19VARN_INLINE_LAMBDA { return broadcast<Width> (c); };
    const V z = min<Width> (max<Width> (argument, term (-708.0)), term (709.0));

    // z = n ln2 + r with |r| <= ln2 / 2; the high part of ln2 has trailing
    // zero bits so n * ln2Hi is exact.
    const V shifter = term (6755399441055744.0); // 1.5 * 2^52: adding it rounds to an integer
    const V t = madd (z, term (1.4426950408889634), shifter);
    const V n = t - shifter;
    const V r = madd (-n, term (1.90821492927058770002e-10), madd (-n, term (6.93147180369123816490e-01), z));

    // Taylor series to r^13 (truncation error below 1e-17 here), evaluated
    // in Estrin's scheme: a short dependency chain instead of 13 steps.
    const V r2 = r * r;
    const V r4 = r2 * r2;
    const V r8 = r4 * r4;
    const V p01 = madd (r, term (1.0), term (1.0));
    const V p23 = madd (r, term (1.0 / 6.0), term (1.0 / 2.0));
    const V p45 = madd (r, term (1.0 / 120.0), term (1.0 / 24.0));
    const V p67 = madd (r, term (1.0 / 5040.0), term (1.0 / 720.0));
    const V p89 = madd (r, term (1.0 / 362880.0), term (1.0 / 40320.0));
    const V p1011 = madd (r, term (1.0 / 39916800.0), term (1.0 / 3628800.0));
    const V p1213 = madd (r, term (1.0 / 6227020800.0), term (1.0 / 479001600.0));
    const V p03 = madd (r2, p23, p01);
    const V p47 = madd (r2, p67, p45);
    const V p811 = madd (r2, p1011, p89);
    const V p07 = madd (r4, p47, p03);
    const V p813 = madd (r4, p1213, p811);
    const V p = madd (r8, p813, p07);

    // 2^n from the integer sitting in the low bits of t.
    const Mask<Width> k = doubleAsBits<Width> (t) - doubleAsBits<Width> (shifter);
    const V scale = bitsAsDouble<Width> ((k + 1023) << 52);
    return p * scale;
}

/** tanh (u) for u >= 0, with an absolute error of a few 1e-16. */
template <int Width, bool Fused>
K19VARN_INLINE Vec<Width> tanhOfPositive (const Vec<Width>& u) noexcept
{
    const Vec<Width> e = exp<Width, Fused> (-2.0 * u);
    return (1.0 - e) / (1.0 + e);
}

/** atanh (f) for |f| <= 0.015, half the logarithm of a ratio up to 1.03
    (f = (a - b) / (a + b)): the series to f^9 (the first term left out,
    f^11 / 11, is below 6e-20 f). The result goes through a reference: no
    vector crosses the call by value, which Clang refuses between code built
    for different instruction sets. */
template <int Width, bool Fused>
K19VARN_INLINE void atanhOfSmall (const Vec<Width>& f, Vec<Width>& result) noexcept
{
    using V = Vec<Width>;
    const V f2 = f * f;
    const V p = multiplyAdd<Width, Fused> (
        f2, multiplyAdd<Width, Fused> (f2, multiplyAdd<Width, Fused> (f2, broadcast<Width> (1.0 / 9.0), broadcast<Width> (1.0 / 7.0)), broadcast<Width> (1.0 / 5.0)),
        broadcast<Width> (1.0 / 3.0));
    result = multiplyAdd<Width, Fused> (f * f2, p, f);
}

/** e^z for |z| <= 0.35 (the gain of up to 3 dB of reduction), within an
    ulp or so: the Taylor series to z^13 needs no range reduction there (the
    first term left out, z^14 / 14!, is below 5e-18). */
template <int Width, bool Fused>
K19VARN_INLINE Vec<Width> expNearZero (const Vec<Width>& z) noexcept
{
    using V = Vec<Width>;
    auto term = [] (double c) { return broadcast<Width> (c); };
    const V z2 = z * z;
    const V z4 = z2 * z2;
    const V z8 = z4 * z4;
    const V p01 = multiplyAdd<Width, Fused> (z, term (1.0), term (1.0));
    const V p23 = multiplyAdd<Width, Fused> (z, term (1.0 / 6.0), term (1.0 / 2.0));
    const V p45 = multiplyAdd<Width, Fused> (z, term (1.0 / 120.0), term (1.0 / 24.0));
    const V p67 = multiplyAdd<Width, Fused> (z, term (1.0 / 5040.0), term (1.0 / 720.0));
    const V p89 = multiplyAdd<Width, Fused> (z, term (1.0 / 362880.0), term (1.0 / 40320.0));
    const V p1011 = multiplyAdd<Width, Fused> (z, term (1.0 / 39916800.0), term (1.0 / 3628800.0));
    const V p1213 = multiplyAdd<Width, Fused> (z, term (1.0 / 6227020800.0), term (1.0 / 479001600.0));
    const V p03 = multiplyAdd<Width, Fused> (z2, p23, p01);
    const V p47 = multiplyAdd<Width, Fused> (z2, p67, p45);
    const V p811 = multiplyAdd<Width, Fused> (z2, p1011, p89);
    const V p07 = multiplyAdd<Width, Fused> (z4, p47, p03);
    const V p813 = multiplyAdd<Width, Fused> (z4, p1213, p811);
    return multiplyAdd<Width, Fused> (z8, p813, p07);
}
} // namespace Varn::Simd
