// Cached halos copied as one device-resolution image must look like the two
// halos resampled onto the target every paint, and must only be used when
// the copy lands on whole device pixels.

#include "LookTestSupport.h"

#include "ControlSnapshots.h"
#include "look/PhosphorGlow.h"

using namespace PhosphorGlow;

namespace
{
/** Sets the process-wide mode for one scope. */
struct ScopedCompositeMode
{
    explicit ScopedCompositeMode (CompositeMode mode) : previous (getCompositeMode()) { setCompositeMode (mode); }
    ~ScopedCompositeMode() { setCompositeMode (previous); }

    CompositeMode previous;
};

/** Largest channel difference over two images of the same size. */
int maxDistance (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return 256;

    int worst = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            worst = std::max (worst, LookTest::channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)));

    return worst;
}

const juce::Colour ground (0xFF0A0800);

/** A level-3 ring big enough for half-resolution halos, and a small level-1 bar. */
struct Element
{
    const char* name;
    juce::Rectangle<float> bounds;
    int level;
};

const Element elements[] = {
    { "half-resolution ring", { 40.0f, 36.0f, 200.0f, 200.0f }, 3 },
    { "full-resolution bar", { 30.3f, 60.6f, 41.0f, 7.0f }, 1 },
};

Content contentOf (const Element& e)
{
    return [e] (juce::Graphics& g) {
        g.setColour (juce::Colour (0xFFFFD700));

        if (e.level == 3)
            g.drawEllipse (e.bounds.reduced (2.0f), 3.0f);
        else
            g.fillRoundedRectangle (e.bounds, 2.0f);
    };
}

/** The element painted `paints` times with one cache onto a fresh ground
    under this transform; the last paint is returned. */
juce::Image paintCached (Cache& cache, const Element& e, const juce::AffineTransform& transform, int paints = 1,
                         juce::Rectangle<int> clip = {})
{
    juce::Image image;

    for (int i = 0; i < paints; ++i)
    {
        image = LookTest::blankImage (340, 340, ground);
        juce::Graphics g (image);

        if (! clip.isEmpty())
            g.reduceClipRegion (clip);

        g.addTransform (transform);
        drawGlowedCached (g, cache, 9, e.bounds, e.level, contentOf (e));
    }

    return image;
}

juce::Image paintResampled (const Element& e, const juce::AffineTransform& transform, juce::Rectangle<int> clip = {})
{
    ScopedCompositeMode literal (CompositeMode::resampleEveryPaint);
    Cache cache;
    return paintCached (cache, e, transform, 1, clip);
}
} // namespace

TEST (GlowComposite, SteadyRedrawIsOneDeviceImageWithTheResampledPicture)
{
    ScopedCompositeMode mode (CompositeMode::copyWhenSteady);

    const struct
    {
        float scale, dx, dy;
    } transforms[] = {
        { 780.0f / 700.0f, 0.0f, 0.0f },
        { 780.0f / 700.0f, 3.37f, -1.81f },
        { 1.5f, 0.5f, 0.25f },
        { 1.0f, 0.0f, 0.0f },
        { 1.0f, 0.4f, 7.0f },
        { 0.8f, 2.0f, 1.0f },
    };

    for (const auto& e : elements)
        for (const auto& t : transforms)
        {
            const auto transform = juce::AffineTransform::scale (t.scale).translated (t.dx, t.dy);
            const auto where = juce::String (e.name) + " at scale " + juce::String (t.scale) + " + (" + juce::String (t.dx)
                               + ", " + juce::String (t.dy) + ")";
            Cache cache;

            // The paint that renders the halos resamples them, as an uncached draw does.
            const auto first = paintCached (cache, e, transform);
            EXPECT_TRUE (cache.composite.image.isNull()) << where;
            EXPECT_TRUE (LookTest::imagesEqual (first, paintResampled (e, transform))) << where;

            // The next one makes the composite at device resolution and copies it.
            const auto second = paintCached (cache, e, transform);
            ASSERT_TRUE (cache.composite.image.isValid()) << where;
            const auto device = cache.region.toFloat().transformedBy (transform).getSmallestIntegerContainer();
            EXPECT_TRUE (cache.composite.image.getBounds().withPosition (cache.composite.origin).contains (device)) << where;
            EXPECT_LE (std::abs (cache.composite.image.getWidth() - device.getWidth()), 2) << where;

            const auto made = cache.composite.image;
            const auto third = paintCached (cache, e, transform);
            EXPECT_TRUE (cache.composite.image == made) << "reused, not remade: " << where;

            EXPECT_LE (maxDistance (second, first), 2) << where;
            EXPECT_LE (maxDistance (third, first), 2) << where;
        }
}

TEST (GlowComposite, CopyIsReusedOnlyForWholeDevicePixelMoves)
{
    ScopedCompositeMode mode (CompositeMode::copyWhenSteady);
    const auto& e = elements[0];
    const auto base = juce::AffineTransform::scale (780.0f / 700.0f).translated (0.3f, 0.6f);

    const struct
    {
        const char* what;
        juce::AffineTransform transform;
        bool reused;
    } cases[] = {
        { "same transform", base, true },
        { "whole pixels away", base.translated (5.0f, -3.0f), true },
        { "a fraction away", base.translated (0.5f, 0.0f), false },
        { "another scale", juce::AffineTransform::scale (1.5f).translated (0.3f, 0.6f), false },
    };

    for (const auto& c : cases)
    {
        Cache cache;
        paintCached (cache, e, base, 2);
        const auto made = cache.composite.image;
        ASSERT_TRUE (made.isValid());

        const auto copied = paintCached (cache, e, c.transform);
        EXPECT_EQ (cache.composite.image == made, c.reused) << c.what;
        EXPECT_TRUE (cache.composite.image.isValid()) << c.what;
        EXPECT_LE (maxDistance (copied, paintResampled (e, c.transform)), 2) << c.what;
    }
}

TEST (GlowComposite, OtherTransformsAndNewHalosResample)
{
    ScopedCompositeMode mode (CompositeMode::copyWhenSteady);
    const auto& e = elements[0];

    // Rotated or mirrored targets keep the resampled path, pixel for pixel.
    for (const auto& transform : { juce::AffineTransform::rotation (0.3f, 140.0f, 140.0f),
                                   juce::AffineTransform::scale (-1.0f, 1.0f).translated (300.0f, 0.0f),
                                   juce::AffineTransform::scale (1.2f).sheared (0.1f, 0.0f) })
    {
        Cache cache;
        const auto painted = paintCached (cache, e, transform, 3);
        EXPECT_TRUE (cache.composite.image.isNull());
        EXPECT_TRUE (LookTest::imagesEqual (painted, paintResampled (e, transform)));
    }

    // A new key throws the composite away with the halos it was made of.
    const auto transform = juce::AffineTransform::scale (1.5f);
    Cache cache;
    paintCached (cache, e, transform, 2);
    ASSERT_TRUE (cache.composite.image.isValid());

    juce::Image image = LookTest::blankImage (340, 340, ground);
    {
        juce::Graphics g (image);
        g.addTransform (transform);
        drawGlowedCached (g, cache, 10, e.bounds, e.level, contentOf (e));
    }
    EXPECT_TRUE (cache.composite.image.isNull());
    EXPECT_EQ (cache.key, 10u);
}

TEST (GlowComposite, ContentThatComesBackBringsItsComposite)
{
    // A readout going back and forth between two values: each value's halos
    // and composite are kept, so a value that comes back is copied at once,
    // as the steady value was, instead of being resampled again.
    const auto& e = elements[1];
    const auto transform = juce::AffineTransform::scale (780.0f / 700.0f).translated (1.25f, 0.5f);
    ScopedCompositeMode mode (CompositeMode::copyWhenSteady);
    Cache cache;
    cache.keepEarlier = 2;

    const auto paint = [&] (std::uint64_t key) {
        auto image = LookTest::blankImage (340, 340, ground);
        juce::Graphics g (image);
        g.addTransform (transform);
        drawGlowedCached (g, cache, key, e.bounds, e.level, contentOf (e));
        return image;
    };

    paint (1);
    const auto steady = paint (1);
    ASSERT_TRUE (cache.composite.image.isValid());
    const auto made = cache.composite.image;

    paint (2);
    EXPECT_TRUE (cache.composite.image.isNull()) << "new halos resample until they are steady";

    const auto back = paint (1);
    EXPECT_TRUE (cache.composite.image == made) << "the composite came back with its halos";
    EXPECT_TRUE (LookTest::imagesEqual (back, steady));

    // Not where the target's transform no longer fits it.
    paint (2);
    auto image = LookTest::blankImage (340, 340, ground);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::rotation (0.3f, 140.0f, 140.0f));
        drawGlowedCached (g, cache, 1, e.bounds, e.level, contentOf (e));
    }
    EXPECT_TRUE (LookTest::imagesEqual (image, paintResampled (e, juce::AffineTransform::rotation (0.3f, 140.0f, 140.0f))));
}

TEST (GlowComposite, PartialRepaintCopiesOnlyInsideTheClip)
{
    const auto& e = elements[0];
    const auto transform = juce::AffineTransform::scale (780.0f / 700.0f).translated (1.25f, 0.5f);
    const juce::Rectangle<int> clip (70, 90, 113, 61);

    ScopedCompositeMode mode (CompositeMode::copyWhenSteady);
    Cache cache;

    // A paint that shows a small part of the halos does not make a whole
    // composite for it; it resamples that part.
    paintCached (cache, e, transform, 2, clip);
    ASSERT_TRUE (cache.composite.image.isNull());

    paintCached (cache, e, transform, 1);
    ASSERT_TRUE (cache.composite.image.isValid());
    const auto copied = paintCached (cache, e, transform, 1, clip);

    const auto resampled = paintResampled (e, transform, clip);
    EXPECT_LE (maxDistance (copied, resampled), 2);

    for (int y = 0; y < copied.getHeight(); ++y)
        for (int x = 0; x < copied.getWidth(); ++x)
        {
            if (! clip.contains (x, y))
            {
                ASSERT_EQ (copied.getPixelAt (x, y), ground) << x << ", " << y;
            }
        }
}

TEST (GlowComposite, DriveDialLooksTheSameCopiedAndResampled)
{
    const auto* entry = ControlSnapshots::find ("drive-dial");
    ASSERT_NE (entry, nullptr);

    const struct
    {
        const char* signal;
        const char* clip;
        const char* drive;
    } states[] = {
        { "-6", "2.5", "9" }, // arc, ring and readout all glowing
        { "2", "6", "24" },   // full arc and ring
        { "-140", "0", "0" }, // dark meters: the 0 dBFS line and texts only
        { "-21.3", "0.7", "-3.5" },
    };

    for (const auto& s : states)
        for (const float scale : { ControlSnapshots::defaultScale, 1.5f, 1.0f })
        {
            ControlSnapshots::Settings settings;
            settings.set ("signal", s.signal);
            settings.set ("clip", s.clip);
            settings.set ("drive", s.drive);

            juce::Image resampled, copied;
            {
                ScopedCompositeMode literal (CompositeMode::resampleEveryPaint);
                resampled = ControlSnapshots::render (*entry, settings, scale);
            }
            {
                ScopedCompositeMode copy (CompositeMode::copyAlways);
                copied = ControlSnapshots::render (*entry, settings, scale);
            }

            ASSERT_TRUE (resampled.isValid());
            EXPECT_LE (maxDistance (copied, resampled), 2)
                << "signal " << s.signal << " clip " << s.clip << " drive " << s.drive << " scale " << scale;
        }
}
