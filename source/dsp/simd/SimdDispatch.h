#pragma once

/**
    Which vector width the signal path may use on this CPU.

    The shipped binaries target plain x86-64; wider kernels are compiled with
    per-function target attributes and only called when the CPU has them.
    AVX2 and AVX-512 give each other's results bit for bit: both fuse the
    same multiply-adds, in the same order. The baseline has no fused
    multiply-add and rounds those products separately, so its samples may
    differ from theirs in the last bits.
    Modules read the level when they are prepared, never on the audio thread.

    K19VARN_SIMD=baseline (or avx2) in the environment caps the level, and
    tests cap it with setLimit() to run every path against the same oracle.
*/
namespace Varn::Simd
{
enum class Level
{
    baseline, // SSE2, two doubles per register
    avx2,     // AVX2 and FMA, four doubles
    avx512    // AVX-512 F, DQ, VL and BW, eight doubles (the clipper's stabiliser, a scalar recursion, keeps AVX2's build)
};

/** The widest level this CPU supports, capped by the limit and the environment. */
Level detect() noexcept;

/** The widest level this CPU supports, ignoring any cap. */
Level supported() noexcept;

/** Caps detect() for modules prepared from now on. */
void setLimit (Level limit) noexcept;
Level getLimit() noexcept;

const char* nameOf (Level level) noexcept;

/** Whether the kernels of a level fuse their multiply-adds. */
constexpr bool fusesMultiplyAdd (Level level) noexcept
{
    return level != Level::baseline;
}
} // namespace Varn::Simd
