#pragma once

#include <juce_graphics/juce_graphics.h>

/** The fonts compiled into the plug-in. */
namespace Varn::EmbeddedFonts
{
/** A copy of the VT323 Regular font file. */
juce::MemoryBlock getDisplayFontData();

/** A typeface made from font file data, or null when the data is not a
    well-formed font file or the platform refuses it (some platforms hand
    back an empty typeface instead of null; that counts as refused too). */
juce::Typeface::Ptr createTypeface (const void* data, size_t size);

/** The small symbol font with the glyphs VT323 lacks (see
    VarnDraw::needsSymbolFallback). Created once; may be null if refused. */
juce::Typeface::Ptr getSymbolTypeface();
} // namespace Varn::EmbeddedFonts
