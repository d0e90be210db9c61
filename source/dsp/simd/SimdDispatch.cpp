/*
 * Decides which vector level the kernels may use: the CPU's own support, capped by a process-wide
 * limit and by the K19VARN_SIMD environment variable. detect() takes the lowest of the three,
 * which relies on the enumerators running baseline, avx2, avx512 in rising order.
 */
#include "dsp/simd/SimdDispatch.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace Varn::Simd
{
namespace
{
std::atomic<int> limitLevel { (int) Level::avx512 };

// Unset or unrecognised values cap nothing, including avx512 itself or a different case such as
// AVX2.
int environmentLimit() noexcept
{
    if (const char* value = std::getenv ("K19VARN_SIMD"))
    {
        if (std::strcmp (value, "baseline") == 0 || std::strcmp (value, "sse2") == 0)
            return (int) Level::baseline;
        if (std::strcmp (value, "avx2") == 0)
            return (int) Level::avx2;
    }
    return (int) Level::avx512;
}
} // namespace

Level supported() noexcept
{
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    // The AVX2 kernels are also built with FMA, so a CPU with AVX2 but no FMA stays on the
    // baseline.
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
    {
        // The wide kernels use the mask and integer forms of DQ, VL and BW,
        // which every AVX-512 desktop and server CPU has alongside F.
        const bool avx512 = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
                            && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512bw");
        return avx512 ? Level::avx512 : Level::avx2;
    }
#endif
    return Level::baseline;
}

Level detect() noexcept
{
    int level = (int) supported();
    // Example: supported avx512, limit avx2 and K19VARN_SIMD=baseline give baseline.
    level = level < limitLevel.load() ? level : limitLevel.load();
    level = level < environmentLimit() ? level : environmentLimit();
    return (Level) level;
}

void setLimit (Level limit) noexcept
{
    limitLevel.store ((int) limit);
}

Level getLimit() noexcept
{
    return (Level) limitLevel.load();
}

const char* nameOf (Level level) noexcept
{
    switch (level)
    {
        case Level::avx512: return "avx512";
        case Level::avx2: return "avx2";
        case Level::baseline: break;
    }
    return "baseline";
}
} // namespace Varn::Simd
