#include "PhosphorGlow.h"

#include <algorithm>
#include <cmath>

namespace PhosphorGlow
{
namespace
{
constexpr float wideHaloOpacity = 0.65f;
constexpr float tightHaloOpacity = 0.8f;

// floor (n / d) as a multiply and shift, exact while n * (m * d - 2^32) < 2^32;
// box sums stay below 255 * d, so that holds for every d up to 4096. Wider
// boxes (absurd sigmas) divide.
struct Divider
{
    explicit Divider (int d) noexcept
        : divisor ((std::uint32_t) d),
          multiplier (d <= 4096 ? (std::uint32_t) (((std::uint64_t { 1 } << 32) + (std::uint64_t) d - 1) / (std::uint64_t) d) : 0) {}

    juce::uint8 operator() (std::uint32_t n) const noexcept
    {
        if (multiplier == 0)
            return (juce::uint8) (n / divisor);

        return (juce::uint8) (((std::uint64_t) n * multiplier) >> 32);
    }

    std::uint32_t divisor, multiplier;
};

// One running-sum box pass along a line of `length` pixels of C bytes each,
// `step` bytes apart. The line is first copied to scratch so the sums read
// the unblurred values.
template <int C>
void boxLine (juce::uint8* line, int length, int step, int radius, juce::uint8* scratch, Divider divide) noexcept
{
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < C; ++c)
            scratch[i * C + c] = line[i * step + c];

    std::uint32_t sum[C] = {};
    const int last = std::min (radius, length - 1);

    for (int i = 0; i <= last; ++i)
        for (int c = 0; c < C; ++c)
            sum[c] += scratch[i * C + c];

    for (int p = 0; p < length; ++p)
    {
        for (int c = 0; c < C; ++c)
            line[p * step + c] = divide (sum[c]);

        if (const int in = p + radius + 1; in < length)
            for (int c = 0; c < C; ++c)
                sum[c] += scratch[in * C + c];

        if (const int out = p - radius; out >= 0)
            for (int c = 0; c < C; ++c)
                sum[c] -= scratch[out * C + c];
    }
}

void boxLines (juce::uint8* first, int numLines, int lineStep, int length, int pixelStep,
               int channels, int radius, std::vector<juce::uint8>& scratch)
{
    const auto needed = (size_t) length * (size_t) channels;
    if (scratch.size() < needed)
        scratch.resize (needed);

    const Divider divide (2 * radius + 1);

    for (int i = 0; i < numLines; ++i)
    {
        auto* line = first + (ptrdiff_t) i * lineStep;

        switch (channels)
        {
            case 4:  boxLine<4> (line, length, pixelStep, radius, scratch.data(), divide); break;
            case 3:  boxLine<3> (line, length, pixelStep, radius, scratch.data(), divide); break;
            case 1:  boxLine<1> (line, length, pixelStep, radius, scratch.data(), divide); break;
            default: jassertfalse; return;
        }
    }
}

juce::AffineTransform haloPlacement (const juce::Image& halo, juce::Rectangle<int> region, float scale)
{
    const auto position = juce::AffineTransform::translation ((float) region.getX(), (float) region.getY());

    if (scale == 1.0f)
        return position;

    return juce::AffineTransform::scale ((float) region.getWidth() / (float) halo.getWidth(),
                                         (float) region.getHeight() / (float) halo.getHeight())
        .followedBy (position);
}

void composite (juce::Graphics& g, const juce::Image& wide, const juce::Image& tight,
                juce::Rectangle<int> region, float scale, const Content& content)
{
    const auto drawHalo = [&] (const juce::Image& halo, float opacity)
    {
        if (! halo.isValid() || halo.getWidth() <= 0 || halo.getHeight() <= 0)
            return;

        g.setOpacity (opacity);
        g.drawImageTransformed (halo, haloPlacement (halo, region, scale), false);
    };

    drawHalo (wide, wideHaloOpacity);
    drawHalo (tight, tightHaloOpacity);

    g.setOpacity (1.0f);
    content (g);
}
} // namespace

Sigmas getSigmas (int level) noexcept
{
    switch (level)
    {
        case 2:  return { 8.0f, 3.0f };
        case 3:  return { 12.0f, 4.5f };
        default: return { 4.5f, 1.5f };
    }
}

int getMargin (int level) noexcept
{
    return (int) std::ceil (2.5f * getSigmas (level).wide);
}

juce::Rectangle<int> getGlowRegion (juce::Rectangle<float> bounds, int level) noexcept
{
    const int m = getMargin (level);
    const int x0 = (int) std::floor (bounds.getX());
    const int y0 = (int) std::floor (bounds.getY());
    const int x1 = (int) std::ceil (bounds.getRight());
    const int y1 = (int) std::ceil (bounds.getBottom());

    return { x0 - m, y0 - m,
             std::max (0, std::max (0, x1 - x0) + 2 * m),
             std::max (0, std::max (0, y1 - y0) + 2 * m) };
}

bool canGlow (juce::Rectangle<int> region) noexcept
{
    return region.getWidth() >= 1 && region.getWidth() <= maxRegionSide
        && region.getHeight() >= 1 && region.getHeight() <= maxRegionSide;
}

void drawGlowed (juce::Graphics& g, juce::Rectangle<float> bounds, int level, const Content& content)
{
    const auto region = getGlowRegion (bounds, level);

    if (! canGlow (region))
    {
        content (g);
        return;
    }

    const auto halos = renderHaloPair (region, getSigmas (level), content);
    composite (g, halos.wideHalo, halos.tightHalo, region, halos.scale, content);
}

void drawGlowedCached (juce::Graphics& g, Cache& cache, std::uint64_t key,
                       juce::Rectangle<float> bounds, int level, const Content& content)
{
    const auto region = getGlowRegion (bounds, level);

    if (! canGlow (region))
    {
        content (g);
        return;
    }

    if (cache.key != key || cache.region != region || cache.tightHalo.isNull())
    {
        auto halos = renderHaloPair (region, getSigmas (level), content);
        cache.wideHalo = std::move (halos.wideHalo);
        cache.tightHalo = std::move (halos.tightHalo);
        cache.scale = halos.scale;
        cache.region = region;
        cache.key = key;
    }

    composite (g, cache.wideHalo, cache.tightHalo, cache.region, cache.scale, content);
}

HaloPair renderHaloPair (juce::Rectangle<int> region, Sigmas sigmas, const Content& content)
{
    const auto area = (std::int64_t) region.getWidth() * (std::int64_t) region.getHeight();
    const float s = area >= halfResolutionArea ? 0.5f : 1.0f;

    const int w = std::max (1, (int) std::ceil ((float) region.getWidth() * s));
    const int h = std::max (1, (int) std::ceil ((float) region.getHeight() * s));

    juce::Image image (juce::Image::ARGB, w, h, true);

    {
        juce::Graphics ig (image);
        ig.addTransform (juce::AffineTransform::translation ((float) -region.getX(), (float) -region.getY())
                             .scaled (s));
        content (ig);
    }

    HaloPair pair;
    pair.scale = s;
    pair.wideHalo = image.createCopy();
    pair.tightHalo = image;

    applyGaussianApprox (pair.wideHalo, sigmas.wide * s);
    applyGaussianApprox (pair.tightHalo, sigmas.tight * s);
    return pair;
}

std::array<int, 3> getBoxSizes (float sigma) noexcept
{
    const double s = sigma;
    const int w = (int) std::floor (std::sqrt (12.0 * s * s / 3.0 + 1.0));
    const int wl = (w % 2 == 1) ? w : w - 1;
    const int wu = wl + 2;

    // The ideal count of small boxes. An exact half goes down, towards the
    // wider boxes: both choices miss the Gaussian's variance equally, and the
    // wider one keeps the halo from looking clipped.
    const double ideal = (12.0 * s * s - 3.0 * wl * wl - 12.0 * wl - 9.0) / (-4.0 * wl - 4.0);
    const int k = (int) std::ceil (ideal - 0.5);

    return { 0 < k ? wl : wu, 1 < k ? wl : wu, 2 < k ? wl : wu };
}

void applyGaussianApprox (juce::Image& image, float sigma)
{
    if (! (sigma >= 0.5f) || ! std::isfinite (sigma) || ! image.isValid())
        return;

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    std::vector<juce::uint8> scratch;

    for (const int size : getBoxSizes (sigma))
    {
        const int radius = (size - 1) / 2;

        if (size >= 3 && data.width > 1)
            boxBlurHorizontal (data, radius, scratch);

        if (radius >= 1 && data.height > 1)
            boxBlurVertical (data, radius, scratch);
    }
}

void boxBlurHorizontal (juce::Image::BitmapData& data, int radius, std::vector<juce::uint8>& scratch)
{
    if (radius < 1 || data.width < 1 || data.height < 1)
        return;

    boxLines (data.data, data.height, data.lineStride, data.width, data.pixelStride,
              data.pixelStride, radius, scratch);
}

void boxBlurVertical (juce::Image::BitmapData& data, int radius, std::vector<juce::uint8>& scratch)
{
    if (radius < 1 || data.width < 1 || data.height < 1)
        return;

    boxLines (data.data, data.width, data.pixelStride, data.height, data.lineStride,
              data.pixelStride, radius, scratch);
}
} // namespace PhosphorGlow
