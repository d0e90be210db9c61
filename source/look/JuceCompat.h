#pragma once

// The few framework calls whose spelling differs between JUCE 7 and JUCE 8.
// Everything version-dependent lives here; the rest of the code calls these.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Varn
{
/** A plain font in the given typeface at the given height. */
inline juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (typeface)).withHeight (height);
#else
    return juce::Font (typeface).withHeight (height);
#endif
}

/** A plain font of the default sans-serif family at the given height. */
inline juce::Font makeDefaultFont (float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height));
#else
    return juce::Font (height);
#endif
}

/** A typeface from font file data in memory (null or empty when refused). */
inline juce::Typeface::Ptr createTypefaceFromMemory (const void* data, size_t size)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Typeface::createSystemTypefaceFor (juce::Span<const std::byte> (static_cast<const std::byte*> (data), size));
#else
    return juce::Typeface::createSystemTypefaceFor (data, size);
#endif
}

/** The same font with another typeface, keeping height and horizontal scale. */
inline juce::Font withTypeface (const juce::Font& font, const juce::Typeface::Ptr& typeface)
{
    return makeFont (typeface, font.getHeight()).withHorizontalScale (font.getHorizontalScale());
}

/** The bold variant of a font, without losing an embedded typeface. JUCE 7
    looks bold faces up by family name among the installed fonts, which never
    finds a typeface made from memory and silently switches family; there the
    font keeps its typeface at regular weight instead. */
inline juce::Font boldened (const juce::Font& font)
{
    auto bold = font.boldened();

#if JUCE_MAJOR_VERSION < 8
    const auto face = bold.getTypefacePtr();

    if (face == nullptr || face->getName() != font.getTypefaceName())
        return font;
#endif

    return bold;
}

/** Relative-or-absolute float comparison with the framework's default
    tolerances. JUCE 7 scales the tolerance by max (a, b), which makes every
    comparison of two negative numbers exact; JUCE 8 uses the magnitudes. */
template <typename Type>
bool approximatelyEqual (Type a, Type b) noexcept
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::approximatelyEqual (a, b);
#else
    if (a == b)
        return true;

    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<Type>::epsilon() * std::max (std::abs (a), std::abs (b))
           || diff < std::numeric_limits<Type>::min();
#endif
}
} // namespace Varn
