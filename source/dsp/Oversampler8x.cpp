#include "Oversampler8x.h"

#include "dsp/simd/SimdDispatch.h"
#include "dsp/simd/SimdVector.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace OversamplerCoeffs
{
// Short minimum-phase style low-passes: the energy sits in the first taps,
// so the whole up-and-down chain costs 3 host samples of latency. The last
// entry of each table is padding and not used.
const double kStage1Coeffs[66] = {
    // clang-format off
    0.04228789573101845, 0.16549085584426598, 0.33096865311470397, 0.3959327241615319,
    0.2486601260006697, -0.024094263416753702, -0.18246761033297348, -0.09949684085752837,
    0.07890488667557007, 0.11773571150846227, -0.006038262505745547, -0.09783641449337335,
    -0.03598040394982877, 0.06726331287241356, 0.055588004168703235, -0.0372115332494201,
    -0.06043332038080731, 0.012021370933538751, 0.05621475735017719, 0.007001145145484914,
    -0.04696629237140802, -0.019936417977676958, 0.0354866082007013, 0.02748531563673165,
    -0.023673391093621307, -0.030601991385401445, 0.012759009423752429, 0.030306232676084666,
    -0.003478544272156914, -0.027582382266566414, -0.003804569104555267, 0.02332301998529407,
    0.00900175362735102, -0.018293528732230016, -0.01222292145650609, 0.013114419283507775,
    0.013711156036139564, -0.008256174084561889, -0.013786159399190178, 0.004040175683217195,
    0.012801686142961666, -0.0006472353608561613, -0.01110957764166446, -0.0018584097021179511,
    0.009039268594151354, 0.003508122595537233, -0.006869730447831436, -0.004391829339791078,
    0.004815398799040464, 0.004645742776556499, -0.00302380406402538, -0.00443136280312265,
    0.0015854014128900149, 0.003894958373857301, -0.0005147612806192203, -0.0031826777492688497,
    -0.0002244189760111528, 0.0024522065548788314, 0.0006379002114253626, -0.001749266099246255,
    -0.000835682841129712, 0.001105275245391268, 0.001227130920896505, -0.001792288072430684,
    -0.00021815997848600947, 0.0,
    // clang-format on
};

const double kStage2Coeffs[50] = {
    // clang-format off
    0.0779799357598352, 0.24478082836603135, 0.39603964851716045, 0.359033442197537,
    0.11161570825897886, -0.13492784123526588, -0.1561060736747472, 0.011291297751837424,
    0.12119042804484903, 0.04536454510041746, -0.07660926930415789, -0.06612346169277314,
    0.03829051925522263, 0.06794417241287269, -0.00932608297400368, -0.06014128046154535,
    -0.010666353776467541, 0.048007698759949556, 0.02304176514979738, -0.034650668032437194,
    -0.029352432609615037, 0.021914115291997518, 0.031073830097000397, -0.010842060064051685,
    -0.029532035081481535, 0.0019461619515004926, 0.025881857276891695, 0.0046145521940543855,
    -0.021080692899524616, -0.008928585129791132, 0.015890415742784585, 0.011262837636295554,
    -0.010892176807152635, -0.011969537566848773, 0.006487245284536051, 0.011437795195358544,
    -0.0028908150117283355, -0.010091508709376964, 0.00020457802783802897, 0.008293303525081988,
    0.0015649154464808198, -0.006313997580026656, -0.0026288355021439687, 0.004592413903972558,
    0.002646656850807381, -0.0020998362557679054, -0.004551087064222642, 0.004662879185982261,
    0.0026710842480584668, 0.0,
    // clang-format on
};

const double kStage3Coeffs[34] = {
    // clang-format off
    0.12021130720450901, 0.3091391476918517, 0.4145035730733104, 0.28372461819814193,
    0.0007362470971454584, -0.16822479950481908, -0.08900370204121477, 0.07645791437861658,
    0.09813100972680384, -0.019308148989289703, -0.08346343201052284, -0.013829002073942031,
    0.06247032206323579, 0.031169321038232743, -0.041482121756240754, -0.03806547334797181,
    0.023499562378007557, 0.03829997084520307, -0.008774769339586867, -0.03414380127755767,
    -0.0013964303665778058, 0.028576265202391923, 0.009118159071720202, -0.020620665436802545,
    -0.011455885187409387, 0.015935553416796935, 0.015596585054848854, -0.006148909721316427,
    -0.00945822801948216, 0.009441495139181907, 0.018375755978874187, 0.0066814389793573925,
    -0.016692877465495824, 0.0,
    // clang-format on
};
} // namespace OversamplerCoeffs

//==============================================================================
namespace
{
using namespace Varn::Simd;

// A pair of channels travels as frames: first channel, second channel. A
// vector of Width doubles holds Width / 2 consecutive frames, so each of its
// lanes meets the same tap as its neighbour in the other channel and no lane
// idles on a tap of zero. Every output sums its taps in ascending order, a
// multiply-add at a time: fused on the instruction sets that have it,
// rounded twice on the baseline, the same order on every width.

#if defined(__GNUC__) && ! defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
// Kept in a register: one load that feeds two multiply-adds (not folded into
// both), and the accumulators (GCC would otherwise keep one of the
// baseline's in memory, a store and a load on its chain every step). Clang
// allocates them well without it, and its constraints would only take the
// widths of the default target.
template <int Width>
K19VARN_INLINE Vec<Width> inRegister (Vec<Width> v) noexcept
{
    __asm__(""
            : "+v"(v));
    return v;
}
#else
template <int Width>
K19VARN_INLINE Vec<Width> inRegister (Vec<Width> v) noexcept
{
    return v;
}
#endif

// GCC's predictive commoning would keep loads of one step for the next in
// registers the accumulators need, spilling them; the kernels' functions
// carry this.
#if defined(__GNUC__) && ! defined(__clang__)
 #define K19VARN_FIR_LOOP __attribute__ ((optimize ("no-predictive-commoning")))
 #define K19VARN_EVERY_ROW _Pragma ("GCC unroll 16")
 #define K19VARN_ONE_STEP_AT_A_TIME _Pragma ("GCC unroll 1")
#else
 #define K19VARN_FIR_LOOP
 #define K19VARN_EVERY_ROW
 #define K19VARN_ONE_STEP_AT_A_TIME
#endif

struct UpJob
{
    const double* x; // frame n at x + 2 n; negative n reaches back into the history
    int count;       // input frames
    const double* evenTaps;
    int numEven;
    const double* oddTaps;
    int numOdd;
    double* out;   // 2 count interleaved frames, or null for the split outputs:
    double* first; // 2 count samples of the first channel
    double* second;
};

// Vectors of even and of odd outputs: lane pair f of row r is output frame
// 2 (n0 + frames r + f) and its successor, both reading input frame
// n0 + frames r + f - j at step j, so one load serves both phases.
template <int Width, bool Fused, int Rows>
K19VARN_INLINE void upKernel (const UpJob& job) noexcept
{
    using V = Vec<Width>;
    constexpr int frames = Width / 2;
    constexpr int group = frames * Rows;

    for (int n0 = 0; n0 < job.count; n0 += group)
    {
        V even[static_cast<std::size_t> (Rows)] = {}, odd[static_cast<std::size_t> (Rows)] = {};
        const double* const x = job.x + 2 * n0;

        int j = 0;
        K19VARN_ONE_STEP_AT_A_TIME
        for (; j < job.numOdd; ++j)
        {
            const V a = broadcast<Width> (job.evenTaps[j]);
            const V b = broadcast<Width> (job.oddTaps[j]);
            K19VARN_EVERY_ROW
            for (int r = 0; r < Rows; ++r)
            {
                const V in = inRegister<Width> (load<Width> (x + 2 * (frames * r - j)));
                even[r] = multiplyAdd<Width, Fused> (a, in, even[r]);
                odd[r] = multiplyAdd<Width, Fused> (b, in, odd[r]);
            }
        }
        for (; j < job.numEven; ++j)
        {
            const V a = broadcast<Width> (job.evenTaps[j]);
            K19VARN_EVERY_ROW
            for (int r = 0; r < Rows; ++r)
                even[r] = multiplyAdd<Width, Fused> (a, load<Width> (x + 2 * (frames * r - j)), even[r]);
        }

        const int valid = std::min (group, job.count - n0);
        double spill[static_cast<std::size_t> (4 * group)];
        if (job.out != nullptr)
        {
            double* const o = valid == group ? job.out + 4 * n0 : spill;
            for (int r = 0; r < Rows; ++r)
            {
                if constexpr (Width == 2)
                {
                    store<2> (o + 4 * r, even[r]);
                    store<2> (o + 4 * r + 2, odd[r]);
                }
                else if constexpr (Width == 4)
                {
                    store<4> (o + 8 * r, __builtin_shufflevector (even[r], odd[r], 0, 1, 4, 5));
                    store<4> (o + 8 * r + 4, __builtin_shufflevector (even[r], odd[r], 2, 3, 6, 7));
                }
                else
                {
                    store<8> (o + 16 * r, __builtin_shufflevector (even[r], odd[r], 0, 1, 8, 9, 2, 3, 10, 11));
                    store<8> (o + 16 * r + 8, __builtin_shufflevector (even[r], odd[r], 4, 5, 12, 13, 6, 7, 14, 15));
                }
            }
            if (o == spill)
                std::copy_n (spill, 4 * valid, job.out + 4 * n0);
        }
        else
        {
            const bool whole = valid == group;
            double* const a = whole ? job.first + 2 * n0 : spill;
            double* const b = whole ? job.second + 2 * n0 : spill + 2 * group;
            for (int r = 0; r < Rows; ++r)
            {
                if constexpr (Width == 2)
                {
                    store<2> (a + 2 * r, __builtin_shufflevector (even[r], odd[r], 0, 2));
                    store<2> (b + 2 * r, __builtin_shufflevector (even[r], odd[r], 1, 3));
                }
                else if constexpr (Width == 4)
                {
                    store<4> (a + 4 * r, __builtin_shufflevector (even[r], odd[r], 0, 4, 2, 6));
                    store<4> (b + 4 * r, __builtin_shufflevector (even[r], odd[r], 1, 5, 3, 7));
                }
                else
                {
                    store<8> (a + 8 * r, __builtin_shufflevector (even[r], odd[r], 0, 8, 2, 10, 4, 12, 6, 14));
                    store<8> (b + 8 * r, __builtin_shufflevector (even[r], odd[r], 1, 9, 3, 11, 5, 13, 7, 15));
                }
            }
            if (! whole)
            {
                std::copy_n (spill, 2 * valid, job.first + 2 * n0);
                std::copy_n (spill + 2 * group, 2 * valid, job.second + 2 * n0);
            }
        }
    }
}

struct DownJob
{
    const double* in; // frame j at in + Width j, repeated across the vector; negative j reaches back
    int count;        // output frames
    const double* table;
    int numSteps;
    double* out; // count frames, Width doubles apart, repeated as in
};

// Output frames, each repeated to fill a vector as the next stage reads them.
template <int Width, int Rows>
K19VARN_INLINE void storeFrames (const Vec<Width>* acc, double* o) noexcept
{
    for (int r = 0; r < Rows; ++r)
    {
        if constexpr (Width == 2)
        {
            // Lane by lane: from a whole-vector copy GCC keeps the first
            // accumulator in memory for the entire kernel.
            o[2 * r] = acc[r][0];
            o[2 * r + 1] = acc[r][1];
        }
        else
        {
            static_assert (Width == 4);
            store<4> (o + 8 * r, __builtin_shufflevector (acc[r], acc[r], 0, 1, 0, 1));
            store<4> (o + 8 * r + 4, __builtin_shufflevector (acc[r], acc[r], 2, 3, 2, 3));
        }
    }
}

// Lane pair f of row r is output frame m = m0 + frames r + f:
// out[m] = sum over k of h[k] in[2m + 1 - k]. At each step every lane reads
// the same input frame against its own tap, k ascending. The lines hold
// each frame repeated across a vector, so that read is one aligned load
// (folded into the multiply-add) instead of a load and a broadcast.
template <int Width, bool Fused, int Rows>
K19VARN_INLINE void downKernel (const DownJob& job) noexcept
{
    using V = Vec<Width>;
    constexpr int frames = Width / 2;
    constexpr int group = frames * Rows;

    for (int m0 = 0; m0 < job.count; m0 += group)
    {
        V acc[static_cast<std::size_t> (Rows)] = {};
        const double* const newest = job.in + Width * (2 * (m0 + frames - 1) + 1); // row r, step s reads newest + Width (2 frames r - s)

        K19VARN_ONE_STEP_AT_A_TIME
        for (int s = 0; s < job.numSteps; ++s)
        {
            const V taps = load<Width> (job.table + Width * s);
            K19VARN_EVERY_ROW
            for (int r = 0; r < Rows; ++r)
                acc[r] = inRegister<Width> (multiplyAdd<Width, Fused> (taps, load<Width> (newest + Width * (2 * frames * r - s)), acc[r]));
        }

        const int valid = std::min (group, job.count - m0);
        if (valid == group)
        {
            storeFrames<Width, Rows> (acc, job.out + Width * m0);
        }
        else
        {
            double spill[static_cast<std::size_t> (Width * group)];
            storeFrames<Width, Rows> (acc, spill);
            std::copy_n (spill, Width * valid, job.out + Width * m0);
        }
    }
}

// Two channels' samples into frames of FrameSize doubles (the frame repeated);
// a missing channel is silence.
template <int FrameSize>
K19VARN_INLINE void framesKernel (const double* first, const double* second, int n, double* frames) noexcept
{
    if (first != nullptr && second != nullptr)
    {
        int i = 0;
        if constexpr (FrameSize == 4)
        {
            // Interleave within 128-bit lanes first, then only repeat whole
            // halves: half the shuffles of interleaving across the vector.
            for (; i + 4 <= n; i += 4)
            {
                const Vec<4> a = load<4> (first + i), b = load<4> (second + i);
                const Vec<4> evenFrames = __builtin_shufflevector (a, b, 0, 4, 2, 6);
                const Vec<4> oddFrames = __builtin_shufflevector (a, b, 1, 5, 3, 7);
                store<4> (frames + 4 * i, __builtin_shufflevector (evenFrames, evenFrames, 0, 1, 0, 1));
                store<4> (frames + 4 * i + 4, __builtin_shufflevector (oddFrames, oddFrames, 0, 1, 0, 1));
                store<4> (frames + 4 * i + 8, __builtin_shufflevector (evenFrames, evenFrames, 2, 3, 2, 3));
                store<4> (frames + 4 * i + 12, __builtin_shufflevector (oddFrames, oddFrames, 2, 3, 2, 3));
            }
        }
        for (; i < n; ++i)
            for (int k = 0; k < FrameSize; k += 2)
            {
                frames[FrameSize * i + k] = first[i];
                frames[FrameSize * i + k + 1] = second[i];
            }
        return;
    }
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < FrameSize; k += 2)
        {
            frames[FrameSize * i + k] = first != nullptr ? first[i] : 0.0;
            frames[FrameSize * i + k + 1] = second != nullptr ? second[i] : 0.0;
        }
}

void framesBaseline (const double* first, const double* second, int n, double* frames) noexcept { framesKernel<2> (first, second, n, frames); }

K19VARN_FIR_LOOP void upBaseline (const UpJob& job) noexcept { upKernel<2, false, 4> (job); }
K19VARN_FIR_LOOP void downBaseline (const DownJob& job) noexcept { downKernel<2, false, 8> (job); }

#if K19VARN_X86_DISPATCH
K19VARN_TARGET_AVX2 K19VARN_FIR_LOOP void upAvx2 (const UpJob& job) noexcept
{
    upKernel<4, true, 5> (job);
}
K19VARN_TARGET_AVX2 K19VARN_FIR_LOOP void downAvx2 (const DownJob& job) noexcept { downKernel<4, true, 10> (job); }
K19VARN_TARGET_AVX2 void framesAvx2 (const double* first, const double* second, int n, double* frames) noexcept
{
    framesKernel<4> (first, second, n, frames);
}
// Eight doubles a vector on the way up; on the way down four, which waste
// fewer lanes on the edges of the table and, with AVX-512's 32 registers,
// keep more rows going.
K19VARN_TARGET_AVX512 K19VARN_FIR_LOOP void upAvx512 (const UpJob& job) noexcept { upKernel<8, true, 4> (job); }
K19VARN_TARGET_AVX512 K19VARN_FIR_LOOP void downAvx512 (const DownJob& job) noexcept { downKernel<4, true, 12> (job); }
#endif

constexpr int kTableAlignment = 8; // doubles: whole cache lines

constexpr int kBufferAlignment = 8; // doubles: whole cache lines

// Start of an aligned run of doubles inside storage.
double* alignedIn (std::vector<double>& storage) noexcept
{
    const auto address = reinterpret_cast<std::uintptr_t> (storage.data());
    const auto misalignment = (int) ((address / sizeof (double)) % kBufferAlignment);
    return storage.data() + (misalignment == 0 ? 0 : kBufferAlignment - misalignment);
}
} // namespace

struct PolyphaseStage2x::Kernels
{
    int downWidth; // doubles per vector of the decimator, and per frame of its lines
    void (*up) (const UpJob&) noexcept;
    void (*down) (const DownJob&) noexcept;
    void (*frames) (const double*, const double*, int, double*) noexcept; // into a decimator's line
};

namespace
{
const PolyphaseStage2x::Kernels baselineKernels { 2, upBaseline, downBaseline, framesBaseline };
#if K19VARN_X86_DISPATCH
const PolyphaseStage2x::Kernels avx2Kernels { 4, upAvx2, downAvx2, framesAvx2 };
const PolyphaseStage2x::Kernels avx512Kernels { 4, upAvx512, downAvx512, framesAvx2 };
#endif

const PolyphaseStage2x::Kernels& kernelsFor (Varn::Simd::Level level) noexcept
{
#if K19VARN_X86_DISPATCH
    if (level == Varn::Simd::Level::avx512)
        return avx512Kernels;
    if (level == Varn::Simd::Level::avx2)
        return avx2Kernels;
#endif
    (void) level;
    return baselineKernels;
}
} // namespace

//==============================================================================
PolyphaseStage2x::PolyphaseStage2x (const double* taps, int numTapsToUse)
    : numTaps (taps != nullptr ? std::max (0, numTapsToUse) : 0), kernels (&baselineKernels)
{
    coefficients.assign (taps, taps + numTaps);
    updateDerivedTaps();
}

void PolyphaseStage2x::updateDerivedTaps()
{
    numTaps = std::clamp (numTaps, 0, (int) coefficients.size());
    auto tap = [this] (int k) { return k >= 0 && k < numTaps ? coefficients[(size_t) k] : 0.0; };

    // Zero-stuffing halves the gain; doubling a tap is exact, so folding the
    // factor 2 into the interpolator's taps gives the same results as scaling
    // the sums.
    const int numEven = (numTaps + 1) / 2;
    evenTaps.resize ((size_t) numEven);
    oddTaps.resize ((size_t) (numTaps / 2));
    for (int j = 0; j < numEven; ++j)
        evenTaps[(size_t) j] = 2.0 * tap (2 * j);
    for (int j = 0; j < numTaps / 2; ++j)
        oddTaps[(size_t) j] = 2.0 * tap (2 * j + 1);
    historyLength = std::max (0, numEven - 1);

    // Lane pair f of a decimator vector is output frame f, which meets tap
    // s - 2 (frames - 1 - f) at step s.
    const int width = kernels->downWidth;
    const int frames = width / 2;
    downFrameSize = width;
    downSteps = numTaps > 0 ? numTaps + 2 * (frames - 1) : 0;
    tableStorage.assign ((size_t) (width * downSteps + kTableAlignment), 0.0);
    auto* const table = const_cast<double*> (downTable());
    for (int s = 0; s < downSteps; ++s)
        for (int f = 0; f < frames; ++f)
            table[width * s + 2 * f] = table[width * s + 2 * f + 1] = tap (s - 2 * (frames - 1 - f));
}

const double* PolyphaseStage2x::downTable() const noexcept
{
    // Computed from the storage each time, so copies of a stage stay valid.
    const auto address = reinterpret_cast<std::uintptr_t> (tableStorage.data());
    const auto misalignment = (address / sizeof (double)) % kTableAlignment;
    return tableStorage.data() + (misalignment == 0 ? 0 : kTableAlignment - misalignment);
}

void PolyphaseStage2x::prepare (int numChannels, int maxUpSamples)
{
    kernels = &kernelsFor (Varn::Simd::detect());
    updateDerivedTaps();
    upCapacity = maxUpSamples > 0 ? maxUpSamples : defaultCapacity;

    const auto numPairs = (size_t) (std::max (0, numChannels) + 1) / 2;
    const auto upLength = (size_t) (2 * (historyLength + upCapacity + kernelOverrun));
    const auto downLength = (size_t) (downFrameSize * (2 * historyLength + 2 * upCapacity + 2 * kernelOverrun));

    // Lines start on a cache line (alignedIn), so a decimator's frames, whole
    // vectors, never straddle two.
    upLines.assign (numPairs, std::vector<double> (upLength + kBufferAlignment, 0.0));
    downLines.assign (numPairs, std::vector<double> (downLength + kBufferAlignment, 0.0));
    pairScratch.assign ((size_t) (4 * upCapacity), 0.0);
}

void PolyphaseStage2x::reset() noexcept
{
    for (auto& line : upLines)
        std::fill (line.begin(), line.end(), 0.0);
    for (auto& line : downLines)
        std::fill (line.begin(), line.end(), 0.0);
}

double* PolyphaseStage2x::upInput (int pair) noexcept
{
    return alignedIn (upLines[(size_t) pair]) + 2 * historyLength;
}

double* PolyphaseStage2x::downInput (int pair) noexcept
{
    return alignedIn (downLines[(size_t) pair]) + downFrameSize * 2 * historyLength;
}

void PolyphaseStage2x::upsamplePair (int pair, int numFrames, double* out) noexcept
{
    numFrames = std::min (numFrames, upCapacity);
    if (numFrames < 1 || pair < 0 || pair >= getNumPairs())
        return;

    double* const line = alignedIn (upLines[(size_t) pair]);
    kernels->up ({ upInput (pair), numFrames, evenTaps.data(), (int) evenTaps.size(), oddTaps.data(), (int) oddTaps.size(), out, nullptr, nullptr });
    std::memmove (line, line + 2 * numFrames, sizeof (double) * (size_t) (2 * historyLength));
}

void PolyphaseStage2x::upsamplePairSplit (int pair, int numFrames, double* first, double* second) noexcept
{
    numFrames = std::min (numFrames, upCapacity);
    if (numFrames < 1 || pair < 0 || pair >= getNumPairs())
        return;

    double* const line = alignedIn (upLines[(size_t) pair]);
    kernels->up ({ upInput (pair), numFrames, evenTaps.data(), (int) evenTaps.size(), oddTaps.data(), (int) oddTaps.size(), nullptr, first, second });
    std::memmove (line, line + 2 * numFrames, sizeof (double) * (size_t) (2 * historyLength));
}

void PolyphaseStage2x::downsamplePair (int pair, int numFrames, double* out) noexcept
{
    numFrames = std::min (numFrames, getDownCapacity());
    const int numOut = numFrames / 2; // an odd last frame is ignored, and kept out of the history
    if (numOut < 1 || pair < 0 || pair >= getNumPairs())
        return;

    double* const line = alignedIn (downLines[(size_t) pair]);
    kernels->down ({ downInput (pair), numOut, downTable(), downSteps, out });
    std::memmove (line, line + downFrameSize * 2 * numOut, sizeof (double) * (size_t) (downFrameSize * 2 * historyLength));
}

void PolyphaseStage2x::upsample (const double* const* in, int numSamples, double* const* out, int numChannels,
                                 const char* skip) noexcept
{
    numChannels = std::min (numChannels, 2 * getNumPairs());
    if (in == nullptr || out == nullptr || numSamples < 1)
        return;

    for (int first = 0; first < numChannels; first += 2)
    {
        const int second = first + 1;
        const bool useFirst = skip == nullptr || skip[first] == 0;
        const bool useSecond = second < numChannels && (skip == nullptr || skip[second] == 0);
        if (! useFirst && ! useSecond)
            continue;

        const int pair = first / 2;
        for (int start = 0; start < numSamples; start += upCapacity)
        {
            const int count = std::min (upCapacity, numSamples - start);
            writeUpInput (pair, useFirst ? in[first] + start : nullptr, useSecond ? in[second] + start : nullptr, count);
            upsamplePairSplit (pair, count, useFirst ? out[first] + 2 * start : pairScratch.data(),
                               useSecond ? out[second] + 2 * start : pairScratch.data());
        }
    }
}

void PolyphaseStage2x::downsample (const double* const* in, int numSamples, double* const* out, int numChannels,
                                   const char* skip) noexcept
{
    numChannels = std::min (numChannels, 2 * getNumPairs());
    if (in == nullptr || out == nullptr)
        return;

    const int numOut = numSamples / 2;
    for (int first = 0; first < numChannels; first += 2)
    {
        const int second = first + 1;
        const bool useFirst = skip == nullptr || skip[first] == 0;
        const bool useSecond = second < numChannels && (skip == nullptr || skip[second] == 0);
        if (! useFirst && ! useSecond)
            continue;

        const int pair = first / 2;
        for (int start = 0; start < numOut; start += upCapacity)
        {
            const int count = std::min (upCapacity, numOut - start);
            writeDownInput (pair, useFirst ? in[first] + 2 * start : nullptr, useSecond ? in[second] + 2 * start : nullptr, 2 * count);
            downsamplePair (pair, 2 * count, pairScratch.data());
            for (int i = 0; i < count; ++i)
            {
                if (useFirst)
                    out[first][start + i] = pairScratch[(size_t) (downFrameSize * i)];
                if (useSecond)
                    out[second][start + i] = pairScratch[(size_t) (downFrameSize * i + 1)];
            }
        }
    }
}

namespace
{
// A frame of a line holds the pair's two samples (on the way down repeated
// to fill FrameSize doubles), the first channel's at even places. `to` takes
// the first channel's samples of `from` in the second channel's places.
template <int FrameSize>
void copyFirstToSecond (const double* from, double* to, int frames) noexcept
{
    for (int j = 0; j < frames; ++j)
        for (int k = 0; k < FrameSize; k += 2)
            to[FrameSize * j + k + 1] = from[FrameSize * j + k];
}

template <int FrameSize>
void copySecondToFirst (double* line, int frames) noexcept
{
    for (int j = 0; j < frames; ++j)
        for (int k = 0; k < FrameSize; k += 2)
            line[FrameSize * j + k] = line[FrameSize * j + k + 1];
}
} // namespace

void PolyphaseStage2x::splitUpHistory (int pair, int numFrames) noexcept
{
    copyFirstToSecond<2> (upInput (pair) + 2 * (numFrames - historyLength), alignedIn (upLines[(size_t) pair]), historyLength);
}

void PolyphaseStage2x::joinUpHistory (int pair) noexcept
{
    copySecondToFirst<2> (alignedIn (upLines[(size_t) pair]), historyLength);
}

void PolyphaseStage2x::splitDownHistory (int pair, int numFrames) noexcept
{
    double* const line = alignedIn (downLines[(size_t) pair]);
    const int frames = 2 * historyLength;
    const double* const lastFirst = downInput (pair) + downFrameSize * (numFrames - frames);
    if (downFrameSize == 4)
        copyFirstToSecond<4> (lastFirst, line, frames);
    else
        copyFirstToSecond<2> (lastFirst, line, frames);
}

void PolyphaseStage2x::joinDownHistory (int pair) noexcept
{
    double* const line = alignedIn (downLines[(size_t) pair]);
    if (downFrameSize == 4)
        copySecondToFirst<4> (line, 2 * historyLength);
    else
        copySecondToFirst<2> (line, 2 * historyLength);
}

void PolyphaseStage2x::writeUpInput (int pair, const double* first, const double* second, int n) noexcept
{
    framesKernel<2> (first, second, std::min (n, upCapacity), upInput (pair));
}

void PolyphaseStage2x::writeDownInput (int pair, const double* first, const double* second, int n) noexcept
{
    kernels->frames (first, second, std::min (n, getDownCapacity()), downInput (pair));
}

//==============================================================================
Oversampler8x::Oversampler8x()
    : stage1 (OversamplerCoeffs::kStage1Coeffs, 65),
      stage2 (OversamplerCoeffs::kStage2Coeffs, 49),
      stage3 (OversamplerCoeffs::kStage3Coeffs, 33)
{
}

void Oversampler8x::prepare (int numInputChannels, int maxBlockSize)
{
    numChannels = std::max (1, numInputChannels);
    maxBlock = std::max (1, maxBlockSize);

    stage1.prepare (numChannels, maxBlock);
    stage2.prepare (numChannels, 2 * maxBlock);
    stage3.prepare (numChannels, 4 * maxBlock);

    // One signal per channel and a spare for the silent lane of an odd
    // pair, each starting on a cache line.
    const auto count = (size_t) numChannels;
    const auto stride8x = (size_t) ((8 * maxBlock + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment);
    storage8x.assign ((count + 1) * stride8x + kBufferAlignment, 0.0);
    pointers8x.resize (count);
    for (size_t c = 0; c < count; ++c)
        pointers8x[c] = alignedIn (storage8x) + c * stride8x;
    spare8x = alignedIn (storage8x) + count * stride8x;

    storageInput.assign (count * (size_t) maxBlock, 0.0);
    hostInputs.resize (count);
    for (size_t c = 0; c < count; ++c)
        hostInputs[c] = storageInput.data() + c * (size_t) maxBlock;
    hostFrames.assign ((size_t) (4 * maxBlock), 0.0);

    skipped.clear();
    latencySamples = 3;
}

void Oversampler8x::setSkippedChannels (const std::vector<int>& channels)
{
    skipped.assign ((size_t) numChannels, 0);
    bool any = false;
    for (int c : channels)
    {
        if (c >= 0 && c < numChannels)
        {
            skipped[(size_t) c] = 1;
            any = true;
        }
    }
    if (! any)
        skipped.clear();
}

void Oversampler8x::reset() noexcept
{
    stage1.reset();
    stage2.reset();
    stage3.reset();
}

void Oversampler8x::holdInput (const double* const* in, int numHostChannels, int n) noexcept
{
    const int channels = std::min (numHostChannels, numChannels);
    n = std::min (n, maxBlock);
    if (in == nullptr || n < 1)
        return;
    for (int c = 0; c < channels; ++c)
        if (isProcessed (c))
            std::copy_n (in[c], n, hostInputs[(size_t) c]);
}

void Oversampler8x::upsample (const double* const* in, int numHostChannels, int n, int offset) noexcept
{
    const int channels = std::min (numHostChannels, numChannels);
    n = std::min (n, maxBlock);
    if (channels < 1 || n < 1 || in == nullptr || pointers8x.empty())
        return;

    forEachPair (channels, [&] (int pair, int first, int second, bool useFirst, bool useSecond) {
        if (useFirst != useSecond && canSplit (n))
        {
            // A lone channel: its first half in one lane, its second in the other.
            const int half = n / 2;
            const double* const x = in[useFirst ? first : second] + offset;
            double* const y = pointers8x[(size_t) (useFirst ? first : second)];
            stage1.writeUpInput (pair, x, x + half, half);
            stage1.splitUpHistory (pair, half);
            stage1.upsamplePair (pair, half, stage2.upInput (pair));
            stage1.joinUpHistory (pair);
            stage2.splitUpHistory (pair, n);
            stage2.upsamplePair (pair, n, stage3.upInput (pair));
            stage2.joinUpHistory (pair);
            stage3.splitUpHistory (pair, 2 * n);
            stage3.upsamplePairSplit (pair, 2 * n, y, y + 4 * n);
            stage3.joinUpHistory (pair);
            return;
        }

        stage1.writeUpInput (pair, useFirst ? in[first] + offset : nullptr, useSecond ? in[second] + offset : nullptr, n);
        stage1.upsamplePair (pair, n, stage2.upInput (pair));
        stage2.upsamplePair (pair, 2 * n, stage3.upInput (pair));
        stage3.upsamplePairSplit (pair, 4 * n, useFirst ? pointers8x[(size_t) first] : spare8x,
                                  useSecond ? pointers8x[(size_t) second] : spare8x);
    });
}

void Oversampler8x::downsample (double* const* out, int numHostChannels, int n, int offset) noexcept
{
    const int channels = std::min (numHostChannels, numChannels);
    n = std::min (n, maxBlock);
    if (channels < 1 || n < 1 || out == nullptr || pointers8x.empty())
        return;

    forEachPair (channels, [&] (int pair, int first, int second, bool useFirst, bool useSecond) {
        if (useFirst != useSecond && canSplit (n))
        {
            const int half = n / 2;
            const double* const z = pointers8x[(size_t) (useFirst ? first : second)];
            double* const y = out[useFirst ? first : second] + offset;
            stage3.writeDownInput (pair, z, z + 4 * n, 4 * n);
            stage3.splitDownHistory (pair, 4 * n);
            stage3.downsamplePair (pair, 4 * n, stage2.downInput (pair));
            stage3.joinDownHistory (pair);
            stage2.splitDownHistory (pair, 2 * n);
            stage2.downsamplePair (pair, 2 * n, stage1.downInput (pair));
            stage2.joinDownHistory (pair);
            stage1.splitDownHistory (pair, n);
            stage1.downsamplePair (pair, n, hostFrames.data());
            stage1.joinDownHistory (pair);

            const int frameSize = stage1.getDownFrameSize();
            for (int i = 0; i < half; ++i)
            {
                y[i] = hostFrames[(size_t) (frameSize * i)];
                y[half + i] = hostFrames[(size_t) (frameSize * i + 1)];
            }
            return;
        }

        stage3.writeDownInput (pair, useFirst ? pointers8x[(size_t) first] : nullptr, useSecond ? pointers8x[(size_t) second] : nullptr, 8 * n);
        stage3.downsamplePair (pair, 8 * n, stage2.downInput (pair));
        stage2.downsamplePair (pair, 4 * n, stage1.downInput (pair));
        stage1.downsamplePair (pair, 2 * n, hostFrames.data());

        const int frameSize = stage1.getDownFrameSize();
        for (int i = 0; i < n; ++i)
        {
            if (useFirst)
                out[first][offset + i] = hostFrames[(size_t) (frameSize * i)];
            if (useSecond)
                out[second][offset + i] = hostFrames[(size_t) (frameSize * i + 1)];
        }
    });
}
