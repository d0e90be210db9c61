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

// Both kernels compute Rows vectors of Width consecutive outputs. Instead of
// sliding a vector along the input (a misaligned load per tap, which splits
// across cache lines), each input sample is broadcast and multiplied by a
// precomputed vector of the taps that sample meets in the lanes, 0 where it
// meets none. Every output still sums its taps in ascending order (the zeros
// only add exact zeros), and no multiply-add is fused (the build uses
// -ffp-contract=off), so every width gives exactly the textbook loop's
// results.

struct UpJob
{
    const double* x; // x[v] is input v of the pass; x[-j] reaches back j inputs
    int count;
    const double* table; // per step: 2 h[l + 2d] in lane l
    int numSteps;
    double* out; // 2 * count samples
};

// The interpolator's vectors hold consecutive outputs, even and odd ones
// alternating: lane l of the vector starting at output 2 n0 is output
// 2 n0 + l, which meets input n0 - d through tap l + 2 d. Half a vector of
// inputs per vector of outputs wastes fewer zero taps at the edges than
// separate even and odd vectors would, and needs no interleaving.
template <int Width, int Rows>
K19VARN_INLINE void upKernel (const UpJob& job) noexcept
{
    using V = Vec<Width>;
    constexpr int half = Width / 2;     // inputs per vector of outputs
    constexpr int inputs = half * Rows; // inputs per group

    for (int n0 = 0; n0 < job.count; n0 += inputs)
    {
        V acc[static_cast<std::size_t> (Rows)] = {};
        const double* const newest = job.x + n0 + half - 1; // step s reads newest[half r - s]

        for (int s = 0; s < job.numSteps; ++s)
        {
            const V tap = load<Width> (job.table + Width * s);
            for (int r = 0; r < Rows; ++r)
                acc[r] += tap * newest[half * r - s]; // vector * scalar: GCC broadcasts it once
        }

        double* const o = job.out + 2 * n0;
        if (n0 + inputs <= job.count)
        {
            for (int r = 0; r < Rows; ++r)
                store<Width> (o + r * Width, acc[r]);
        }
        else
        {
            // Through a buffer: indexing the accumulators by lane would keep
            // them in memory for the whole kernel.
            double outputs[static_cast<std::size_t> (Width * Rows)];
            for (int r = 0; r < Rows; ++r)
                store<Width> (outputs + r * Width, acc[r]);
            std::copy_n (outputs, 2 * (job.count - n0), o);
        }
    }
}

struct DownJob
{
    const double* pairs; // pairs[2m], pairs[2m + 1]: input pair of output m of the chunk; m < 0 reaches back
    int count;
    const double* oddTable;  // h[2i] per step, for the second sample of a pair
    const double* evenTable; // h[2i+1] per step, for the first
    int numSteps;
    double* out;
};

template <int Width, int Rows>
K19VARN_INLINE void downKernel (const DownJob& job) noexcept
{
    using V = Vec<Width>;
    constexpr int lanes = Width * Rows;

    for (int m0 = 0; m0 < job.count; m0 += lanes)
    {
        V acc[static_cast<std::size_t> (Rows)] = {};
        const double* const newest = job.pairs + 2 * (m0 + Width - 1); // step s reads the pair at newest + 2 (Width r - s)

        // out[m] = sum over k of h[k] in[2m + 1 - k], k ascending.
        for (int s = 0; s < job.numSteps; ++s)
        {
            const V tapA = load<Width> (job.oddTable + Width * s);
            const V tapB = load<Width> (job.evenTable + Width * s);
            for (int r = 0; r < Rows; ++r)
            {
                const double* const pair = newest + 2 * (Width * r - s);
                acc[r] += tapA * pair[1];
                acc[r] += tapB * pair[0];
            }
        }

        double* const dst = job.out + m0;
        if (m0 + lanes <= job.count)
        {
            for (int r = 0; r < Rows; ++r)
                store<Width> (dst + r * Width, acc[r]);
        }
        else
        {
            double outputs[static_cast<std::size_t> (lanes)];
            for (int r = 0; r < Rows; ++r)
                store<Width> (outputs + r * Width, acc[r]);
            std::copy_n (outputs, job.count - m0, dst);
        }
    }
}

void upBaseline (const UpJob& job) noexcept { upKernel<2, 8> (job); }
void downBaseline (const DownJob& job) noexcept { downKernel<2, 8> (job); }

#if K19VARN_X86_DISPATCH
K19VARN_TARGET_AVX2 void upAvx2 (const UpJob& job) noexcept
{
    upKernel<4, 8> (job);
}
K19VARN_TARGET_AVX2 void downAvx2 (const DownJob& job) noexcept { downKernel<4, 8> (job); }
K19VARN_TARGET_AVX512 void upAvx512 (const UpJob& job) noexcept { upKernel<8, 16> (job); }
K19VARN_TARGET_AVX512 void downAvx512 (const DownJob& job) noexcept { downKernel<8, 8> (job); }
#endif

constexpr int kTableAlignment = 8; // doubles: whole cache lines for the widest vectors
} // namespace

struct PolyphaseStage2x::Kernels
{
    int width; // doubles per vector
    void (*up) (const UpJob&) noexcept;
    void (*down) (const DownJob&) noexcept;
};

namespace
{
const PolyphaseStage2x::Kernels baselineKernels { 2, upBaseline, downBaseline };
#if K19VARN_X86_DISPATCH
const PolyphaseStage2x::Kernels avx2Kernels { 4, upAvx2, downAvx2 };
const PolyphaseStage2x::Kernels avx512Kernels { 8, upAvx512, downAvx512 };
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
    const int width = kernels->width;
    const int numEven = (numTaps + 1) / 2;
    historyLength = std::max (0, numEven - 1);
    upSteps = width / 2 - 1 + numEven;
    downSteps = width - 1 + numEven;

    // Zero-stuffing halves the gain; doubling a tap is exact, so folding the
    // factor 2 into the interpolator's taps gives the same results as scaling
    // the sums.
    tableStorage.assign ((size_t) (width * (upSteps + 2 * downSteps) + kTableAlignment), 0.0);
    auto* const up = const_cast<double*> (table (0));
    auto* const downOdd = const_cast<double*> (table (1));
    auto* const downEven = const_cast<double*> (table (2));
    auto tap = [this] (int k) { return k >= 0 && k < numTaps ? coefficients[(size_t) k] : 0.0; };

    for (int s = 0; s < upSteps; ++s)
        for (int l = 0; l < width; ++l)
            up[width * s + l] = 2.0 * tap (l + 2 * (s - (width / 2 - 1)));

    for (int s = 0; s < downSteps; ++s)
    {
        for (int l = 0; l < width; ++l)
        {
            const int i = l + s - (width - 1); // tap pair this lane meets at this step
            downOdd[width * s + l] = i >= 0 ? tap (2 * i) : 0.0;
            downEven[width * s + l] = i >= 0 ? tap (2 * i + 1) : 0.0;
        }
    }
}

const double* PolyphaseStage2x::table (int index) const noexcept
{
    // Computed from the storage each time, so copies of a stage stay valid.
    const auto address = reinterpret_cast<std::uintptr_t> (tableStorage.data());
    const auto misalignment = (address / sizeof (double)) % kTableAlignment;
    const size_t offset = misalignment == 0 ? 0 : kTableAlignment - misalignment;
    const int width = kernels->width;
    const int start = index == 0 ? 0 : upSteps + (index - 1) * downSteps;
    return tableStorage.data() + offset + (size_t) (width * start);
}

void PolyphaseStage2x::prepare (int numChannels, int maxUpSamples)
{
    kernels = &kernelsFor (Varn::Simd::detect());
    updateDerivedTaps();
    upCapacity = maxUpSamples > 0 ? maxUpSamples : defaultCapacity;

    const auto channelCount = (size_t) std::max (0, numChannels);
    const auto upLength = (size_t) (historyLength + upCapacity + kernelOverrun);
    const auto downLength = (size_t) (2 * historyLength + 2 * upCapacity + 2 * kernelOverrun);

    upHistory.assign (channelCount, std::vector<double> (upLength, 0.0));
    downHistory.assign (channelCount, std::vector<double> (downLength, 0.0));
}

void PolyphaseStage2x::reset() noexcept
{
    for (auto& line : upHistory)
        std::fill (line.begin(), line.end(), 0.0);
    for (auto& line : downHistory)
        std::fill (line.begin(), line.end(), 0.0);
}

double* PolyphaseStage2x::upInput (int channel) noexcept
{
    return upHistory[(size_t) channel].data() + historyLength;
}

double* PolyphaseStage2x::downInput (int channel) noexcept
{
    return downHistory[(size_t) channel].data() + 2 * historyLength;
}

void PolyphaseStage2x::upsampleChannel (int c, int numSamples, double* out) noexcept
{
    const int h = historyLength;
    double* const line = upHistory[(size_t) c].data();
    kernels->up ({ line + h, numSamples, table (0), upSteps, out });
    if (h > 0)
        std::memmove (line, line + numSamples, sizeof (double) * (size_t) h);
}

void PolyphaseStage2x::downsampleChannel (int c, int numOut, double* out) noexcept
{
    const int h = 2 * historyLength; // past pairs, as samples
    double* const line = downHistory[(size_t) c].data();
    kernels->down ({ line + h, numOut, table (1), table (2), downSteps, out });
    if (h > 0)
        std::memmove (line, line + 2 * numOut, sizeof (double) * (size_t) h);
}

void PolyphaseStage2x::upsampleInput (int numSamples, double* const* out, int numChannels, const char* skip) noexcept
{
    numChannels = std::min (numChannels, (int) upHistory.size());
    numSamples = std::min (numSamples, upCapacity);
    if (numSamples < 1 || out == nullptr)
        return;

    for (int c = 0; c < numChannels; ++c)
        if (skip == nullptr || skip[c] == 0)
            upsampleChannel (c, numSamples, out[c]);
}

void PolyphaseStage2x::downsampleInput (int numSamples, double* const* out, int numChannels, const char* skip) noexcept
{
    numChannels = std::min (numChannels, (int) downHistory.size());
    numSamples = std::min (numSamples, getDownCapacity());
    if (numSamples < 2 || out == nullptr)
        return;

    // An odd last sample is ignored, and kept out of the history.
    for (int c = 0; c < numChannels; ++c)
        if (skip == nullptr || skip[c] == 0)
            downsampleChannel (c, numSamples / 2, out[c]);
}

void PolyphaseStage2x::upsample (const double* const* in, int numSamples, double* const* out, int numChannels,
                                 const char* skip) noexcept
{
    numChannels = std::min (numChannels, (int) upHistory.size());
    if (in == nullptr || out == nullptr)
        return;

    for (int c = 0; c < numChannels; ++c)
    {
        if (skip != nullptr && skip[c] != 0)
            continue;

        for (int start = 0; start < numSamples; start += upCapacity)
        {
            const int count = std::min (upCapacity, numSamples - start);
            std::copy_n (in[c] + start, count, upInput (c));
            upsampleChannel (c, count, out[c] + 2 * start);
        }
    }
}

void PolyphaseStage2x::downsample (const double* const* in, int numSamples, double* const* out, int numChannels,
                                   const char* skip) noexcept
{
    numChannels = std::min (numChannels, (int) downHistory.size());
    if (in == nullptr || out == nullptr)
        return;

    const int numOut = numSamples / 2;
    const int outCapacity = upCapacity; // outputs per pass
    for (int c = 0; c < numChannels; ++c)
    {
        if (skip != nullptr && skip[c] != 0)
            continue;

        for (int start = 0; start < numOut; start += outCapacity)
        {
            const int count = std::min (outCapacity, numOut - start);
            std::copy_n (in[c] + 2 * start, 2 * count, downInput (c));
            downsampleChannel (c, count, out[c] + start);
        }
    }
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

    const auto count = (size_t) numChannels;
    upLine2.resize (count);
    upLine3.resize (count);
    pointers8x.resize (count);
    downLine2.resize (count);
    downLine1.resize (count);
    for (int c = 0; c < numChannels; ++c)
    {
        upLine2[(size_t) c] = stage2.upInput (c);
        upLine3[(size_t) c] = stage3.upInput (c);
        pointers8x[(size_t) c] = stage3.downInput (c);
        downLine2[(size_t) c] = stage2.downInput (c);
        downLine1[(size_t) c] = stage1.downInput (c);
    }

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

void Oversampler8x::upsample (const double* const* in, int numHostChannels, int n) noexcept
{
    const int channels = std::min (numHostChannels, numChannels);
    n = std::min (n, maxBlock);
    if (channels < 1 || n < 1 || in == nullptr || pointers8x.empty())
        return;

    const char* skip = skipped.empty() ? nullptr : skipped.data();
    for (int c = 0; c < channels; ++c)
        if (skip == nullptr || skip[c] == 0)
            std::copy_n (in[c], n, stage1.upInput (c));

    stage1.upsampleInput (n, upLine2.data(), channels, skip);
    stage2.upsampleInput (2 * n, upLine3.data(), channels, skip);
    stage3.upsampleInput (4 * n, pointers8x.data(), channels, skip);
}

void Oversampler8x::downsample (double* const* out, int numHostChannels, int n) noexcept
{
    const int channels = std::min (numHostChannels, numChannels);
    n = std::min (n, maxBlock);
    if (channels < 1 || n < 1 || out == nullptr || pointers8x.empty())
        return;

    const char* skip = skipped.empty() ? nullptr : skipped.data();
    stage3.downsampleInput (8 * n, downLine2.data(), channels, skip);
    stage2.downsampleInput (4 * n, downLine1.data(), channels, skip);
    stage1.downsampleInput (2 * n, out, channels, skip);
}
