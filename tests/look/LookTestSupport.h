/*
 * Header-only pixel helpers the look tests use to prepare images and judge what was drawn, with
 * per-channel tolerances. blankImage makes the canvas. channelDistance is the one measure that
 * coloursNear, inkBounds, hasInk and areaContains build on, while imagesEqual compares exactly. A
 * PrintTo overload lets GoogleTest print juce::Colour values in failure messages. pumpMessages is
 * only declared here and is defined in LookTestSupport.cpp.
 */
#pragma once

// Pixel helpers for the look tests: render into an image, compare colours,
// find ink.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <ostream>

namespace juce
{
// GoogleTest finds PrintTo by argument-dependent lookup, so it must sit in namespace juce.
// toDisplayString (true) includes alpha, so the hex shows all four channels.
inline void PrintTo (const Colour& c, std::ostream* os)
{
    *os << "0x" << c.toDisplayString (true).toStdString();
}
} // namespace juce

namespace LookTest
{
inline juce::Image blankImage (int w, int h, juce::Colour fill = juce::Colours::transparentBlack)
{
    // Passing true clears every pixel to transparent black, so a transparent fill needs no
    // drawing.
    juce::Image image (juce::Image::ARGB, w, h, true);

    if (! fill.isTransparent())
    {
        juce::Graphics g (image);
        g.fillAll (fill);
    }

    return image;
}

/** Largest difference of any channel. */
inline int channelDistance (juce::Colour a, juce::Colour b)
{
    // The result ranges from 0 to 255. For example, opaque pure red against opaque black differs
    // by 255 on red and 0 elsewhere, giving 255.
    return std::max ({ std::abs ((int) a.getAlpha() - (int) b.getAlpha()),
                       std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()) });
}

// Returns an AssertionResult so EXPECT_TRUE prints both colours on failure. The default tolerance
// of 1 absorbs a unit of rounding in any channel.
inline ::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance = 1)
{
    if (channelDistance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour 0x" << actual.toDisplayString (true)
                                         << " is not 0x" << expected.toDisplayString (true);
}

/** Bounds of the pixels that differ from `ground` by more than `threshold`. */
inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour ground = juce::Colours::transparentBlack,
                                       int threshold = 8)
{
    juce::Rectangle<int> bounds;
    bool any = false;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (channelDistance (image.getPixelAt (x, y), ground) > threshold)
            {
                const juce::Rectangle<int> px (x, y, 1, 1);
                // any records whether a pixel has been found, so the first hit sets bounds
                // directly instead of forming a union with the default empty rectangle.
                bounds = any ? bounds.getUnion (px) : px;
                any = true;
            }

    // With no pixel past the threshold this stays empty, which hasInk reads as no ink.
    return bounds;
}

inline bool hasInk (const juce::Image& image, juce::Colour ground = juce::Colours::transparentBlack, int threshold = 8)
{
    return ! inkBounds (image, ground, threshold).isEmpty();
}

/** Whether any pixel of the area is within `tolerance` of the colour. */
inline bool areaContains (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 2)
{
    // Clipping keeps getPixelAt inside the image; an area wholly outside the image yields false.
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (image.getPixelAt (x, y), colour) <= tolerance)
                return true;

    return false;
}

inline bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    // Images of different sizes are never equal; same-sized ones must match on every pixel
    // exactly, with no tolerance.
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** Dispatches pending messages (clicks, timers) for about `ms` milliseconds. */
void pumpMessages (int ms);
} // namespace LookTest
