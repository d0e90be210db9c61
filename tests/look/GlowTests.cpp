/*
 * Tests PhosphorGlow's halo pipeline step by step. It checks the region a glow covers at each
 * level, when halos drop to half resolution, and the box sizes and box-blur passes that
 * approximate a Gaussian. It also checks how drawGlowed lays two halos under crisp content, and
 * how Cache chooses between reusing halos, remaking them in part or taking earlier ones back.
 * References are computed here directly, by a brute-force windowed average or a manual half-scale
 * render blurred with applyGaussianApprox, and compared byte for byte. Content callbacks can count
 * calls: a glowed draw calls its content once for the crisp shape and once more when it renders
 * halos.
 */
#include "LookTestSupport.h"

#include "look/PhosphorGlow.h"
#include "look/VarnDraw.h"

#include <random>

using namespace PhosphorGlow;

namespace
{
// Builds a deterministic random ARGB image from a seed, so each test case sees the same data on
// every run.
juce::Image randomImage (int w, int h, unsigned seed)
{
    juce::Image image (juce::Image::ARGB, w, h, false);
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> byte (0, 255);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Alpha is drawn first so that the colour channels can be scaled by it.
            const auto a = (juce::uint8) byte (rng);
            // Premultiplied: colour channels never exceed alpha.
            const auto channel = [&] { return (juce::uint8) (byte (rng) * a / 255); };
            image.setPixelAt (x, y, juce::Colour::fromRGBA (channel(), channel(), channel(), a));
        }

    return image;
}

// Straightforward windowed average along one axis, transparent outside,
// truncating division: what one box pass must produce.
std::vector<juce::uint8> referenceBox (const juce::Image& image, int radius, bool horizontal)
{
    // Read-only bitmap access reads the stored bytes directly, which is what the box passes work
    // on.
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // Four bytes per pixel in row-major order, the same order that bytesOf produces.
    std::vector<juce::uint8> out ((size_t) (data.width * data.height * 4));

    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                int sum = 0;

                // A window of 2r + 1 samples along one axis. Samples that fall outside the image
                // add nothing.
                for (int d = -radius; d <= radius; ++d)
                {
                    const int sx = horizontal ? x + d : x;
                    const int sy = horizontal ? y : y + d;

                    if (sx >= 0 && sx < data.width && sy >= 0 && sy < data.height)
                        sum += data.getPixelPointer (sx, sy)[c];
                }

                // The sum is always divided by the full window, even at the edges. With radius 1
                // at x = 0, two samples are summed and divided by 3, so borders darken.
                out[(size_t) ((y * data.width + x) * 4 + c)] = (juce::uint8) (sum / (2 * radius + 1));
            }

    return out;
}

// Flattens the pixels row by row, independent of the bitmap's line stride, so that two images or a
// reference vector compare directly.
std::vector<juce::uint8> bytesOf (const juce::Image& image)
{
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    std::vector<juce::uint8> out;

    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            for (int c = 0; c < 4; ++c)
                out.push_back (data.getPixelPointer (x, y)[c]);

    return out;
}

// Content that fills an ellipse and, when given a counter, increments it on every call. The
// counter must outlive the returned content.
Content disc (juce::Rectangle<float> area, juce::Colour colour, int* calls = nullptr)
{
    return [area, colour, calls] (juce::Graphics& g) {
        if (calls != nullptr)
            ++*calls;

        g.setColour (colour);
        g.fillEllipse (area);
    };
}
} // namespace

TEST (PhosphorGlow, RegionAddsTheLevelsMargin)
{
    // Level 1 adds a 12-pixel margin on every side: a box at 100 of size 12 becomes 88 and 36.
    // Level 3 adds 30: 30 of size 274 becomes 0 and 334. In the fractional case, the left edge
    // 10.3 - 12 is floored to -2, and the right edge 15.5 + 12 is rounded up to 28, giving width
    // 30.
    const struct
    {
        int level;
        juce::Rectangle<float> bounds;
        juce::Rectangle<int> region;
    } cases[] = {
        { 1, { 100.0f, 100.0f, 12.0f, 12.0f }, { 88, 88, 36, 36 } },
        { 2, { 100.0f, 100.0f, 12.0f, 12.0f }, { 80, 80, 52, 52 } },
        { 3, { 30.0f, 30.0f, 274.0f, 274.0f }, { 0, 0, 334, 334 } },
        { 0, { 100.0f, 100.0f, 12.0f, 12.0f }, { 88, 88, 36, 36 } }, // unknown levels are level 1
        { 7, { 100.0f, 100.0f, 12.0f, 12.0f }, { 88, 88, 36, 36 } },
        // The smallest integer rectangle around fractional bounds.
        { 1, { 10.3f, 10.7f, 5.2f, 5.0f }, { -2, -2, 30, 30 } },
        { 1, { -4.5f, -0.5f, 1.0f, 1.0f }, { -17, -13, 26, 26 } },
        // Negative extents count as empty: only the margins remain.
        { 2, { 50.0f, 50.0f, -10.0f, -3.0f }, { 30, 30, 40, 40 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getGlowRegion (c.bounds, c.level), c.region) << "level " << c.level << " " << c.bounds.toString();

    // The margins behind the regions above.
    EXPECT_EQ (getMargin (1), 12);
    EXPECT_EQ (getMargin (2), 20);
    EXPECT_EQ (getMargin (3), 30);
}

TEST (PhosphorGlow, LargeRegionsRenderAtHalfResolution)
{
    // Regions of up to 20,000 pixels render at full size; beyond that the scale is 0.5 and sizes
    // round up. For example, 3 by 6667 is 20,001 pixels and becomes 2 by 3334, and a height of 25
    // becomes 13.
    const struct
    {
        juce::Rectangle<int> region;
        float scale;
        int w, h;
    } cases[] = {
        { { 0, 0, 36, 36 }, 1.0f, 36, 36 },
        { { 5, 7, 100, 200 }, 1.0f, 100, 200 }, // 20,000 pixels
        { { 0, 0, 3, 6667 }, 0.5f, 2, 3334 },   // 20,001 pixels
        { { -30, 10, 334, 334 }, 0.5f, 167, 167 },
        { { 0, 0, 4096, 25 }, 0.5f, 2048, 13 },
    };

    for (const auto& c : cases)
    {
        // Empty content, because only the halo sizes, scale and format are checked.
        const auto halos = renderHaloPair (c.region, getSigmas (1), [] (juce::Graphics&) {});
        EXPECT_EQ (halos.scale, c.scale) << c.region.toString();

        for (const auto* image : { &halos.wideHalo, &halos.tightHalo })
        {
            EXPECT_EQ (image->getWidth(), c.w) << c.region.toString();
            EXPECT_EQ (image->getHeight(), c.h) << c.region.toString();
            EXPECT_EQ (image->getFormat(), juce::Image::ARGB);
        }
    }
}

TEST (PhosphorGlow, HalosAreTheContentBlurredWithScaledSigmas)
{
    // A level-3 element 274 square: 334 square region, drawn at half size
    // and blurred with sigmas 6 and 2.25.
    const juce::Rectangle<int> region (-30, -30, 334, 334);
    // The disc is given in target coordinates inside the region.
    const auto content = disc ({ 60.0f, 60.0f, 154.0f, 154.0f }, juce::Colours::orange);
    const auto halos = renderHaloPair (region, getSigmas (3), content);

    auto crisp = LookTest::blankImage (167, 167);
    {
        juce::Graphics g (crisp);
        // Translating by 30 cancels the region's origin of -30, and halving then maps the
        // 334-pixel region onto the 167-pixel image.
        g.addTransform (juce::AffineTransform::translation (30.0f, 30.0f).scaled (0.5f));
        content (g);
    }

    auto wide = crisp.createCopy();
    auto tight = crisp.createCopy();
    applyGaussianApprox (wide, 6.0f);
    applyGaussianApprox (tight, 2.25f);

    EXPECT_EQ (bytesOf (halos.wideHalo), bytesOf (wide));
    EXPECT_EQ (bytesOf (halos.tightHalo), bytesOf (tight));
    // The two results must be distinct image objects, because juce::Image equality compares
    // identity.
    EXPECT_FALSE (halos.wideHalo == halos.tightHalo) << "the halos must not share pixels";
}

TEST (PhosphorGlow, BoxSizesApproximateTheGaussian)
{
    const struct
    {
        float sigma;
        std::array<int, 3> sizes;
    } cases[] = {
        // clang-format off
        { 1.5f,  { 3, 3, 3 } },
        { 3.0f,  { 5, 7, 7 } },
        { 4.5f,  { 9, 9, 9 } },
        { 8.0f,  { 15, 17, 17 } },
        { 12.0f, { 23, 25, 25 } },
        { 6.0f,  { 11, 13, 13 } },
        { 2.25f, { 3, 5, 5 } },
        { 0.75f, { 1, 1, 3 } },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        // Three odd widths, so each box is centred on its pixel.
        const auto sizes = getBoxSizes (c.sigma);
        EXPECT_EQ (sizes, c.sizes) << "sigma " << c.sigma;

        // Three boxes of these sizes have about the Gaussian's variance.
        double variance = 0.0;
        // A box of width s has variance (s*s - 1) / 12, and three boxes add up. For sigma 3, sizes
        // 5, 7 and 7 give (24 + 48 + 48) / 12 = 10, and its root of about 3.16 is within 0.45.
        for (const int s : sizes)
            variance += (s * s - 1) / 12.0;

        EXPECT_NEAR (std::sqrt (variance), c.sigma, 0.45) << "sigma " << c.sigma;
    }
}

TEST (PhosphorGlow, BoxPassesMatchADirectWindowedAverage)
{
    const struct
    {
        int w, h, radius;
    } cases[] = {
        { 17, 9, 1 },
        { 17, 9, 3 },
        { 6, 5, 4 },
        { 5, 4, 7 },
        { 40, 33, 12 },
        { 70, 21, 2 },     // vertical strips of 16 pixels plus a remainder
        { 3000, 2, 1400 }, // a window wider than the float division covers
    };

    for (const auto& c : cases)
    {
        // The seed is derived from the width and radius, so each case has its own fixed data.
        const auto source = randomImage (c.w, c.h, (unsigned) (c.w * 131 + c.radius));
        // Both passes of a case are handed the same scratch vector, so a pass must give the right
        // answer whatever the previous pass left in it.
        std::vector<juce::uint8> scratch;

        for (const bool horizontal : { true, false })
        {
            // Each direction starts from the untouched source, so the two passes are checked
            // independently against the reference.
            auto image = source.createCopy();
            {
                // The bitmap access is scoped so the image is read back only after it has been
                // released.
                juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

                if (horizontal)
                    boxBlurHorizontal (data, c.radius, scratch);
                else
                    boxBlurVertical (data, c.radius, scratch);
            }

            EXPECT_EQ (bytesOf (image), referenceBox (source, c.radius, horizontal))
                << (horizontal ? "horizontal " : "vertical ") << c.w << "x" << c.h << " radius " << c.radius;
        }
    }
}

TEST (PhosphorGlow, SmallSigmaLeavesTheImageUntouched)
{
    const auto source = randomImage (20, 20, 7);

    // A sigma too small to blur, zero, negative or NaN must all leave every byte as it was.
    for (const float sigma : { 0.4f, 0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        auto image = source.createCopy();
        applyGaussianApprox (image, sigma);
        EXPECT_EQ (bytesOf (image), bytesOf (source)) << "sigma " << sigma;
    }

    auto blurred = source.createCopy();
    // 0.75 must blur: its sizes, 1, 1 and 3, include one 3-wide box.
    applyGaussianApprox (blurred, 0.75f);
    EXPECT_NE (bytesOf (blurred), bytesOf (source));
}

TEST (PhosphorGlow, BlurSpreadsAPointSymmetricallyAndFadesAtTheEdges)
{
    // A 3 x 3 dot: enough ink to survive the truncating divisions.
    const auto dotAt = [] (int x, int y) {
        auto im = LookTest::blankImage (41, 41);
        juce::Graphics g (im);
        g.setColour (juce::Colours::white);
        g.fillRect (x - 1, y - 1, 3, 3);
        return im;
    };

    // A dot centred in a 41 by 41 image, so the blur can spread the same distance in every
    // direction.
    auto image = dotAt (20, 20);
    applyGaussianApprox (image, 4.5f);

    const auto at = [&] (int x, int y) { return image.getPixelAt (x, y).getAlpha(); };

    EXPECT_GT (at (20, 20), at (24, 20));
    EXPECT_GT (at (24, 20), at (28, 20));
    // Equal values on both sides of the dot and across the two axes show that the horizontal and
    // vertical passes match.
    EXPECT_EQ (at (16, 20), at (24, 20));
    EXPECT_EQ (at (20, 16), at (20, 24));
    EXPECT_EQ (at (24, 20), at (20, 24));
    // Sizes 9, 9 and 9 reach 4 pixels each, 12 in all, so a pixel 20 away from the dot stays
    // empty.
    EXPECT_EQ (at (0, 0), 0);

    // A pixel at the border loses what spreads outside the image.
    auto corner = dotAt (1, 1);
    applyGaussianApprox (corner, 4.5f);

    const auto totalAlpha = [] (const juce::Image& im) {
        int total = 0;
        for (int y = 0; y < im.getHeight(); ++y)
            for (int x = 0; x < im.getWidth(); ++x)
                total += im.getPixelAt (x, y).getAlpha();
        return total;
    };

    // (5, 5) is within the blur's 12-pixel reach of the corner dot, so it receives some ink.
    EXPECT_GT (corner.getPixelAt (5, 5).getAlpha(), 0);
    EXPECT_LT (totalAlpha (corner), totalAlpha (image) / 2);
}

TEST (PhosphorGlow, GlowLightsTheMarginAndKeepsTheShapeCrisp)
{
    auto image = LookTest::blankImage (80, 80, juce::Colours::black);
    {
        juce::Graphics g (image);
        // A 12-pixel disc covering 34 to 46 on both axes, glowed at level 1.
        drawGlowed (g, { 34.0f, 34.0f, 12.0f, 12.0f }, 1, disc ({ 34.0f, 34.0f, 12.0f, 12.0f }, juce::Colours::orange));
    }

    // The centre is exactly orange, with zero tolerance, because the crisp disc covers its halos.
    EXPECT_TRUE (LookTest::coloursNear (image.getPixelAt (40, 40), juce::Colours::orange, 0));

    const auto brightness = [&] (int x) { return image.getPixelAt (x, 40).getPerceivedBrightness(); };
    // 48 and 52 lie just outside the disc's right edge at 46. 75 lies beyond the region, which
    // ends at 46 + 12 = 58.
    EXPECT_GT (brightness (48), brightness (52)); // halo outside the disc, falling off
    EXPECT_GT (brightness (52), 0.0f);
    EXPECT_EQ (brightness (75), 0.0f); // beyond the 12-pixel margin
}

TEST (PhosphorGlow, HalosAreLaidWideThenTightAtTheirOpacities)
{
    // Outside the shape only the halos show: the wide one at 0.65 under the
    // tight one at 0.8, each placed exactly on the region.
    const juce::Rectangle<float> square (20.0f, 20.0f, 10.0f, 10.0f);
    const auto content = [&] (juce::Graphics& g) { g.setColour (juce::Colours::white); g.fillRect (square); };
    // The same region and halos that drawGlowed builds for this square, rendered separately for
    // reference.
    const auto region = getGlowRegion (square, 1);
    const auto halos = renderHaloPair (region, getSigmas (1), content);

    auto image = LookTest::blankImage (60, 60);
    {
        juce::Graphics g (image);
        drawGlowed (g, square, 1, content);
    }

    // Every point lies outside the square, which spans 20 to 30, so only halo alpha shows there.
    for (const auto& p : { juce::Point<int> (31, 25), juce::Point<int> (33, 25), juce::Point<int> (25, 36), juce::Point<int> (12, 12) })
    {
        const float wide = halos.wideHalo.getPixelAt (p.x - region.getX(), p.y - region.getY()).getFloatAlpha();
        const float tight = halos.tightHalo.getPixelAt (p.x - region.getX(), p.y - region.getY()).getFloatAlpha();
        // Two source-over layers on a transparent image combine to one minus the product of what
        // each lets through.
        const float expected = 1.0f - (1.0f - 0.65f * wide) * (1.0f - 0.8f * tight);

        // The tolerance of 2.5 / 255 allows for 8-bit rounding in each layer.
        EXPECT_NEAR (image.getPixelAt (p.x, p.y).getFloatAlpha(), expected, 2.5f / 255.0f) << p.toString();
    }
}

TEST (PhosphorGlow, RegionsUpTo4096PixelsGlow)
{
    const struct
    {
        float width;
        bool glows;
    } cases[] = {
        { 4096.0f - 24.0f, true },
        { 4097.0f - 24.0f, false },
    };

    for (const auto& c : cases)
    {
        const juce::Rectangle<float> bar (12.0f, 20.0f, c.width, 2.0f);
        // The 24 pixels of level-1 margin make the region exactly 4096 wide in the first case and
        // 4097 in the second.
        ASSERT_EQ (getGlowRegion (bar, 1).getWidth(), (int) c.width + 24);
        EXPECT_EQ (canGlow (getGlowRegion (bar, 1)), c.glows);

        // The image is wider than either region, so nothing is clipped.
        auto image = LookTest::blankImage (4200, 44);
        int calls = 0;
        {
            juce::Graphics g (image);
            drawGlowed (g, bar, 1, [&] (juce::Graphics& target) {
                ++calls;
                target.setColour (juce::Colours::white);
                target.fillRect (bar);
            });
        }

        // The crisp bar is there either way; only the glow reaches above it.
        EXPECT_EQ (image.getPixelAt (2000, 20), juce::Colours::white);
        // Row 17 is above the bar, which starts at 20, so only a halo can put alpha there.
        EXPECT_EQ (image.getPixelAt (2000, 17).getAlpha() > 0, c.glows) << "width " << c.width;
        // Two content calls when the region can glow (halos and crisp), and only the crisp call
        // when it cannot.
        EXPECT_EQ (calls, c.glows ? 2 : 1);
    }
}

TEST (PhosphorGlow, CacheRendersOnlyWhenKeyOrRegionChanges)
{
    Cache cache;
    auto image = LookTest::blankImage (100, 100);
    juce::Graphics g (image);

    int calls = 0;
    const auto draw = [&] (std::uint64_t key, juce::Rectangle<float> bounds) {
        calls = 0;
        drawGlowedCached (g, cache, key, bounds, 1, disc (bounds, juce::Colours::orange, &calls));
        return calls - 1; // halo renders, not counting the crisp draw
    };

    const juce::Rectangle<float> bounds (40.2f, 40.2f, 12.0f, 12.0f);

    EXPECT_EQ (draw (1, bounds), 1);
    const auto firstWide = cache.wideHalo;
    // 40.2 - 12 = 28.2 floors to 28, and 52.2 + 12 = 64.2 rounds up to 65, giving width 37.
    EXPECT_EQ (cache.region, juce::Rectangle<int> (28, 28, 37, 37));
    EXPECT_EQ (cache.key, 1u);

    EXPECT_EQ (draw (1, bounds), 0);
    EXPECT_TRUE (cache.wideHalo == firstWide);

    // A fraction of a pixel that leaves the integer region alone.
    EXPECT_EQ (draw (1, bounds.translated (0.5f, 0.3f)), 0);

    EXPECT_EQ (draw (2, bounds), 1);                         // new key
    // A whole-pixel move shifts the region to 29, so the halos are rendered again even though the
    // key stays 2.
    EXPECT_EQ (draw (2, bounds.translated (1.0f, 0.0f)), 1); // moved
    EXPECT_EQ (draw (2, bounds.translated (1.0f, 0.0f)), 0);

    // Clearing one halo forces a render even though the key and region still match.
    cache.tightHalo = {};
    EXPECT_EQ (draw (2, bounds.translated (1.0f, 0.0f)), 1); // lost halo
}

TEST (PhosphorGlow, CachedAndUncachedDrawTheSamePixels)
{
    const juce::Rectangle<float> bounds (30.0f, 30.0f, 20.0f, 20.0f);
    const auto content = disc (bounds, juce::Colour (0xFFFFD700));

    auto uncached = LookTest::blankImage (80, 80, juce::Colour (0xFF0A0800));
    auto cached = uncached.createCopy();
    Cache cache;

    {
        juce::Graphics g (uncached);
        drawGlowed (g, bounds, 2, content);
    }
    {
        juce::Graphics g (cached);
        drawGlowedCached (g, cache, 42, bounds, 2, content);
    }

    // The cached path must give exactly the pixels of the uncached one on the same opaque ground.
    EXPECT_TRUE (LookTest::imagesEqual (cached, uncached));
}

TEST (PhosphorGlow, HalfResolutionHalosCoverTheWholeRegion)
{
    // A level-3 arc large enough for half resolution: the upscaled halo must
    // land on the region, centred on the shape, not in a corner of it.
    const juce::Rectangle<float> bounds (40.0f, 40.0f, 200.0f, 200.0f);
    auto image = LookTest::blankImage (280, 280);
    Cache cache;
    {
        juce::Graphics g (image);
        drawGlowedCached (g, cache, 7, bounds, 3, [&] (juce::Graphics& target) {
            target.setColour (juce::Colours::white);
            target.drawEllipse (bounds, 3.0f);
        });
    }

    // A 200-pixel level-3 region is 260 square, or 67,600 pixels, which is above the 20,000-pixel
    // limit.
    ASSERT_EQ (cache.scale, 0.5f);
    const auto alphaAt = [&] (int x, int y) { return (int) image.getPixelAt (x, y).getAlpha(); };

    // Halo just outside the ring on all four sides, about equally strong.
    const int left = alphaAt (32, 140), right = alphaAt (248, 140);
    const int top = alphaAt (140, 32), bottom = alphaAt (140, 248);
    EXPECT_GT (left, 10);
    EXPECT_NEAR (left, right, 12);
    EXPECT_NEAR (left, top, 12);
    EXPECT_NEAR (left, bottom, 12);
}

TEST (PhosphorGlow, PartlyRemadeHalosEqualAWholeRender)
{
    // A ring that grows and shrinks at its end, as the drive dial's clip
    // ring does: its bounds, and so its region, move with the end. At full
    // resolution the halos are remade only around the stretch that changed;
    // at half resolution (the large ring) a moved region is remade whole.
    const auto ring = [] (float radius, float toDegrees) {
        // The arc starts at -135 degrees around (150, 150). Only its end moves from step to step.
        juce::Path path;
        path.addCentredArc (150.0f, 150.0f, radius, radius, 0.0f, juce::degreesToRadians (-135.0f), juce::degreesToRadians (toDegrees), true);
        return path;
    };
    const auto stroke = [] (const juce::Path& path) {
        return [path] (juce::Graphics& g) {
            g.setColour (juce::Colour (0xFFFFEEC2));
            g.strokePath (path, juce::PathStrokeType (8.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        };
    };

    for (const float radius : { 60.0f, 120.0f })
    {
        Cache cache;
        auto image = LookTest::blankImage (300, 300);
        juce::Graphics g (image);

        float before = -40.0f;
        int step = 0;
        for (const float end : { -40.0f, -38.5f, -30.0f, -29.0f, -33.0f, -20.0f, -21.0f, 5.0f })
        {
            const auto path = ring (radius, end);
            const auto bounds = path.getBounds().expanded (8.0f);
            const auto region = getGlowRegion (bounds, 1);
            // The area the two rings differ in: the longer ring beyond the
            // shorter one's end, with the round caps.
            const auto from = std::min (before, end), to = std::max (before, end);
            // An inverted rectangle, so the first point sampled sets all four edges.
            auto differ = juce::Rectangle<float>::leftTopRightBottom (1.0e6f, 1.0e6f, -1.0e6f, -1.0e6f);
            // Steps of 2 degrees from the smaller end to the larger, with the last step clamped to
            // `to`, so the far end is always included. When the ends are equal, only one point is
            // taken.
            for (auto a = from;; a = std::min (to, a + 2.0f))
            {
                const auto p = juce::Point<float> (150.0f, 150.0f).getPointOnCircumference (radius, juce::degreesToRadians (a));
                differ = juce::Rectangle<float>::leftTopRightBottom (std::min (differ.getX(), p.x), std::min (differ.getY(), p.y),
                                                                     std::max (differ.getRight(), p.x), std::max (differ.getBottom(), p.y));
                if (a >= to)
                    break;
            }

            // Cleared before each draw, so a non-empty value afterwards shows this draw made a
            // partial update.
            cache.updatedArea = {};
            // Every step gets a new key. The first passes no differing area, because nothing came
            // before it; later ones pass the sampled area grown by 5, a little more than half of
            // the 8-pixel stroke.
            drawGlowedCached (g, cache, (std::uint64_t) step + 1, bounds, 1, stroke (path),
                              step == 0 ? juce::Rectangle<float>() : differ.expanded (5.0f));
            // Small steps of the small ring are worth a partial update.
            if (step > 0 && radius < 100.0f && std::abs (end - before) < 3.0f)
            {
                EXPECT_FALSE (cache.updatedArea.isEmpty()) << "remade only in part, end " << end;
            }

            // The reference renders the whole region afresh, and every step, partial or whole,
            // must match it byte for byte.
            const auto fresh = renderHaloPair (region, getSigmas (1), stroke (path));
            ASSERT_EQ (cache.region, region) << "radius " << radius << " end " << end;
            EXPECT_EQ (bytesOf (cache.wideHalo), bytesOf (fresh.wideHalo)) << "radius " << radius << " end " << end;
            EXPECT_EQ (bytesOf (cache.tightHalo), bytesOf (fresh.tightHalo)) << "radius " << radius << " end " << end;

            before = end;
            ++step;
        }
    }
}

TEST (PhosphorGlow, HalosOfContentThatComesBackAreKept)
{
    // A readout's value text going back and forth: halos made before are
    // taken again, up to the number kept, and draw the same pixels.
    Cache cache;
    // Up to two earlier sets of halos are kept besides the current one.
    cache.keepEarlier = 2;
    auto image = LookTest::blankImage (120, 60);
    juce::Graphics g (image);

    // Each value moves its disc 10 pixels inside fixed bounds, so the region stays the same while
    // the key changes.
    const auto discs = [] (int which) { return juce::Rectangle<float> (20.0f + 10.0f * (float) which, 20.0f, 12.0f, 12.0f); };
    const auto draw = [&] (int which) {
        int calls = 0;
        drawGlowedCached (g, cache, (std::uint64_t) which, { 20.0f, 20.0f, 42.0f, 12.0f }, 1,
                          disc (discs (which), juce::Colours::orange, &calls));
        return calls - 1; // halo renders, not counting the crisp draw
    };

    EXPECT_EQ (draw (0), 1);
    EXPECT_EQ (draw (1), 1);
    const auto secondWide = bytesOf (cache.wideHalo), secondTight = bytesOf (cache.tightHalo);
    EXPECT_EQ (draw (0), 0) << "kept";
    EXPECT_EQ (draw (1), 0) << "kept";
    EXPECT_EQ (bytesOf (cache.wideHalo), secondWide);
    EXPECT_EQ (bytesOf (cache.tightHalo), secondTight);

    // After 0, 1, 0, 1 the current halos are 1, with 0 kept. Drawing 2 then 3 leaves 3 current
    // with 2 and 1 kept, so 1 comes back without rendering but 0 must render.
    EXPECT_EQ (draw (2), 1);
    EXPECT_EQ (draw (3), 1); // 0 is now three values back
    EXPECT_EQ (draw (1), 0);
    EXPECT_EQ (draw (0), 1);
    // The number of earlier sets never exceeds keepEarlier.
    EXPECT_LE (cache.earlier.size(), 2u);

    // Kept halos are those of their own region.
    EXPECT_EQ (draw (3), 0);
    int calls = 0;
    // Key 3 is known, but the bounds moved a pixel and so changed the region, so its kept halos do
    // not apply and one render follows.
    drawGlowedCached (g, cache, 3, { 21.0f, 20.0f, 42.0f, 12.0f }, 1, disc (discs (3).translated (1.0f, 0.0f), juce::Colours::orange, &calls));
    EXPECT_EQ (calls - 1, 1);
}
