#pragma once

#include <juce_core/juce_core.h>

namespace Varn
{
/** Orders names the way people count: digit runs compare by their value
    ("Take 2" before "Take 10", "take2" equal to "Take02"), everything else
    code point by code point with A to Z folded to lower case. Digit runs of
    any length compare without conversion to a machine integer, so a run
    longer than 64 bits still orders by its value.
    Returns a negative number when a sorts first, 0 when equal, else positive. */
int compareNatural (const juce::String& a, const juce::String& b);
} // namespace Varn
