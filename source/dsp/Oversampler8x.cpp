#include "Oversampler8x.h"

#include <algorithm>
#include <cstring>

namespace OversamplerCoeffs
{
// Short minimum-phase style low-passes: the energy sits in the first taps,
// so the whole up-and-down chain costs 3 host samples of latency. The last
// entry of each table is padding and not used.
const double kStage1Coeffs[66] = {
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
};

const double kStage2Coeffs[50] = {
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
};

const double kStage3Coeffs[34] = {
    0.12021130720450901, 0.3091391476918517, 0.4145035730733104, 0.28372461819814193,
    0.0007362470971454584, -0.16822479950481908, -0.08900370204121477, 0.07645791437861658,
    0.09813100972680384, -0.019308148989289703, -0.08346343201052284, -0.013829002073942031,
    0.06247032206323579, 0.031169321038232743, -0.041482121756240754, -0.03806547334797181,
    0.023499562378007557, 0.03829997084520307, -0.008774769339586867, -0.03414380127755767,
    -0.0013964303665778058, 0.028576265202391923, 0.009118159071720202, -0.020620665436802545,
    -0.011455885187409387, 0.015935553416796935, 0.015596585054848854, -0.006148909721316427,
    -0.00945822801948216, 0.009441495139181907, 0.018375755978874187, 0.0066814389793573925,
    -0.016692877465495824, 0.0,
};
} // namespace OversamplerCoeffs

//==============================================================================
PolyphaseStage2x::PolyphaseStage2x (const double* taps, int numTapsToUse)
    : numTaps (taps != nullptr ? std::max (0, numTapsToUse) : 0)
{
    coefficients.assign (taps, taps + numTaps);
    updateDerivedTaps();
}

void PolyphaseStage2x::updateDerivedTaps()
{
    numTaps = std::clamp (numTaps, 0, (int) coefficients.size());
    numEven = (numTaps + 1) / 2;
    numOdd = numTaps / 2;
    historyLength = std::max (0, numEven - 1);

    // Zero-stuffing halves the gain; doubling a tap is exact, so folding the
    // factor 2 into the taps gives the same results as scaling the sums.
    upEvenTaps.resize ((size_t) numEven);
    upOddTaps.resize ((size_t) numOdd);
    for (int j = 0; j < numEven; ++j)
        upEvenTaps[(size_t) j] = 2.0 * coefficients[(size_t) (2 * j)];
    for (int j = 0; j < numOdd; ++j)
        upOddTaps[(size_t) j] = 2.0 * coefficients[(size_t) (2 * j + 1)];
}

void PolyphaseStage2x::prepare (int numChannels, int)
{
    updateDerivedTaps();

    const auto channelCount = (size_t) std::max (0, numChannels);
    const auto lineLength = (size_t) (historyLength + chunkSize);

    upHistory.assign (channelCount, std::vector<double> (lineLength, 0.0));
    downHistory.assign (channelCount, std::vector<double> (2 * lineLength, 0.0));
}

void PolyphaseStage2x::reset() noexcept
{
    for (auto& line : upHistory)
        std::fill (line.begin(), line.end(), 0.0);
    for (auto& line : downHistory)
        std::fill (line.begin(), line.end(), 0.0);
}

void PolyphaseStage2x::upsample (const double* const* in, int numSamples, double* const* out, int numChannels) noexcept
{
    numChannels = std::min (numChannels, (int) upHistory.size());
    if (numSamples < 1 || numChannels < 1 || in == nullptr || out == nullptr)
        return;

    const int h = historyLength;
    const double* const evenTaps = upEvenTaps.data();
    const double* const oddTaps = upOddTaps.data();

    for (int c = 0; c < numChannels; ++c)
    {
        const double* src = in[c];
        double* dst = out[c];
        double* const line = upHistory[(size_t) c].data();

        for (int start = 0; start < numSamples; start += chunkSize)
        {
            const int count = std::min (chunkSize, numSamples - start);
            std::memcpy (line + h, src + start, sizeof (double) * (size_t) count);

            // Several outputs side by side, each summed over its taps in
            // ascending order exactly like a one-at-a-time loop.
            for (int n0 = 0; n0 < count; n0 += lanes)
            {
                double even[lanes] = {};
                double odd[lanes] = {};
                const double* x = line + h + n0; // x[v] is input n0 + v

                // Both branches read history entry j: one pass serves both.
                for (int j = 0; j < numOdd; ++j)
                {
                    const double evenTap = evenTaps[j];
                    const double oddTap = oddTaps[j];
                    const double* s = x - j;
                    for (int v = 0; v < lanes; ++v)
                    {
                        even[v] += evenTap * s[v];
                        odd[v] += oddTap * s[v];
                    }
                }

                for (int j = numOdd; j < numEven; ++j)
                {
                    const double tap = evenTaps[j];
                    const double* s = x - j;
                    for (int v = 0; v < lanes; ++v)
                        even[v] += tap * s[v];
                }

                const int valid = std::min (lanes, count - n0);
                double* o = dst + 2 * (start + n0);
                for (int v = 0; v < valid; ++v)
                {
                    o[2 * v] = even[v];
                    o[2 * v + 1] = odd[v];
                }
            }

            if (h > 0)
                std::memmove (line, line + count, sizeof (double) * (size_t) h);
        }
    }
}

void PolyphaseStage2x::downsample (const double* const* in, int numSamples, double* const* out, int numChannels) noexcept
{
    numChannels = std::min (numChannels, (int) downHistory.size());
    if (numSamples < 2 || numChannels < 1 || in == nullptr || out == nullptr)
        return;

    const int numOut = numSamples / 2; // an odd last sample is ignored
    const int h = historyLength;
    const int lineLength = h + chunkSize;
    const double* const taps = coefficients.data();
    const bool extraEvenTap = numEven > numOdd;

    for (int c = 0; c < numChannels; ++c)
    {
        const double* src = in[c];
        double* dst = out[c];
        double* const oddLine = downHistory[(size_t) c].data(); // in[2m + 1]
        double* const evenLine = oddLine + lineLength;          // in[2m]

        for (int start = 0; start < numOut; start += chunkSize)
        {
            const int count = std::min (chunkSize, numOut - start);
            const double* pairs = src + 2 * start;
            for (int t = 0; t < count; ++t)
            {
                evenLine[h + t] = pairs[2 * t];
                oddLine[h + t] = pairs[2 * t + 1];
            }

            // out[m] = sum over k of h[k] in[2m + 1 - k], k ascending: even k
            // reads the odd positions, odd k the even ones.
            for (int m0 = 0; m0 < count; m0 += lanes)
            {
                double acc[lanes] = {};
                const double* o = oddLine + h + m0;
                const double* e = evenLine + h + m0;

                for (int i = 0; i < numOdd; ++i)
                {
                    const double tapA = taps[2 * i];
                    const double tapB = taps[2 * i + 1];
                    const double* so = o - i;
                    const double* se = e - i;
                    for (int v = 0; v < lanes; ++v)
                    {
                        acc[v] += tapA * so[v];
                        acc[v] += tapB * se[v];
                    }
                }

                if (extraEvenTap)
                {
                    const double tap = taps[numTaps - 1];
                    const double* so = o - numOdd;
                    for (int v = 0; v < lanes; ++v)
                        acc[v] += tap * so[v];
                }

                const int valid = std::min (lanes, count - m0);
                for (int v = 0; v < valid; ++v)
                    dst[start + m0 + v] = acc[v];
            }

            if (h > 0)
            {
                std::memmove (oddLine, oddLine + count, sizeof (double) * (size_t) h);
                std::memmove (evenLine, evenLine + count, sizeof (double) * (size_t) h);
            }
        }
    }
}

//==============================================================================
void OversamplingBuffer::setSize (int numChannels, int numSamples)
{
    numChannels = std::max (0, numChannels);
    numSamples = std::max (0, numSamples);

    if (numChannels != getNumChannels() || numSamples != length)
    {
        storage.assign ((size_t) numChannels * (size_t) numSamples, 0.0);
        pointers.resize ((size_t) numChannels);
        length = numSamples;
    }

    for (int c = 0; c < numChannels; ++c)
        pointers[(size_t) c] = storage.data() + (size_t) c * (size_t) length;
}

void OversamplingBuffer::clear() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0);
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

    buffer2x.setSize (numChannels, 2 * maxBlock);
    buffer4x.setSize (numChannels, 4 * maxBlock);
    buffer8x.setSize (numChannels, 8 * maxBlock);
    buffer2x.clear();
    buffer4x.clear();
    buffer8x.clear();

    latencySamples = 3;
}

void Oversampler8x::reset() noexcept
{
    stage1.reset();
    stage2.reset();
    stage3.reset();
    buffer2x.clear();
    buffer4x.clear();
    buffer8x.clear();
}

void Oversampler8x::upsample (const double* const* in, int numHostChannels, int n) noexcept
{
    const int channels = std::min (numHostChannels, buffer8x.getNumChannels());
    n = std::min (n, maxBlock);
    if (channels < 1 || n < 1 || in == nullptr)
        return;

    stage1.upsample (in, n, buffer2x.getArrayOfWritePointers(), channels);
    stage2.upsample (buffer2x.getArrayOfReadPointers(), 2 * n, buffer4x.getArrayOfWritePointers(), channels);
    stage3.upsample (buffer4x.getArrayOfReadPointers(), 4 * n, buffer8x.getArrayOfWritePointers(), channels);
}

void Oversampler8x::downsample (double* const* out, int numHostChannels, int n) noexcept
{
    const int channels = std::min (numHostChannels, buffer8x.getNumChannels());
    n = std::min (n, maxBlock);
    if (channels < 1 || n < 1 || out == nullptr)
        return;

    stage3.downsample (buffer8x.getArrayOfReadPointers(), 8 * n, buffer4x.getArrayOfWritePointers(), channels);
    stage2.downsample (buffer4x.getArrayOfReadPointers(), 4 * n, buffer2x.getArrayOfWritePointers(), channels);
    stage1.downsample (buffer2x.getArrayOfReadPointers(), 2 * n, out, channels);
}
