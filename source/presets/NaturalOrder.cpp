/*
 * Orders two strings for natural sorting by walking both with character pointers in one loop.
 * Where both sit on a digit, it skips leading zeros and compares the whole digit runs, first by
 * length and then by their first differing digit. Anywhere else it compares a single code point
 * after locale-independent A to Z folding.
 */
#include "presets/NaturalOrder.h"

namespace
{
bool isDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

// Only A to Z fold, whatever the process locale: the order must not change
// with the host's locale settings.
juce::juce_wchar foldCase (juce::juce_wchar c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? (juce::juce_wchar) (c + ('a' - 'A')) : c;
}

int sign (juce::int64 v) noexcept
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}
} // namespace

int Varn::compareNatural (const juce::String& a, const juce::String& b)
{
    auto p = a.getCharPointer();
    auto q = b.getCharPointer();

    for (;;)
    {
        // The string that runs out first sorts first, so "a" precedes "a1".
        if (p.isEmpty())
            return q.isEmpty() ? 0 : -1;

        if (q.isEmpty())
            return 1;

        const auto cp = *p;
        const auto cq = *q;

        if (isDigit (cp) && isDigit (cq))
        {
            while (*p == '0')
                ++p;

            while (*q == '0')
                ++q;

            // Equal-length runs without leading zeros order like their first
            // differing digit; a longer run is a larger number.
            auto runP = p;
            auto runQ = q;
            int lengthP = 0, lengthQ = 0, firstDifference = 0;

            // Example: "0120" against "13" skips the zero, giving runs "120" and "13". The first
            // difference is -1, but lengths 3 and 2 decide, so the result is 1.
            while (isDigit (*runP) && isDigit (*runQ))
            {
                if (firstDifference == 0)
                    firstDifference = sign ((juce::int64) *runP - (juce::int64) *runQ);

                ++runP;
                ++runQ;
                ++lengthP;
                ++lengthQ;
            }

            while (isDigit (*runP))
            {
                ++runP;
                ++lengthP;
            }

            while (isDigit (*runQ))
            {
                ++runQ;
                ++lengthQ;
            }

            if (lengthP != lengthQ)
                return lengthP < lengthQ ? -1 : 1;

            if (firstDifference != 0)
                return firstDifference;

            // Equal runs such as "007" and "7" are consumed, and the comparison goes on after
            // them.
            p = runP;
            q = runQ;
            continue;
        }

        const auto lp = foldCase (cp);
        const auto lq = foldCase (cq);

        if (lp != lq)
            return lp < lq ? -1 : 1;

        ++p;
        ++q;
    }
}
