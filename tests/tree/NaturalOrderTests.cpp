#include "presets/NaturalOrder.h"

#include <gtest/gtest.h>

namespace
{
int sign (int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

struct OrderCase
{
    const char* first;
    const char* second;
    int expected; // sign of the comparison
};

// clang-format off
const OrderCase kOrderCases[] = {
    { "Take 2",  "Take 10",  -1 },
    { "take2",   "Take02",    0 },
    { "_x",      "ax",       -1 },
    { "_x",      "Ax",       -1 },
    { "a1",      "B2",       -1 },
    { "B2",      "B10",      -1 },
    { "v01",     "v1",        0 },
    { "abc",     "ABC",       0 },
    { "a",       "a1",       -1 },
    { "",        "",          0 },
    { "",        "a",        -1 },
    { "a10b2",   "a10b10",   -1 },
    { "a0",      "a00",       0 },
    { "x0y",     "x00z",     -1 },
    // Digit runs past 64 bits: the larger number sorts last, whatever the
    // value would wrap to in a machine integer.
    { "x9223372036854775807",  "x9223372036854775808",   -1 },
    { "x18446744073709551615", "x18446744073709551616",  -1 },
    { "x99999999999999999999", "x100000000000000000000", -1 },
    { "x00000000000000000000000000000001", "x1",          0 },
    { "x123456789012345678901234567890b", "x123456789012345678901234567890a", 1 },
    { "x123456789012345678901234567891", "x123456789012345678901234567890", 1 },
};
// clang-format on
} // namespace

TEST (NaturalOrder, OrdersByValueAndFoldsOnlyLatinCapitals)
{
    for (const auto& c : kOrderCases)
    {
        const juce::String a (c.first), b (c.second);
        EXPECT_EQ (sign (Varn::compareNatural (a, b)), c.expected) << c.first << " vs " << c.second;
        EXPECT_EQ (sign (Varn::compareNatural (b, a)), -c.expected) << c.second << " vs " << c.first;
    }
}

TEST (NaturalOrder, OnlyAsciiLettersFoldCase)
{
    // U+00C4 and U+00E4 differ: the order must not depend on the locale.
    const auto upper = juce::String (juce::CharPointer_UTF8 ("\xc3\x84"));
    const auto lower = juce::String (juce::CharPointer_UTF8 ("\xc3\xa4"));
    EXPECT_LT (Varn::compareNatural (upper, lower), 0);
    EXPECT_LT (Varn::compareNatural ("z", upper), 0);
}
