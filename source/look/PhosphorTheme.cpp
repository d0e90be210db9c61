#include "PhosphorTheme.h"

#include "EmbeddedFonts.h"
#include "JuceCompat.h"

#include <cmath>

namespace
{
struct RampStop
{
    float level;
    juce::uint32 argb;
};

constexpr RampStop kRamp[] = {
    { 0.18f, 0xFF665000 },
    { 0.30f, 0xFF806600 },
    { 0.40f, 0xFFA88200 },
    { 0.55f, 0xFFFFD700 },
    { 0.70f, 0xFFFFE14D },
    { 0.85f, 0xFFFFE99B },
};

constexpr int kNumStops = (int) std::size (kRamp);

// Full INTENSITY (100 %) lifts every level by this much.
constexpr float kMaxIntensityShift = 0.2475f;

juce::Typeface::Ptr typefaceFrom (const juce::MemoryBlock& data)
{
    return Varn::EmbeddedFonts::createTypeface (data.getData(), data.getSize());
}
} // namespace

PhosphorTheme::PhosphorTheme()
    : PhosphorTheme (Varn::EmbeddedFonts::getDisplayFontData())
{
}

PhosphorTheme::PhosphorTheme (const juce::MemoryBlock& fontData)
    : typeface (typefaceFrom (fontData))
{
}

juce::Colour PhosphorTheme::getColor (float level) const noexcept
{
    // Tested before the offset: hot traces stay hot at every intensity.
    if (Varn::approximatelyEqual (level, hotLevel))
        return juce::Colour (hotColour);

    const float v = level + levelOffset;

    if (v <= kRamp[0].level)
        return juce::Colour (kRamp[0].argb);

    if (! (v < kRamp[kNumStops - 1].level)) // NaN lands on the top stop too
        return juce::Colour (kRamp[kNumStops - 1].argb);

    int hi = 1;
    while (hi < kNumStops - 1 && kRamp[hi].level < v)
        ++hi;

    const auto& lo = kRamp[hi - 1];
    const auto& up = kRamp[hi];
    const float t = juce::jlimit (0.0f, 1.0f, (v - lo.level) / (up.level - lo.level));
    return juce::Colour (lo.argb).interpolatedWith (juce::Colour (up.argb), t);
}

juce::Font PhosphorTheme::getFont (float size) const
{
    const float height = size * 1.15f * 1.18f;

    if (typeface != nullptr)
        return Varn::makeFont (typeface, height);

    return Varn::makeDefaultFont (height);
}

void PhosphorTheme::addListener (Listener* listener)
{
    listeners.add (listener); // ListenerList ignores duplicates
}

void PhosphorTheme::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

bool PhosphorTheme::setIntensity (float percent)
{
    if (std::isnan (percent))
        return false;

    const float offset = juce::jlimit (-1.0f, 1.0f, percent / 100.0f * kMaxIntensityShift);

    if (Varn::approximatelyEqual (offset, levelOffset))
        return false;

    levelOffset = offset;
    // GCC 12 takes ListenerList's iterator, which unlinks itself when it
    // goes out of scope, for a dangling pointer once call() is inlined.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call ([] (Listener& l) { l.themeChanged(); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    return true;
}
