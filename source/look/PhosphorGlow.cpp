#include "PhosphorGlow.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>

namespace PhosphorGlow
{
namespace
{
constexpr float wideHaloOpacity = 0.65f;
constexpr float tightHaloOpacity = 0.8f;

// Box sums n stay below 255 * d. (n + 0.5) / d lies at least 0.5 / d away
// from an integer, far more than the float error of ((float) n + 0.5f) * (1 / d)
// (under 3.1e-5 for such n), so truncating that is exactly floor (n / d)
// while d <= 4096. Wider boxes (absurd sigmas) divide as integers.
constexpr int maxFloatDivisor = 4096;

// Widest strip of lanes one vertical run handles: 16 ARGB pixels, one cache line.
constexpr int stripLanes = 64;

// One running-sum box pass over `length` positions of independent byte
// lanes. `src` holds the unblurred values position after position, `lanes`
// bytes each; results go to dst[p * dstStep + lane]. Pixels outside count
// as zero, and the divisor is always 2 * radius + 1.
template <int FixedLanes>
void boxRun (const juce::uint8* src, juce::uint8* dst, ptrdiff_t dstStep, int length, int radius,
             int runtimeLanes) noexcept
{
    constexpr std::size_t capacity = FixedLanes > 0 ? FixedLanes : stripLanes;
    const int lanes = FixedLanes > 0 ? FixedLanes : std::min (runtimeLanes, stripLanes);
    const int divisor = 2 * radius + 1;
    const float reciprocal = 1.0f / (float) divisor;
    const bool viaFloat = divisor <= maxFloatDivisor;

    std::int32_t sum[capacity] = {};
    const int primed = std::min (radius, length - 1);

    for (int i = 0; i <= primed; ++i)
        for (int l = 0; l < lanes; ++l)
            sum[l] += src[i * lanes + l];

    for (int p = 0; p < length; ++p)
    {
        auto* out = dst + (ptrdiff_t) p * dstStep;

        if (viaFloat)
        {
            for (int l = 0; l < lanes; ++l)
                out[l] = (juce::uint8) (int) (((float) sum[l] + 0.5f) * reciprocal);
        }
        else
        {
            for (int l = 0; l < lanes; ++l)
                out[l] = (juce::uint8) (sum[l] / divisor);
        }

        if (const int in = p + radius + 1; in < length)
            for (int l = 0; l < lanes; ++l)
                sum[l] += src[in * lanes + l];

        if (const int gone = p - radius; gone >= 0)
            for (int l = 0; l < lanes; ++l)
                sum[l] -= src[gone * lanes + l];
    }
}

// Copies `count` pixels of `size` bytes between two strided layouts.
template <int Size>
void copyPixelsOf (juce::uint8* dst, int dstStep, const juce::uint8* src, int srcStep, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        std::memcpy (dst + (ptrdiff_t) i * dstStep, src + (ptrdiff_t) i * srcStep, Size);
}

void copyPixels (juce::uint8* dst, int dstStep, const juce::uint8* src, int srcStep, int count, int size) noexcept
{
    switch (size)
    {
        case 4: copyPixelsOf<4> (dst, dstStep, src, srcStep, count); break;
        case 3: copyPixelsOf<3> (dst, dstStep, src, srcStep, count); break;
        default: copyPixelsOf<1> (dst, dstStep, src, srcStep, count); break;
    }
}

bool supportedPixelStride (int stride) noexcept
{
    return stride == 1 || stride == 3 || stride == 4;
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

void layHalos (juce::Graphics& g, const juce::Image& wide, const juce::Image& tight,
               juce::Rectangle<int> region, float scale)
{
    const auto drawHalo = [&] (const juce::Image& halo, float opacity) {
        if (! halo.isValid() || halo.getWidth() <= 0 || halo.getHeight() <= 0)
            return;

        g.setOpacity (opacity);
        g.drawImageTransformed (halo, haloPlacement (halo, region, scale), false);
    };

    drawHalo (wide, wideHaloOpacity);
    drawHalo (tight, tightHaloOpacity);
}

void composite (juce::Graphics& g, const juce::Image& wide, const juce::Image& tight,
                juce::Rectangle<int> region, float scale, const Content& content)
{
    layHalos (g, wide, tight, region, scale);

    g.setOpacity (1.0f);
    content (g);
}

//==============================================================================
std::atomic<CompositeMode> compositeMode { CompositeMode::copyWhenSteady };

// Largest device image a composite may take (64 MB).
constexpr std::int64_t maxCompositePixels = 16 * 1024 * 1024;

// Tolerances for reusing a composite: the scale must match to float noise,
// and the translation must move by whole pixels to within a thousandth.
constexpr double scaleTolerance = 1.0e-6;
constexpr double phaseTolerance = 1.0e-3;

// The software renderer keeps its transform and resampling quality to
// itself; a pointer to its protected state stack reads them.
struct SoftwareRendererAccess : juce::LowLevelGraphicsSoftwareRenderer
{
    static const juce::RenderingHelpers::SoftwareRendererSavedState* stateOf (juce::Graphics& g)
    {
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());

        if (renderer == nullptr)
            return nullptr;

        auto stackMember = &SoftwareRendererAccess::stack;
        return &*(renderer->*stackMember);
    }
};

bool isPlainScaleAndTranslation (const juce::AffineTransform& t) noexcept
{
    return t.mat01 == 0.0f && t.mat10 == 0.0f && t.mat00 > 0.0f && t.mat11 > 0.0f
           && std::isfinite (t.mat00) && std::isfinite (t.mat11)
           && std::isfinite (t.mat02) && std::isfinite (t.mat12);
}

bool sameScale (float a, float b) noexcept
{
    return std::abs ((double) a - (double) b) <= scaleTolerance * std::abs ((double) a);
}

// Where the cached composite goes under this device transform, if it can
// go there by whole pixels.
bool findCompositePlacement (const Cache& cache, const juce::AffineTransform& device, int quality,
                             juce::Point<int>& origin) noexcept
{
    const auto& made = cache.composite.transform;

    if (cache.composite.image.isNull() || quality != cache.composite.quality
        || ! sameScale (made.mat00, device.mat00) || ! sameScale (made.mat11, device.mat11))
        return false;

    const double dx = (double) device.mat02 - (double) made.mat02;
    const double dy = (double) device.mat12 - (double) made.mat12;
    const double rx = std::round (dx);
    const double ry = std::round (dy);

    if (std::abs (dx - rx) > phaseTolerance || std::abs (dy - ry) > phaseTolerance)
        return false;

    origin = cache.composite.origin + juce::Point<int> ((int) rx, (int) ry);
    return true;
}

// Lays both halos onto transparency exactly as they would land on the
// target: the same renderer, the same transform up to whole pixels.
bool makeComposite (Cache& cache, const juce::AffineTransform& device, int quality)
{
    const auto area = cache.region.toFloat().transformedBy (device).getSmallestIntegerContainer().expanded (1);

    if (area.isEmpty() || (std::int64_t) area.getWidth() * (std::int64_t) area.getHeight() > maxCompositePixels)
        return false;

    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics cg (image);
        cg.setImageResamplingQuality ((juce::Graphics::ResamplingQuality) quality);
        cg.addTransform (device.translated ((float) -area.getX(), (float) -area.getY()));
        layHalos (cg, cache.wideHalo, cache.tightHalo, cache.region, cache.scale);
    }

    cache.composite = { image, device, area.getPosition(), quality };
    return true;
}

// The software target's transform and resampling quality, when a composite
// can be laid on it by whole pixels.
bool compositeTarget (juce::Graphics& g, juce::AffineTransform& device, int& quality)
{
    const auto* state = SoftwareRendererAccess::stateOf (g);

    if (state == nullptr)
        return false;

    device = state->transform.getTransform();
    quality = (int) state->interpolationQuality;
    return isPlainScaleAndTranslation (device);
}

// Lays the halos again into the composite where a partial update changed
// them, as makeComposite lays them everywhere; false when the composite
// does not fit this target.
bool updateComposite (juce::Graphics& g, Cache& cache)
{
    juce::AffineTransform device;
    int quality = 0;

    if (getCompositeMode() == CompositeMode::resampleEveryPaint || ! compositeTarget (g, device, quality))
        return false;

    // Halos that keep changing in parts are worth one whole composite.
    juce::Point<int> origin;
    if (cache.composite.image.isNull() || ! findCompositePlacement (cache, device, quality, origin))
        return makeComposite (cache, device, quality);

    if (cache.updatedArea.isEmpty())
        return true;

    // Halo pixels to region units to composite pixels, with a pixel more
    // for the interpolation.
    const auto placement = haloPlacement (cache.tightHalo, cache.region, cache.scale);
    const auto area = cache.updatedArea.toFloat()
                          .transformedBy (placement)
                          .transformedBy (cache.composite.transform)
                          .getSmallestIntegerContainer()
                          .expanded (2)
                          .translated (-cache.composite.origin.x, -cache.composite.origin.y)
                          .getIntersection (cache.composite.image.getBounds());

    if (area.isEmpty())
        return true;

    cache.composite.image.clear (area);
    juce::Graphics cg (cache.composite.image);
    cg.reduceClipRegion (area);
    cg.setImageResamplingQuality ((juce::Graphics::ResamplingQuality) cache.composite.quality);
    cg.addTransform (cache.composite.transform.translated ((float) -cache.composite.origin.x, (float) -cache.composite.origin.y));
    layHalos (cg, cache.wideHalo, cache.tightHalo, cache.region, cache.scale);
    return true;
}

// Draws the cached halos as one device-pixel copy; false when the target
// needs the resampled path.
bool copyComposite (juce::Graphics& g, Cache& cache)
{
    juce::AffineTransform device;
    int quality = 0;

    if (! compositeTarget (g, device, quality))
        return false;

    juce::Point<int> origin;

    if (! findCompositePlacement (cache, device, quality, origin))
    {
        if (! makeComposite (cache, device, quality))
            return false;

        origin = cache.composite.origin;
    }

    // Undoes the target's transform, leaving a whole-pixel translation the
    // renderer copies; low quality makes it round rather than resample.
    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (1.0f);
    g.drawImageTransformed (cache.composite.image,
                            juce::AffineTransform::translation ((float) origin.x, (float) origin.y)
                                .followedBy (device.inverted()),
                            false);
    return true;
}
} // namespace

void setCompositeMode (CompositeMode mode) noexcept
{
    compositeMode.store (mode);
}

CompositeMode getCompositeMode() noexcept
{
    return compositeMode.load();
}

Sigmas getSigmas (int level) noexcept
{
    switch (level)
    {
        case 2: return { 8.0f, 3.0f };
        case 3: return { 12.0f, 4.5f };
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
    drawGlowedCached (g, cache, key, bounds, level, content, {});
}

namespace
{
void copyArea (juce::Image& destination, juce::Point<int> to, const juce::Image& source, juce::Rectangle<int> from)
{
    const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (destination, juce::Image::BitmapData::writeOnly);
    const auto bytes = (size_t) from.getWidth() * (size_t) src.pixelStride;

    for (int y = 0; y < from.getHeight(); ++y)
        std::memcpy (dst.getPixelPointer (to.x, to.y + y), src.getPixelPointer (from.getX(), from.getY() + y), bytes);
}

// Makes the halos again only around a changed area: the content is drawn in
// a window reaching one blur further than the pixels it replaces, so those
// come out as a whole render would make them. A region that moved on the
// same pixel grid first takes the halos over where the two overlap: away
// from the change they are the same pixels at the same places. False when a
// whole render is about as cheap.
bool updateHalosAround (Cache& cache, juce::Rectangle<int> region, juce::Rectangle<float> changed, Sigmas sigmas,
                        const Content& content)
{
    const auto s = cache.scale;
    const auto imageBounds = cache.region == region ? cache.tightHalo.getBounds()
                                                    : juce::Rectangle<int> (region.getWidth(), region.getHeight());

    if (cache.wideHalo.getBounds() != cache.tightHalo.getBounds() || cache.tightHalo.getFormat() != juce::Image::ARGB)
        return false;

    const auto reach = std::max (getBlurReach (sigmas.wide * s), getBlurReach (sigmas.tight * s));
    const auto changedPixels = (changed.translated ((float) -region.getX(), (float) -region.getY()) * s)
                                   .getSmallestIntegerContainer()
                                   .expanded (1);
    const auto inner = changedPixels.expanded (reach).getIntersection (imageBounds);
    const auto outer = inner.expanded (reach).getIntersection (imageBounds);

    // A window of most of the image costs about a whole render.
    if ((std::int64_t) outer.getWidth() * outer.getHeight() * 4 > (std::int64_t) imageBounds.getWidth() * imageBounds.getHeight() * 3)
        return false;

    if (cache.region != region)
    {
        // Only full-resolution halos get here: one halo pixel per target unit.
        const auto kept = cache.region.getIntersection (region);
        const auto moveOver = [&] (juce::Image& halo) {
            juce::Image moved (juce::Image::ARGB, imageBounds.getWidth(), imageBounds.getHeight(), true);
            if (! kept.isEmpty())
                copyArea (moved, kept.getPosition() - region.getPosition(), halo, kept - cache.region.getPosition());
            halo = moved;
        };
        moveOver (cache.wideHalo);
        moveOver (cache.tightHalo);
        cache.region = region;
    }

    if (inner.isEmpty())
    {
        cache.updatedArea = {};
        return true;
    }

    juce::Image tight (juce::Image::ARGB, outer.getWidth(), outer.getHeight(), true);
    {
        juce::Graphics ig (tight);
        ig.addTransform (juce::AffineTransform::translation ((float) -region.getX(), (float) -region.getY())
                             .scaled (s)
                             .translated ((float) -outer.getX(), (float) -outer.getY()));
        content (ig);
    }

    auto wide = tight.createCopy();
    applyGaussianApprox (wide, sigmas.wide * s);
    applyGaussianApprox (tight, sigmas.tight * s);

    const auto within = inner - outer.getPosition();
    copyArea (cache.wideHalo, inner.getPosition(), wide, within);
    copyArea (cache.tightHalo, inner.getPosition(), tight, within);
    cache.updatedArea = inner;
    return true;
}

// Swaps the cached halos for earlier ones of this key and region, keeping
// the outgoing ones in their place; false, with the outgoing ones kept,
// when there are none.
bool takeEarlier (Cache& cache, std::uint64_t key, juce::Rectangle<int> region)
{
    auto& list = cache.earlier;
    const auto found = std::find_if (list.begin(), list.end(), [&] (const Cache::Earlier& e) { return e.key == key && e.region == region; });

    std::optional<Cache::Earlier> taken;
    if (found != list.end())
    {
        taken = std::move (*found);
        list.erase (found);
    }

    if (cache.tightHalo.isValid() && cache.wideHalo.isValid())
        list.insert (list.begin(), Cache::Earlier { cache.key, cache.region, cache.scale, cache.wideHalo, cache.tightHalo,
                                                    cache.composite });
    if ((int) list.size() > cache.keepEarlier)
        list.resize ((size_t) cache.keepEarlier);

    if (! taken.has_value())
        return false;

    cache.wideHalo = std::move (taken->wideHalo);
    cache.tightHalo = std::move (taken->tightHalo);
    cache.scale = taken->scale;
    cache.region = region;
    cache.key = key;
    cache.composite = std::move (taken->composite);
    return true;
}
} // namespace

int getBlurReach (float sigma) noexcept
{
    if (! (sigma >= 0.5f) || ! std::isfinite (sigma))
        return 0;

    int reach = 0;
    for (const int size : getBoxSizes (sigma))
        reach += std::max (0, (size - 1) / 2);
    return reach;
}

void drawGlowedCached (juce::Graphics& g, Cache& cache, std::uint64_t key,
                       juce::Rectangle<float> bounds, int level, const Content& content,
                       juce::Rectangle<float> changed)
{
    const auto region = getGlowRegion (bounds, level);

    if (! canGlow (region))
    {
        content (g);
        return;
    }

    bool rendered = false;

    if (cache.key != key || cache.region != region || cache.tightHalo.isNull())
    {
        // Halos made whole before for this content are its halos again.
        // Those that were steady enough for a composite come back with it.
        if (cache.keepEarlier > 0 && changed.isEmpty() && takeEarlier (cache, key, region))
            rendered = cache.composite.image.isNull();
    }

    if (cache.key != key || cache.region != region || cache.tightHalo.isNull())
    {
        // Halos that only moved on their pixel grid keep their pixels, but
        // a composite made for the old place no longer covers the new one.
        const auto moved = cache.region != region;
        const auto partly = ! changed.isEmpty() && cache.tightHalo.isValid() && cache.wideHalo.isValid()
                            && (! moved || (cache.scale == 1.0f && sameHaloGrid (cache.region, region)))
                            && updateHalosAround (cache, region, changed, getSigmas (level), content);

        if (! partly)
        {
            auto halos = renderHaloPair (region, getSigmas (level), content);
            cache.wideHalo = std::move (halos.wideHalo);
            cache.tightHalo = std::move (halos.tightHalo);
            cache.scale = halos.scale;
            cache.region = region;
        }

        cache.key = key;
        rendered = true;

        // After a partial update the composite stays, made again only where
        // the halos changed: a moving meter then costs a small area per paint.
        if (! partly || moved || ! updateComposite (g, cache))
            cache.composite = {};
        else
            rendered = false;
    }

    // Fresh halos are usually about to change again (a moving meter): they
    // are only worth a composite once they are reused, unless asked for.
    const auto mode = getCompositeMode();
    bool copy = mode == CompositeMode::copyAlways || (mode == CompositeMode::copyWhenSteady && ! rendered);

    // A composite covers the whole region: not worth making for a paint
    // that only shows a small part of it.
    if (copy && mode == CompositeMode::copyWhenSteady && cache.composite.image.isNull())
    {
        const auto shown = g.getClipBounds().getIntersection (region);
        copy = (std::int64_t) shown.getWidth() * shown.getHeight() * 2 >= (std::int64_t) region.getWidth() * region.getHeight();
    }

    if (copy && copyComposite (g, cache))
    {
        g.setOpacity (1.0f);
        content (g);
        return;
    }

    composite (g, cache.wideHalo, cache.tightHalo, cache.region, cache.scale, content);
}

float getHaloScale (juce::Rectangle<int> region) noexcept
{
    const auto area = (std::int64_t) region.getWidth() * (std::int64_t) region.getHeight();
    return area >= halfResolutionArea ? 0.5f : 1.0f;
}

namespace
{
int haloSide (int regionSide, float scale) noexcept
{
    return std::max (1, (int) std::ceil ((float) regionSide * scale));
}
} // namespace

bool sameHaloGrid (juce::Rectangle<int> a, juce::Rectangle<int> b) noexcept
{
    const auto s = getHaloScale (a);
    if (s != getHaloScale (b))
        return false;

    // Full resolution: one halo pixel per target unit, wherever the region lies.
    if (s == 1.0f)
        return true;

    if (a.getPosition() != b.getPosition())
        return false;

    // The halos are stretched by region side / halo side along each axis.
    const auto sameStretch = [s] (int sideA, int sideB) { return (std::int64_t) sideA * haloSide (sideB, s) == (std::int64_t) sideB * haloSide (sideA, s); };
    return sameStretch (a.getWidth(), b.getWidth()) && sameStretch (a.getHeight(), b.getHeight());
}

HaloPair renderHaloPair (juce::Rectangle<int> region, Sigmas sigmas, const Content& content)
{
    const float s = getHaloScale (region);
    const int w = haloSide (region.getWidth(), s);
    const int h = haloSide (region.getHeight(), s);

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
    if (radius < 1 || data.width < 1 || data.height < 1 || ! supportedPixelStride (data.pixelStride))
        return;

    // Rows are blurred in bands: a band's pixels are gathered column by
    // column into lanes, run through the same strip filter as the vertical
    // pass, and scattered back.
    const int ps = data.pixelStride;
    const int rowsPerBand = stripLanes / ps;
    const auto bandBytes = (size_t) data.width * (size_t) stripLanes;

    if (scratch.size() < 2 * bandBytes)
        scratch.resize (2 * bandBytes);

    auto* gathered = scratch.data();
    auto* filtered = scratch.data() + bandBytes;

    for (int y = 0; y < data.height; y += rowsPerBand)
    {
        const int rows = std::min (rowsPerBand, data.height - y);
        const int lanes = rows * ps;

        for (int r = 0; r < rows; ++r)
            copyPixels (gathered + r * ps, lanes, data.getLinePointer (y + r), ps, data.width, ps);

        if (lanes == stripLanes)
            boxRun<stripLanes> (gathered, filtered, stripLanes, data.width, radius, lanes);
        else
            boxRun<0> (gathered, filtered, lanes, data.width, radius, lanes);

        for (int r = 0; r < rows; ++r)
            copyPixels (data.getLinePointer (y + r), ps, filtered + r * ps, lanes, data.width, ps);
    }
}

void boxBlurVertical (juce::Image::BitmapData& data, int radius, std::vector<juce::uint8>& scratch)
{
    if (radius < 1 || data.width < 1 || data.height < 1 || ! supportedPixelStride (data.pixelStride))
        return;

    // Columns are blurred in strips a cache line wide, all lanes of a strip
    // moving down the rows together.
    const int pixelsPerStrip = stripLanes / data.pixelStride;
    const auto needed = (size_t) data.height * (size_t) stripLanes;

    if (scratch.size() < needed)
        scratch.resize (needed);

    for (int x = 0; x < data.width; x += pixelsPerStrip)
    {
        const int lanes = std::min (pixelsPerStrip, data.width - x) * data.pixelStride;
        auto* top = data.getPixelPointer (x, 0);

        for (int y = 0; y < data.height; ++y)
            std::memcpy (scratch.data() + (size_t) y * (size_t) lanes, top + (ptrdiff_t) y * data.lineStride, (size_t) lanes);

        if (lanes == stripLanes)
            boxRun<stripLanes> (scratch.data(), top, data.lineStride, data.height, radius, lanes);
        else
            boxRun<0> (scratch.data(), top, data.lineStride, data.height, radius, lanes);
    }
}
} // namespace PhosphorGlow
