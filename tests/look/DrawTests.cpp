/*
 * Checks the VarnDraw text and glow helpers with a PhosphorTheme font of height 20. It covers
 * whether the six symbols are sent to a fallback font that really has outlines for them, and
 * whether every text-drawing entry point leaves ink for them. It also covers how string advances
 * and letter spacing add up, where justification anchors letter-spaced text, and when the glow
 * caches render again. Each test paints white onto a blank LookTest image. Results are judged by
 * where ink lands or by the fields a cache holds.
 */
#include "LookTestSupport.h"

#include "look/PhosphorTheme.h"
#include "look/VarnDraw.h"

namespace
{
// Six characters the display font is expected not to cover. Every loop below treats each one as a
// single code point, so symbol[0] is the whole character.
const juce::String kSymbols[] = {
    juce::String::fromUTF8 ("\xe2\x86\x92"), // →
    juce::String::fromUTF8 ("\xe2\x96\xb3"), // △
    juce::String::fromUTF8 ("\xe2\x9c\x94"), // ✔
    juce::String::fromUTF8 ("\xe2\x9c\x98"), // ✘
    juce::String::fromUTF8 ("\xe2\x98\x85"), // ★
    juce::String::fromUTF8 ("\xe2\x98\x86"), // ☆
};

// Returns the hex value of the first code point, which the per-symbol expectations print as their
// failure message.
juce::String describe (const juce::String& text)
{
    return juce::String::toHexString ((int) text[0]);
}

// Each test gets a fresh theme and font. The font is initialised from theme, so theme must stay
// declared before it.
class VarnDrawTest : public ::testing::Test
{
protected:
    PhosphorTheme theme;
    juce::Font font = theme.getFont (20.0f);
};
} // namespace

TEST_F (VarnDrawTest, DisplayFontLacksTheSymbolsButTheFallbackHasThem)
{
    for (const auto& symbol : kSymbols)
    {
        // needsSymbolFallback is asked about the code point alone, not the string.
        EXPECT_TRUE (VarnDraw::needsSymbolFallback (symbol[0])) << describe (symbol);

        // The fallback keeps the caller's height but must be a different typeface. If it were the
        // same typeface, the outline check below would prove nothing about the fallback.
        const auto symbolFont = VarnDraw::getSymbolFont (font);
        EXPECT_NE (symbolFont.getTypefaceName(), font.getTypefaceName());
        EXPECT_EQ (symbolFont.getHeight(), font.getHeight());

        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (symbolFont, symbol, 0.0f, 20.0f);
        // ASSERT rather than EXPECT, so that getGlyph (0) below is never reached with an empty
        // arrangement.
        ASSERT_GT (glyphs.getNumGlyphs(), 0);

        juce::Path outline;
        glyphs.getGlyph (0).createPath (outline);
        // A non-empty outline shows the fallback typeface really has a glyph for the symbol.
        EXPECT_FALSE (outline.isEmpty()) << describe (symbol);
        // stringAdvance is given the display font, yet must report more than 5 pixels for each
        // symbol.
        EXPECT_GT (VarnDraw::stringAdvance (font, symbol), 5.0f) << describe (symbol);
    }

    // Plain characters, including a space and one code point above ASCII, must stay with the
    // display font.
    for (const juce::juce_wchar plain : { (juce::juce_wchar) 'A', (juce::juce_wchar) ' ', (juce::juce_wchar) '|', (juce::juce_wchar) 0x00B0 })
        EXPECT_FALSE (VarnDraw::needsSymbolFallback (plain));
}

TEST_F (VarnDrawTest, EverySymbolLeavesInkThroughEveryTextPath)
{
    using DrawFn = std::function<void (juce::Graphics&, const juce::String&)>;

    // The five entry points, each wrapped to one signature, so that one loop sends every symbol
    // through each path. The names label failures.
    const struct
    {
        const char* name;
        DrawFn draw;
    } paths[] = {
        { "drawText", [] (juce::Graphics& g, const juce::String& t) { VarnDraw::drawText (g, t, { 0.0f, 0.0f, 60.0f, 40.0f }, juce::Justification::centred); } },
        { "drawFittedText", [] (juce::Graphics& g, const juce::String& t) { VarnDraw::drawFittedText (g, t, { 0, 0, 60, 40 }, juce::Justification::centred, 1); } },
        { "drawSingleLineText", [] (juce::Graphics& g, const juce::String& t) { VarnDraw::drawSingleLineText (g, t, 10, 30); } },
        { "drawLetterSpaced", [] (juce::Graphics& g, const juce::String& t) { VarnDraw::drawLetterSpaced (g, t, 10.0f, 30.0f, 2.0f, juce::Justification::left); } },
        { "drawGlowText", [] (juce::Graphics& g, const juce::String& t) { VarnDraw::drawGlowText (g, t, 30.0f, 30.0f, 0.0f, juce::Colours::white, juce::Justification::centred); } },
    };

    for (const auto& path : paths)
        for (const auto& symbol : kSymbols)
        {
            // A fresh transparent image for each pair, so ink left by one case cannot satisfy the
            // next.
            auto image = LookTest::blankImage (60, 40);
            {
                // The Graphics is scoped so the context is released before the image is read.
                juce::Graphics g (image);
                g.setColour (juce::Colours::white);
                g.setFont (font);
                path.draw (g, symbol);
            }

            // The failure message names both the entry point and the symbol's code point.
            EXPECT_TRUE (LookTest::hasInk (image, juce::Colours::transparentBlack, 100)) << path.name << " " << describe (symbol);
        }
}

TEST_F (VarnDrawTest, MixedTextKeepsTheCallersFontAndLaysRunsSideBySide)
{
    const auto arrow = kSymbols[0];
    // Three code points, with only the middle one needing the fallback.
    const auto text = "A" + arrow + "B";

    // The whole advance must equal the three runs measured alone, within half a pixel. Switching
    // fonts mid-string may add no gap and no overlap.
    EXPECT_NEAR (VarnDraw::stringAdvance (font, text),
                 VarnDraw::stringAdvance (font, "A") + VarnDraw::stringAdvance (font, arrow) + VarnDraw::stringAdvance (font, "B"),
                 0.5f);

    auto image = LookTest::blankImage (200, 40);
    juce::Graphics g (image);
    g.setFont (font);
    g.setColour (juce::Colours::white);
    VarnDraw::drawText (g, text, { 0.0f, 0.0f, 200.0f, 40.0f }, juce::Justification::centredLeft);
    // After drawing the symbol run, drawText must leave the caller's font set on the context.
    EXPECT_EQ (g.getCurrentFont(), font);

    // Ink from the left edge to past the arrow: three glyphs in a row.
    const auto ink = LookTest::inkBounds (image);
    EXPECT_LT (ink.getX(), 4);
    // The right edge of the ink must pass the advance of "A" plus the arrow by 2 pixels, which
    // only a drawn "B" can supply.
    EXPECT_GT ((float) ink.getRight(), VarnDraw::stringAdvance (font, "A" + arrow) + 2.0f);
}

TEST_F (VarnDrawTest, AdvanceCountsTrailingSpaces)
{
    // An empty string has no advance at all.
    EXPECT_EQ (VarnDraw::stringAdvance (font, ""), 0.0f);
    // Each trailing space must add more than a pixel, so trailing whitespace is not trimmed from
    // the measurement.
    EXPECT_GT (VarnDraw::stringAdvance (font, "A "), VarnDraw::stringAdvance (font, "A") + 1.0f);
    EXPECT_GT (VarnDraw::stringAdvance (font, "A  "), VarnDraw::stringAdvance (font, "A "));
    EXPECT_GT (VarnDraw::stringAdvance (font, " "), 1.0f);
}

TEST_F (VarnDrawTest, LetterSpacingAddsTrackingBetweenCharacters)
{
    // Tracking is added once per gap, so n characters gain (n - 1) times the tracking. For
    // example, "DRIVE" with 4 has four gaps, giving 16. With -1.5 it gives -6.
    const struct
    {
        juce::String text;
        float tracking;
        float added;
    } cases[] = {
        { "D", 4.0f, 0.0f }, // one character: no gaps
        { "DRIVE", 4.0f, 16.0f },
        { "DRIVE", -1.5f, -6.0f },
        { "A" + kSymbols[0], 10.0f, 10.0f }, // two code points, four UTF-8 bytes
    };

    for (const auto& c : cases)
    {
        // The untracked width is the sum of the advances of each single-code-point substring. For
        // the last case that is two pieces, not four bytes.
        float plain = 0.0f;
        for (int i = 0; i < c.text.length(); ++i)
            plain += VarnDraw::stringAdvance (font, c.text.substring (i, i + 1));

        // With zero tracking, the width must match the per-character sum to 0.001. Characters are
        // measured one by one, not as a whole string.
        EXPECT_NEAR (VarnDraw::letterSpacedWidth (font, c.text, 0.0f), plain, 1.0e-3f) << c.text;
        EXPECT_NEAR (VarnDraw::letterSpacedWidth (font, c.text, c.tracking), plain + c.added, 1.0e-3f) << c.text;
    }

    // An empty string stays at zero width with positive tracking; no negative gap count is
    // applied.
    EXPECT_EQ (VarnDraw::letterSpacedWidth (font, {}, 5.0f), 0.0f);
}

TEST_F (VarnDrawTest, JustificationAnchorsTheTextAtX)
{
    const juce::String text ("DRIVE");
    // The expected ink positions below all derive from this tracked width at tracking 3.
    const float width = VarnDraw::letterSpacedWidth (font, text, 3.0f);

    // x = 100 becomes the left edge, the centre or the right edge. For a width of 80, the centred
    // cases expect ink from 60 to 140.
    const struct
    {
        juce::Justification justification;
        float expectedLeft;
    } cases[] = {
        { juce::Justification::left, 100.0f },
        { juce::Justification::centred, 100.0f - width / 2.0f },
        { juce::Justification::horizontallyCentred, 100.0f - width / 2.0f },
        { juce::Justification::right, 100.0f - width },
        { juce::Justification::centredRight, 100.0f - width },
    };

    for (const auto& c : cases)
    {
        auto image = LookTest::blankImage (200, 40);
        {
            juce::Graphics g (image);
            g.setFont (font);
            g.setColour (juce::Colours::white);
            VarnDraw::drawLetterSpaced (g, text, 100.0f, 30.0f, 3.0f, c.justification);
        }

        const auto ink = LookTest::inkBounds (image);
        // Ink is compared within 3 pixels on the left and 4 on the right, not exactly, because
        // glyph side bearings separate ink bounds from advance widths.
        EXPECT_NEAR ((float) ink.getX(), c.expectedLeft, 3.0f) << c.justification.getFlags();
        EXPECT_NEAR ((float) ink.getRight(), c.expectedLeft + width, 4.0f) << c.justification.getFlags();
    }
}

TEST_F (VarnDrawTest, EmptyGlowTextDrawsNothing)
{
    // A fresh cache, so anything found in it afterwards came from the empty-text call.
    PhosphorGlow::Cache cache;
    auto image = LookTest::blankImage (60, 40);
    {
        juce::Graphics g (image);
        g.setFont (font);
        VarnDraw::drawGlowText (g, {}, 30.0f, 30.0f, 2.0f, juce::Colours::white, juce::Justification::centred);
        VarnDraw::drawGlowTextCached (g, cache, {}, 30.0f, 30.0f, 2.0f, juce::Colours::white, juce::Justification::centred);
    }

    // A threshold of 0 counts even the faintest pixel, so neither call may leave any ink.
    EXPECT_FALSE (LookTest::hasInk (image, juce::Colours::transparentBlack, 0));
    // The cached call must not render halos for empty text.
    EXPECT_TRUE (cache.tightHalo.isNull());
}

TEST_F (VarnDrawTest, GlowTextGlowsAroundTheCrispText)
{
    auto crisp = LookTest::blankImage (120, 50);
    auto glowing = LookTest::blankImage (120, 50);

    // The same text, position and tracking are drawn crisp into one image and glowing into the
    // other, so their ink bounds can be compared.
    for (auto* image : { &crisp, &glowing })
    {
        juce::Graphics g (*image);
        g.setFont (font);
        g.setColour (juce::Colours::white);

        if (image == &crisp)
            VarnDraw::drawLetterSpaced (g, "TP", 60.0f, 32.0f, 2.0f, juce::Justification::centred);
        else
            VarnDraw::drawGlowText (g, "TP", 60.0f, 32.0f, 2.0f, juce::Colours::white, juce::Justification::centred);
    }

    const auto crispInk = LookTest::inkBounds (crisp, juce::Colours::transparentBlack, 0);
    const auto glowInk = LookTest::inkBounds (glowing, juce::Colours::transparentBlack, 0);
    EXPECT_TRUE (glowInk.contains (crispInk));
    // The glow must contain the crisp text and be more than 8 pixels wider than it.
    EXPECT_GT (glowInk.getWidth(), crispInk.getWidth() + 8);
}

TEST_F (VarnDrawTest, GlowTextCacheKeyFollowsWhatChangesThePixels)
{
    // Each expectation below changes exactly one argument of this base key. Each change must give
    // a different key, and identical arguments must give an equal one.
    const auto base = VarnDraw::glowTextKey ("-14.2", juce::Colours::orange, 10.0f, 20.0f, 14.9f);

    EXPECT_EQ (base, VarnDraw::glowTextKey ("-14.2", juce::Colours::orange, 10.0f, 20.0f, 14.9f));
    EXPECT_NE (base, VarnDraw::glowTextKey ("-14.3", juce::Colours::orange, 10.0f, 20.0f, 14.9f));
    EXPECT_NE (base, VarnDraw::glowTextKey ("-14.2", juce::Colours::yellow, 10.0f, 20.0f, 14.9f));
    EXPECT_NE (base, VarnDraw::glowTextKey ("-14.2", juce::Colours::orange, 10.5f, 20.0f, 14.9f));
    EXPECT_NE (base, VarnDraw::glowTextKey ("-14.2", juce::Colours::orange, 10.0f, 21.0f, 14.9f));
    EXPECT_NE (base, VarnDraw::glowTextKey ("-14.2", juce::Colours::orange, 10.0f, 20.0f, 15.0f));
    // x and y are mixed in order, so swapping them is a different key.
    EXPECT_NE (VarnDraw::glowTextKey ("A", juce::Colours::orange, 1.0f, 2.0f, 3.0f),
               VarnDraw::glowTextKey ("A", juce::Colours::orange, 2.0f, 1.0f, 3.0f));

    // Reuse in practice: same text and place reuses, new text re-renders.
    PhosphorGlow::Cache cache;
    auto image = LookTest::blankImage (120, 50);
    juce::Graphics g (image);
    g.setFont (font);

    // The first cached draw renders the halos.
    VarnDraw::drawGlowTextCached (g, cache, "-14.2", 60.0f, 30.0f, 1.0f, juce::Colours::orange, juce::Justification::centred);
    const auto first = cache.tightHalo;
    VarnDraw::drawGlowTextCached (g, cache, "-14.2", 60.0f, 30.0f, 1.0f, juce::Colours::orange, juce::Justification::centred);
    // juce::Image equality means the same underlying image, so this shows the halo was kept rather
    // than rendered again.
    EXPECT_TRUE (cache.tightHalo == first);
    VarnDraw::drawGlowTextCached (g, cache, "-14.3", 60.0f, 30.0f, 1.0f, juce::Colours::orange, juce::Justification::centred);
    EXPECT_FALSE (cache.tightHalo == first);
}

TEST_F (VarnDrawTest, CachedPathReRendersInAnotherColour)
{
    juce::Path arc;
    // An arc of radius 30 around (50, 50).
    arc.addCentredArc (50.0f, 50.0f, 30.0f, 30.0f, 0.0f, -2.0f, 2.0f, true);

    PhosphorGlow::Cache cache;
    auto image = LookTest::blankImage (100, 100);
    juce::Graphics g (image);

    // Key 99, a stroke argument of 2 and glow level 2.
    VarnDraw::strokeGlowPathCached (g, cache, 99, arc, juce::Colours::orange, 2.0f, 2);
    const auto first = cache.tightHalo;
    const auto firstKey = cache.key;
    // The cached region is the level-2 glow region of the arc's bounds grown by 2 on each side.
    EXPECT_EQ (cache.region, PhosphorGlow::getGlowRegion (arc.getBounds().expanded (2.0f), 2));

    VarnDraw::strokeGlowPathCached (g, cache, 99, arc, juce::Colours::orange, 2.0f, 2);
    EXPECT_TRUE (cache.tightHalo == first);

    // Only the colour changes, yet the halos must be rendered again.
    VarnDraw::strokeGlowPathCached (g, cache, 99, arc, juce::Colours::yellow, 2.0f, 2);
    EXPECT_FALSE (cache.tightHalo == first);
    EXPECT_NE (cache.key, firstKey);
    // The stored key combines the caller's key 99 with the colour's ARGB value through mixKey.
    EXPECT_EQ (cache.key, VarnDraw::mixKey (99, juce::Colours::yellow.getARGB()));
}

TEST_F (VarnDrawTest, GlowCircleIsCentredOnItsDisc)
{
    auto image = LookTest::blankImage (60, 60);
    {
        juce::Graphics g (image);
        // A disc of radius 6 centred at (30, 30) at glow level 1.
        VarnDraw::fillGlowCircle (g, { 30.0f, 30.0f }, 6.0f, juce::Colours::white, 1);
    }

    // The centre pixel is exactly white, because the crisp disc is drawn over its halos.
    EXPECT_EQ (image.getPixelAt (30, 30), juce::Colours::white);
    const auto ink = LookTest::inkBounds (image, juce::Colours::transparentBlack, 0);
    EXPECT_NEAR (ink.getCentreX(), 30, 1);
    EXPECT_NEAR (ink.getCentreY(), 30, 1);
    EXPECT_LE (ink.getWidth(), 36); // the 36-pixel region of a level-1 glow
    // More than 20 pixels wide, so the halo reaches at least 4 pixels past each side of the
    // 12-pixel disc.
    EXPECT_GT (ink.getWidth(), 20);
}
