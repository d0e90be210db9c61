#pragma once

#include "dsp/simd/SimdDispatch.h"

#include <gtest/gtest.h>

namespace VarnTest
{
/** Every instruction set the engine has kernels for. */
inline const auto kSimdLevels = ::testing::Values (Varn::Simd::Level::baseline, Varn::Simd::Level::avx2, Varn::Simd::Level::avx512);

/** Caps the kernels of modules prepared while it lives. */
class ScopedSimdLimit
{
public:
    explicit ScopedSimdLimit (Varn::Simd::Level level) : wanted (level), previous (Varn::Simd::getLimit())
    {
        Varn::Simd::setLimit (level);
    }

    ~ScopedSimdLimit() { Varn::Simd::setLimit (previous); }

    /** False when the CPU (or K19VARN_SIMD) rules the level out: the test should skip. */
    bool isAvailable() const { return Varn::Simd::detect() == wanted; }

private:
    Varn::Simd::Level wanted, previous;
};
} // namespace VarnTest
