#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

/** CRT phosphor halos: the crisp shape over a wide faint and a narrow strong
    blurred copy of itself, optionally cached per element. */
namespace PhosphorGlow
{
/** Gaussian standard deviations of the two halos, in target pixels. */
struct Sigmas
{
    float wide = 4.5f;
    float tight = 1.5f;
};

/** Both halos of an element laid at their opacities onto transparency, in
    the device pixels of the target they were made for; copied, not
    resampled, while the target's transform differs from `transform` only by
    whole device pixels. */
struct Composite
{
    juce::Image image;
    juce::AffineTransform transform;
    juce::Point<int> origin; // device position under transform
    int quality = -1;        // the target's resampling quality then
};

/** Halos of one glowing element, kept between paints by its owner. */
struct Cache
{
    juce::Image wideHalo;
    juce::Image tightHalo;
    juce::Rectangle<int> updatedArea; // of the halos, by the last partial update

    float scale = 1.0f;
    juce::Rectangle<int> region;
    std::uint64_t key = ~std::uint64_t { 0 };

    Composite composite;

    /** How many earlier halo pairs to keep for content that comes back, such
        as a readout's recurring values; kept only by draws that remake the
        halos whole. 0 keeps none. */
    int keepEarlier = 0;

    struct Earlier
    {
        std::uint64_t key;
        juce::Rectangle<int> region;
        float scale;
        juce::Image wideHalo, tightHalo;

        // Its composite, if it had one: content that comes back is copied
        // at once instead of resampled.
        Composite composite;
    };
    std::vector<Earlier> earlier; // most recently shown first
};

struct HaloPair
{
    juce::Image wideHalo;
    juce::Image tightHalo;
    float scale = 1.0f;
};

/** How drawGlowedCached lays cached halos onto the target. */
enum class CompositeMode
{
    /** Both halos resampled through the target's transform every paint:
        the reference picture. */
    resampleEveryPaint,

    /** The default: once an element's halos are drawn again unchanged on a
        software target whose transform is a plain scale and translation,
        they become one device-resolution image, then copied each paint. */
    copyWhenSteady,

    /** As copyWhenSteady, but already on the paint that renders the halos:
        lets a single paint show the copied picture. */
    copyAlways
};

/** Process-wide; for tests and benchmarks comparing the two pictures. */
void setCompositeMode (CompositeMode) noexcept;
CompositeMode getCompositeMode() noexcept;

/** Draws the crisp shape in target coordinates, setting its own colour/font. */
using Content = std::function<void (juce::Graphics&)>;

/** Regions with at least this many pixels are rendered at half resolution. */
constexpr int halfResolutionArea = 20001;

/** The resolution the halos of a region are made at: 0.5 from
    halfResolutionArea pixels on, else 1. */
float getHaloScale (juce::Rectangle<int> region) noexcept;

/** Whether the halos of two regions land on the same pixel grid, so that
    content both share gives the same halo pixels at the same places in
    either: any two full-resolution regions, half-resolution ones with the
    same origin and stretch. */
bool sameHaloGrid (juce::Rectangle<int> a, juce::Rectangle<int> b) noexcept;

/** Largest region side that still glows. */
constexpr int maxRegionSide = 4096;

/** Level 2 and 3 are wider; any other level is level 1. */
Sigmas getSigmas (int level) noexcept;

/** Space the halos need around the shape: ceil (2.5 * wide). */
int getMargin (int level) noexcept;

/** The target area the halos of a shape with these bounds cover. */
juce::Rectangle<int> getGlowRegion (juce::Rectangle<float> bounds, int level) noexcept;

/** Whether a region is drawn with halos at all (each side 1..4096). */
bool canGlow (juce::Rectangle<int> region) noexcept;

/** Halos rendered afresh, then the crisp content on top. */
void drawGlowed (juce::Graphics& g, juce::Rectangle<float> bounds, int level, const Content& content);

/** As drawGlowed, reusing the cached halos while key and region stay the
    same, and laying them as getCompositeMode() says. */
void drawGlowedCached (juce::Graphics& g, Cache& cache, std::uint64_t key,
                       juce::Rectangle<float> bounds, int level, const Content& content);

/** As drawGlowedCached, for content that differs from what the cached
    halos were made of only inside `changed` (target units): when the key
    has changed, only the halos within their blur's reach of that area are
    made again, also when the region moved on the same pixel grid
    (sameHaloGrid). The result equals a full re-render, since the blur
    reaches no further. An empty `changed` area re-renders everything. */
void drawGlowedCached (juce::Graphics& g, Cache& cache, std::uint64_t key,
                       juce::Rectangle<float> bounds, int level, const Content& content,
                       juce::Rectangle<float> changed);

/** How far, in halo pixels, the blur of a sigma reaches along each axis. */
int getBlurReach (float sigma) noexcept;

/** Renders the content into an off-screen image covering the region and
    blurs two copies of it. */
HaloPair renderHaloPair (juce::Rectangle<int> region, Sigmas sigmas, const Content& content);

/** Box sizes of the three-box approximation of a Gaussian of this sigma. */
std::array<int, 3> getBoxSizes (float sigma) noexcept;

/** Three box blurs approximating a Gaussian, in place. Sigma below 0.5
    leaves the image untouched. */
void applyGaussianApprox (juce::Image& image, float sigma);

/** One box pass along rows or columns. Pixels outside count as transparent;
    the scratch buffer is grown as needed and may be reused across passes. */
void boxBlurHorizontal (juce::Image::BitmapData& data, int radius, std::vector<juce::uint8>& scratch);
void boxBlurVertical (juce::Image::BitmapData& data, int radius, std::vector<juce::uint8>& scratch);
} // namespace PhosphorGlow
