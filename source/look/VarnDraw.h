#pragma once

#include "PhosphorGlow.h"

#include <cstdint>

/** Drawing primitives of the editor: letter-spaced text, glowing text, paths
    and dots, and text drawing that renders the symbols the display font
    lacks (→ △ ★ ☆ ✔ ✘) from a small embedded symbol font.

    Text positions are target coordinates; y is the baseline. Of a
    justification only the horizontal part is used (centred, right, else
    left), except in drawText / drawFittedText. */
namespace VarnDraw
{
/** Whether a code point is drawn from the symbol font instead of the
    display font. */
bool needsSymbolFallback (juce::juce_wchar c) noexcept;

/** Whether any character of the text needs the symbol font. */
bool containsSymbols (const juce::String& text);

/** The symbol font matching a font's height, or the font itself when the
    symbol typeface is unavailable. */
juce::Font getSymbolFont (const juce::Font& font);

/** Advance width of the text, trailing spaces included. */
float stringAdvance (const juce::Font& font, const juce::String& text);

/** Width of the text drawn one character at a time with `tracking` extra
    space between characters. */
float letterSpacedWidth (const juce::Font& font, const juce::String& text, float tracking);

/** Letter-spaced text in the current colour and font, without glow. */
void drawLetterSpaced (juce::Graphics& g, const juce::String& text, float x, float y,
                       float tracking, juce::Justification justification);

/** Glowing letter-spaced text in the current font (glow level 1). */
void drawGlowText (juce::Graphics& g, const juce::String& text, float x, float y, float tracking,
                   juce::Colour colour, juce::Justification justification);

void drawGlowTextCached (juce::Graphics& g, PhosphorGlow::Cache& cache, const juce::String& text,
                         float x, float y, float tracking, juce::Colour colour,
                         juce::Justification justification);

/** Cache key drawGlowTextCached uses: text, colour, position and font height. */
std::uint64_t glowTextKey (const juce::String& text, juce::Colour colour, float x, float y, float height);

/** Glow bounds of drawGlowText for a font and width. */
juce::Rectangle<float> glowTextBounds (const juce::Font& font, float width, float x, float y,
                                       juce::Justification justification);

void strokeGlowPath (juce::Graphics& g, const juce::Path& path, juce::Colour colour,
                     float thickness, int level);

/** The colour is folded into the key, so one path key may be drawn in
    several colours. */
void strokeGlowPathCached (juce::Graphics& g, PhosphorGlow::Cache& cache, std::uint64_t key,
                           const juce::Path& path, juce::Colour colour, float thickness, int level);

/** As above, for a path that differs from the one the halos were made of
    only inside `changed` (see PhosphorGlow::drawGlowedCached). */
void strokeGlowPathCached (juce::Graphics& g, PhosphorGlow::Cache& cache, std::uint64_t key,
                           const juce::Path& path, juce::Colour colour, float thickness, int level,
                           juce::Rectangle<float> changed);

/** The bounds strokeGlowPathCached lays a path's halos over. */
juce::Rectangle<float> strokeGlowBounds (const juce::Path& path, float thickness);

void fillGlowCircle (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, int level);

/** As fillGlowCircle, keeping the halos while the disc stays the same. */
void fillGlowCircleCached (juce::Graphics& g, PhosphorGlow::Cache& cache, juce::Point<float> centre, float radius,
                           juce::Colour colour, int level);

/** Graphics::drawSingleLineText with symbol fallback. */
void drawSingleLineText (juce::Graphics& g, const juce::String& text, int x, int baselineY,
                         juce::Justification justification = juce::Justification::left);

/** Graphics::drawText with symbol fallback (text containing symbols is
    drawn on one line and not shortened). */
void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
               juce::Justification justification, bool useEllipsesIfTooBig = false);

/** Graphics::drawFittedText with symbol fallback (text containing symbols
    is drawn on one line, squeezed horizontally down to the minimum scale). */
void drawFittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                     juce::Justification justification, int maximumNumberOfLines,
                     float minimumHorizontalScale = 0.0f);

/** FNV-style mixing step used by the glow keys. */
constexpr std::uint64_t mixKey (std::uint64_t key, std::uint64_t value) noexcept
{
    return (key ^ value) * 1099511628211ull;
}
} // namespace VarnDraw
