// The vector exp, tanh and log of the clipper's kernels against the C
// library, on each instruction set the CPU has.
#include "dsp/simd/SimdVector.h"

#include "SimdLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
using Varn::Simd::Level;

// All fused where the instruction set has FMA, as the clipper runs them.
enum class Function
{
    exp,
    tanh,
    expOfSlew,
    logRatio
};

// Runs the function over (a, b) pairs; b is only read by logRatio.
template <int Width>
K19VARN_INLINE void run (Function f, const double* a, const double* b, double* out, int n)
{
    using namespace Varn::Simd;
    constexpr bool fused = Width != 2;
    for (int i = 0; i + Width <= n; i += Width)
    {
        const Vec<Width> x = load<Width> (a + i);
        if (f == Function::exp)
            store<Width> (out + i, Varn::Simd::exp<Width, fused> (x));
        else if (f == Function::tanh)
            store<Width> (out + i, tanhOfPositive<Width, fused> (x));
        else if (f == Function::expOfSlew)
            store<Width> (out + i, expNearZero<Width, fused> (x));
        else
        {
            Vec<Width> halfLog;
            atanhOfSmall<Width, fused> ((x - load<Width> (b + i)) / (x + load<Width> (b + i)), halfLog);
            store<Width> (out + i, 2.0 * halfLog);
        }
    }
}

void runBaseline (Function f, const double* a, const double* b, double* out, int n) { run<2> (f, a, b, out, n); }
#if K19VARN_X86_DISPATCH
K19VARN_TARGET_AVX2 void runAvx2 (Function f, const double* a, const double* b, double* out, int n)
{
    run<4> (f, a, b, out, n);
}
K19VARN_TARGET_AVX512 void runAvx512 (Function f, const double* a, const double* b, double* out, int n) { run<8> (f, a, b, out, n); }
#endif

std::vector<double> evaluate (Level level, Function f, const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> out (a.size(), -7.0);
#if K19VARN_X86_DISPATCH
    if (level == Level::avx512)
    {
        runAvx512 (f, a.data(), b.data(), out.data(), (int) a.size());
        return out;
    }
    if (level == Level::avx2)
    {
        runAvx2 (f, a.data(), b.data(), out.data(), (int) a.size());
        return out;
    }
#endif
    runBaseline (f, a.data(), b.data(), out.data(), (int) a.size());
    return out;
}

struct MathCase
{
    std::string name;
    Function function;
    double low, high;     // range of the first argument (or of the ratio, for logRatio)
    double relativeError; // allowed against the library, relative to the true value ...
    double absoluteError; // ... or absolute, whichever is larger
    std::function<long double (long double, long double)> exact;
};

void PrintTo (const MathCase& c, std::ostream* os)
{
    *os << c.name;
}

class VectorMath : public ::testing::TestWithParam<std::tuple<MathCase, Level>>
{
};

TEST_P (VectorMath, StaysWithinAFewUlpOfTheLibrary)
{
    const auto& c = std::get<0> (GetParam());
    const Level level = std::get<1> (GetParam());
    if (level > Varn::Simd::supported())
        GTEST_SKIP() << "this CPU lacks " << Varn::Simd::nameOf (level);

    constexpr int n = 40000; // a multiple of every width
    std::mt19937_64 rng (3);
    std::uniform_real_distribution<double> uniform (c.low, c.high);
    std::vector<double> a ((size_t) n), b ((size_t) n, 1.0);
    for (int i = 0; i < n; ++i)
    {
        const double x = i < 8 ? c.low + (c.high - c.low) * i / 7.0 : uniform (rng); // the ends included
        if (c.function == Function::logRatio)
        {
            b[(size_t) i] = 0.3 + 0.7 * std::abs (uniform (rng)) / std::max (std::abs (c.low), std::abs (c.high));
            a[(size_t) i] = b[(size_t) i] * x;
        }
        else
        {
            a[(size_t) i] = x;
        }
    }

    const auto got = evaluate (level, c.function, a, b);
    double worst = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const long double want = c.exact (a[(size_t) i], b[(size_t) i]);
        const double allowed = std::max (c.absoluteError, c.relativeError * (double) std::abs (want));
        const double error = (double) std::abs ((long double) got[(size_t) i] - want);
        ASSERT_LE (error, allowed) << c.name << " of " << a[(size_t) i] << " / " << b[(size_t) i];
        worst = std::max (worst, error / allowed);
    }
    RecordProperty ("worstShareOfAllowance", std::to_string (worst));

    // Every instruction set gives the baseline's results to the bit, except
    // that AVX2 and AVX-512 fuse where the baseline cannot: they agree with
    // each other.
    const auto shared = level != Level::baseline ? Level::avx2 : Level::baseline;
    const auto reference = evaluate (shared, c.function, a, b);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (std::memcmp (&got[(size_t) i], &reference[(size_t) i], sizeof (double)), 0)
            << c.name << " of " << a[(size_t) i] << " / " << b[(size_t) i] << ": " << got[(size_t) i] << " vs " << reference[(size_t) i];
}

const MathCase kMathCases[] = {
    { "ExpNearZero", Function::exp, -1.0, 1.0, 4.0e-16, 0.0, [] (long double x, long double) { return std::exp (x); } },
    { "ExpOfGains", Function::exp, -30.0, 0.0, 4.0e-16, 0.0, [] (long double x, long double) { return std::exp (x); } },
    // The range reduction loses a little for large |z|, which only the tanh of
    // saturated curves and the Gaussian term far out reach.
    { "ExpWholeRange", Function::exp, -708.0, 709.0, 1.0e-15, 0.0, [] (long double x, long double) { return std::exp (x); } },
    { "TanhOfTheKnee", Function::tanh, 0.0, 4.0, 0.0, 4.0e-16, [] (long double x, long double) { return std::tanh (x); } },
    { "TanhSaturated", Function::tanh, 4.0, 1.0e6, 0.0, 4.0e-16, [] (long double x, long double) { return std::tanh (x); } },
    // The gain of 0 to 3 dB of slew reduction, and the slew ratios, as the clipper evaluates them.
    { "ExpOfSlewReductions", Function::expOfSlew, -0.35, 0.0, 4.0e-16, 0.0, [] (long double x, long double) { return std::exp (x); } },
    { "LogOfSlewRatiosFromAtanh", Function::logRatio, 1.0001, 1.03, 4.0e-16, 0.0,
      [] (long double a, long double b) { return std::log1p ((a - b) / b); } },
};

INSTANTIATE_TEST_SUITE_P (Functions, VectorMath, ::testing::Combine (::testing::ValuesIn (kMathCases), VarnTest::kSimdLevels),
                          [] (const auto& caseInfo) { return std::get<0> (caseInfo.param).name + "_" + Varn::Simd::nameOf (std::get<1> (caseInfo.param)); });

TEST (VectorMath, ExpOfZeroIsExactlyOneAndHugeArgumentsStayFinite)
{
    const std::vector<double> a = { 0.0, -0.0, -1.0e6, -745.0, 1.0e6, 800.0, -708.0, 709.0 }, b (a.size(), 1.0);
    for (Level level : { Level::baseline, Level::avx2, Level::avx512 })
    {
        if (level > Varn::Simd::supported())
            continue;
        const auto e = evaluate (level, Function::exp, a, b);
        EXPECT_EQ (e[0], 1.0);
        EXPECT_EQ (e[1], 1.0);
        for (double v : e)
            EXPECT_TRUE (std::isfinite (v) && v >= 0.0) << v;
        EXPECT_LT (e[2], 1.0e-300);
        EXPECT_GT (e[4], 1.0e300);
    }
}
} // namespace
