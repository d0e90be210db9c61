/*
 * Draws text, strokes and discs for the editor. Characters the display font lacks go to the
 * embedded symbol font, and phosphor glow is added through PhosphorGlow. Text is split by
 * forEachRun into runs of symbol and plain characters. Each run is laid out in its own font into
 * one GlyphArrangement, then drawn under a saved graphics state. Widths are measured run by run
 * the same way, so the alignment of a mixed line matches where its glyphs land. The cached glow
 * variants build a 64-bit key from the values that change the picture.
 */
#include "VarnDraw.h"

#include "EmbeddedFonts.h"
#include "JuceCompat.h"

#include <bit>

namespace VarnDraw
{
namespace
{
bool symbolFontAvailable()
{
    // With no symbol typeface, every character counts as plain and stays in the caller's font.
    return Varn::EmbeddedFonts::getSymbolTypeface() != nullptr;
}

// Calls fn (run, isSymbolRun) for each stretch of the text that is drawn
// from one font.
template <typename Fn>
void forEachRun (const juce::String& text, Fn&& fn)
{
    if (text.isEmpty())
        return;

    const bool fallback = symbolFontAvailable();
    auto p = text.getCharPointer();
    auto runStart = p;
    // The kind is seeded from the first character, so the first comparison never emits an empty
    // run.
    bool runIsSymbols = fallback && needsSymbolFallback (*p);

    while (! p.isEmpty())
    {
        const auto here = p;
        const bool isSymbol = fallback && needsSymbolFallback (p.getAndAdvance());

        // "A→B" yields "A" plain, "→" symbol, then "B" plain. A run is flushed only when the kind
        // changes, and the last run after the loop.
        if (isSymbol != runIsSymbols)
        {
            fn (juce::String (runStart, here), runIsSymbols);
            runStart = here;
            runIsSymbols = isSymbol;
        }
    }

    fn (juce::String (runStart, p), runIsSymbols);
}

// The sentinel makes trailing spaces and kerning into the next character count.
float singleFontAdvance (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;

    juce::GlyphArrangement glyphs;
    // The left edge of the last glyph, the sentinel, is the x the next character would start at.
    // The huge width keeps the line from being curtailed.
    glyphs.addCurtailedLineOfText (font, text + "|", 0.0f, 0.0f, 1.0e10f, false);

    const int n = glyphs.getNumGlyphs();
    return n > 0 ? glyphs.getGlyph (n - 1).getLeft() : 0.0f;
}

// Lays the text out as one line from (x, baseline), each run in its own
// font; returns the x after the last run.
float addMixedLine (juce::GlyphArrangement& glyphs, const juce::Font& font, const juce::String& text,
                    float x, float baseline)
{
    const auto symbolFont = getSymbolFont (font);

    forEachRun (text, [&] (const juce::String& run, bool isSymbols) {
        const auto& runFont = isSymbols ? symbolFont : font;
        glyphs.addLineOfText (runFont, run, x, baseline);
        // Advancing by the run's advance rather than its glyph bounds starts the next run where
        // the font itself would place it.
        x += singleFontAdvance (runFont, run);
    });

    return x;
}

void drawArrangement (juce::Graphics& g, const juce::GlyphArrangement& glyphs)
{
    // Drawing glyphs switches the context's font; keep the caller's.
    juce::Graphics::ScopedSaveState state (g);
    glyphs.draw (g);
}

// The anchor x and width give the left edge: with x 100 and width 40, centred gives 80, right
// gives 60, and any other flag keeps 100.
float alignedLeft (float x, float width, juce::Justification justification)
{
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        return x - width / 2.0f;

    if (justification.testFlags (juce::Justification::right))
        return x - width;

    return x;
}
} // namespace

bool needsSymbolFallback (juce::juce_wchar c) noexcept
{
    // Only these six code points go to the symbol font; any other character the display font lacks
    // stays with the display font.
    switch (c)
    {
        case 0x2192: // →
        case 0x25B3: // △
        case 0x2605: // ★
        case 0x2606: // ☆
        case 0x2714: // ✔
        case 0x2718: // ✘
            return true;
        default:
            return false;
    }
}

bool containsSymbols (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (needsSymbolFallback (p.getAndAdvance()))
            return true;

    return false;
}

juce::Font getSymbolFont (const juce::Font& font)
{
    if (auto symbols = Varn::EmbeddedFonts::getSymbolTypeface())
        return Varn::withTypeface (font, symbols);

    return font;
}

float stringAdvance (const juce::Font& font, const juce::String& text)
{
    // Plain text is measured in one pass. Mixed text sums run advances, so kerning across a run
    // boundary is not counted.
    if (! containsSymbols (text))
        return singleFontAdvance (font, text);

    const auto symbolFont = getSymbolFont (font);
    float total = 0.0f;

    forEachRun (text, [&] (const juce::String& run, bool isSymbols) {
        total += singleFontAdvance (isSymbols ? symbolFont : font, run);
    });

    return total;
}

// Characters are measured one at a time, with no kerning, plus tracking between each pair: "ABC"
// with tracking 2 gives adv(A) + adv(B) + adv(C) + 4.
float letterSpacedWidth (const juce::Font& font, const juce::String& text, float tracking)
{
    const int n = text.length();

    if (n < 1)
        return 0.0f;

    float width = 0.0f;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        width += stringAdvance (font, juce::String::charToString (p.getAndAdvance()));

    return width + tracking * (float) (n - 1);
}

void drawLetterSpaced (juce::Graphics& g, const juce::String& text, float x, float y,
                       float tracking, juce::Justification justification)
{
    const auto font = g.getCurrentFont();
    // Justification needs the full width first, measured with the same per-character advances used
    // for placement below.
    x = alignedLeft (x, letterSpacedWidth (font, text, tracking), justification);

    const bool fallback = symbolFontAvailable();
    // Each character's x is rounded only where it is placed, while x accumulates unrounded, so
    // rounding errors do not build up along the line.
    const auto baseline = (float) juce::roundToInt (y);

    // Each character placed as a line of its own at its rounded position,
    // as the framework's single-line text does, but laid out here in one
    // arrangement: its shared cache of laid-out lines would be searched
    // (comparing fonts and texts) once per character.
    juce::GlyphArrangement glyphs;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto character = juce::String::charToString (c);

        if (character.isEmpty())
            continue;

        const auto& characterFont = fallback && needsSymbolFallback (c) ? getSymbolFont (font) : font;
        glyphs.addLineOfText (characterFont, character, (float) juce::roundToInt (x), baseline);
        // Per-character advance plus tracking, exactly as letterSpacedWidth counts it, so the
        // drawn width equals the measured width.
        x += singleFontAdvance (characterFont, character) + tracking;
    }

    drawArrangement (g, glyphs);
}

juce::Rectangle<float> glowTextBounds (const juce::Font& font, float width, float x, float y,
                                       juce::Justification justification)
{
    const float h = font.getHeight();
    // y is the baseline, so the box starts one font height above it, adds 2 px on each side, and
    // is 1.35 heights tall. For height 16, width 100, left 80 and y 50 it is (78, 34, 104, 21.6).
    return { alignedLeft (x, width, justification) - 2.0f, y - h, width + 4.0f, 1.35f * h };
}

std::uint64_t glowTextKey (const juce::String& text, juce::Colour colour, float x, float y, float height)
{
    // Only these five values go into the key. x, y and height enter as raw float bits, so any
    // sub-pixel move makes a new key.
    auto key = (std::uint64_t) text.hashCode64();
    key = mixKey (key, colour.getARGB());
    key = mixKey (key, std::bit_cast<std::uint32_t> (x));
    key = mixKey (key, std::bit_cast<std::uint32_t> (y));
    key = mixKey (key, std::bit_cast<std::uint32_t> (height));
    return key;
}

void drawGlowText (juce::Graphics& g, const juce::String& text, float x, float y, float tracking,
                   juce::Colour colour, juce::Justification justification)
{
    if (text.isEmpty())
        return;

    const auto font = g.getCurrentFont();
    const auto bounds = glowTextBounds (font, letterSpacedWidth (font, text, tracking), x, y, justification);

    // The content draws into PhosphorGlow's own target, so the caller's font and colour are set on
    // it again.
    PhosphorGlow::drawGlowed (g, bounds, 1, [&] (juce::Graphics& target) {
        target.setFont (font);
        target.setColour (colour);
        drawLetterSpaced (target, text, x, y, tracking, justification);
    });
}

void drawGlowTextCached (juce::Graphics& g, PhosphorGlow::Cache& cache, const juce::String& text,
                         float x, float y, float tracking, juce::Colour colour,
                         juce::Justification justification)
{
    if (text.isEmpty())
        return;

    const auto font = g.getCurrentFont();
    const auto bounds = glowTextBounds (font, letterSpacedWidth (font, text, tracking), x, y, justification);
    const auto key = glowTextKey (text, colour, x, y, font.getHeight());

    PhosphorGlow::drawGlowedCached (g, cache, key, bounds, 1, [&] (juce::Graphics& target) {
        target.setFont (font);
        target.setColour (colour);
        drawLetterSpaced (target, text, x, y, tracking, justification);
    });
}

namespace
{
PhosphorGlow::Content strokeContent (const juce::Path& path, juce::Colour colour, float thickness)
{
    // The path is captured by reference, so the returned content is valid only while the caller's
    // path lives.
    return [&path, colour, thickness] (juce::Graphics& target) {
        target.setColour (colour);
        target.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved,
                                                       juce::PathStrokeType::rounded));
    };
}
} // namespace

void strokeGlowPath (juce::Graphics& g, const juce::Path& path, juce::Colour colour,
                     float thickness, int level)
{
    PhosphorGlow::drawGlowed (g, path.getBounds().expanded (thickness), level,
                              strokeContent (path, colour, thickness));
}

void strokeGlowPathCached (juce::Graphics& g, PhosphorGlow::Cache& cache, std::uint64_t key,
                           const juce::Path& path, juce::Colour colour, float thickness, int level)
{
    // Forwards with a default-constructed changed rectangle.
    strokeGlowPathCached (g, cache, key, path, colour, thickness, level, {});
}

void strokeGlowPathCached (juce::Graphics& g, PhosphorGlow::Cache& cache, std::uint64_t key,
                           const juce::Path& path, juce::Colour colour, float thickness, int level,
                           juce::Rectangle<float> changed)
{
    // Colour is mixed into the caller's key, so a recoloured path gets its own entry. The caller's
    // key must identify the path and thickness.
    PhosphorGlow::drawGlowedCached (g, cache, mixKey (key, colour.getARGB()), strokeGlowBounds (path, thickness), level,
                                    strokeContent (path, colour, thickness), changed);
}

juce::Rectangle<float> strokeGlowBounds (const juce::Path& path, float thickness)
{
    return path.getBounds().expanded (thickness);
}

void fillGlowCircle (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, int level)
{
    const juce::Rectangle<float> disc (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);

    PhosphorGlow::drawGlowed (g, disc, level, [disc, colour] (juce::Graphics& target) {
        target.setColour (colour);
        target.fillEllipse (disc);
    });
}

void fillGlowCircleCached (juce::Graphics& g, PhosphorGlow::Cache& cache, juce::Point<float> centre, float radius,
                           juce::Colour colour, int level)
{
    const juce::Rectangle<float> disc (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    // The centre is in 1/64 px units, x in the high 32 bits and y in the low ones: centre (10.5,
    // 3.25) gives 672 << 32 | 208. The colour seeds the key, and the radius is mixed in next.
    auto key = mixKey (colour.getARGB(), (std::uint64_t) juce::roundToInt (centre.x * 64.0f) << 32 | (std::uint32_t) juce::roundToInt (centre.y * 64.0f));
    key = mixKey (key, (std::uint64_t) juce::roundToInt (radius * 64.0f));

    PhosphorGlow::drawGlowedCached (g, cache, key, disc, level, [disc, colour] (juce::Graphics& target) {
        target.setColour (colour);
        target.fillEllipse (disc);
    });
}

void drawSingleLineText (juce::Graphics& g, const juce::String& text, int x, int baselineY,
                         juce::Justification justification)
{
    // Text needing no symbol font goes straight to the framework.
    if (! containsSymbols (text) || ! symbolFontAvailable())
    {
        g.drawSingleLineText (text, x, baselineY, justification);
        return;
    }

    const auto font = g.getCurrentFont();
    const float left = alignedLeft ((float) x, stringAdvance (font, text), justification);

    juce::GlyphArrangement glyphs;
    addMixedLine (glyphs, font, text, left, (float) baselineY);
    drawArrangement (g, glyphs);
}

void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
               juce::Justification justification, bool useEllipsesIfTooBig)
{
    if (! containsSymbols (text) || ! symbolFontAvailable())
    {
        g.drawText (text, area, justification, useEllipsesIfTooBig);
        return;
    }

    // Mixed text ignores useEllipsesIfTooBig; it reaches only the framework call above.
    if (area.isEmpty())
        return;

    juce::GlyphArrangement glyphs;
    // The line is laid out at the origin, and justifyGlyphs then moves the whole block into the
    // area.
    addMixedLine (glyphs, g.getCurrentFont(), text, 0.0f, 0.0f);

    if (const int n = glyphs.getNumGlyphs(); n > 0)
    {
        glyphs.justifyGlyphs (0, n, area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification);
        drawArrangement (g, glyphs);
    }
}

void drawFittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                     juce::Justification justification, int maximumNumberOfLines,
                     float minimumHorizontalScale)
{
    if (! containsSymbols (text) || ! symbolFontAvailable())
    {
        g.drawFittedText (text, area, justification, maximumNumberOfLines, minimumHorizontalScale);
        return;
    }

    if (area.isEmpty())
        return;

    juce::GlyphArrangement glyphs;
    const auto font = g.getCurrentFont();
    const float width = addMixedLine (glyphs, font, text, 0.0f, 0.0f);
    const int n = glyphs.getNumGlyphs();

    if (n == 0)
        return;

    // Mixed text stays on one line, whatever maximumNumberOfLines says. A width of 150 in a 100 px
    // area asks for scale 0.667, which is raised to 0.7, so the text still spans 105 px.
    if (width > (float) area.getWidth())
    {
        // The framework's default lower limit when none is given.
        const float minScale = minimumHorizontalScale > 0.0f ? minimumHorizontalScale : 0.7f;
        glyphs.stretchRangeOfGlyphs (0, n, juce::jmax (minScale, (float) area.getWidth() / width));
    }

    // Justifying after stretching places the narrowed width, not the original.
    glyphs.justifyGlyphs (0, n, (float) area.getX(), (float) area.getY(),
                          (float) area.getWidth(), (float) area.getHeight(), justification);
    drawArrangement (g, glyphs);
}
} // namespace VarnDraw
