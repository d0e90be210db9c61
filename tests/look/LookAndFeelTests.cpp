/*
 * Checks PhosphorLookAndFeel against the PhosphorTheme it is built from, by reading its colour
 * table and by drawing sliders into images and sampling pixels. The fixture owns one theme and a
 * look-and-feel made from it. Tests change the theme's intensity and then call updateColours
 * before reading colours back. Ink colours are expected as theme levels through the level helper,
 * and backgrounds as theme.background, so the checks hold at either intensity. Linear and rotary
 * sliders are checked by pixel position, and other slider styles must match the stock
 * LookAndFeel_V4 drawing exactly.
 */
#include "LookTestSupport.h"

#include "look/JuceCompat.h"
#include "look/PhosphorLookAndFeel.h"
#include "look/PhosphorTheme.h"

namespace
{
class PhosphorLookAndFeelTest : public ::testing::Test
{
protected:
    // Declared before laf, so it is constructed first: members initialise in declaration order,
    // and laf is built from this theme.
    PhosphorTheme theme;
    PhosphorLookAndFeel laf { theme };
    // A default slider, passed only because the drawing calls need one.
    juce::Slider slider;

    // Theme colour for a ramp level at the theme's current intensity, so each expectation moves
    // with setIntensity.
    juce::Colour level (float l) const { return theme.getColor (l); }

    // A 101 x 21 horizontal slider: the track runs along pixel row 10.
    juce::Image drawLinear (float sliderPos)
    {
        // Pre-filled with the theme background so pixels the look-and-feel leaves alone compare
        // equal to theme.background.
        auto image = LookTest::blankImage (101, 21, theme.background);
        juce::Graphics g (image);
        // The slider range is 0 to 101 pixels, so sliderPos is a pixel x: 50.5 is the exact middle
        // of the 101-pixel width.
        laf.drawLinearSlider (g, 0, 0, 101, 21, sliderPos, 0.0f, 101.0f, juce::Slider::LinearHorizontal, slider);
        return image;
    }
};
} // namespace

TEST_F (PhosphorLookAndFeelTest, ColourTableFollowsTheIntensity)
{
    const struct
    {
        int id;
        float level;
    } themed[] = {
        { juce::DocumentWindow::textColourId, 0.70f },
        { juce::Label::textColourId, 0.70f },
        { juce::TextButton::textColourOffId, 0.70f },
        { juce::TextButton::textColourOnId, 0.85f },
        { juce::Slider::textBoxTextColourId, 0.70f },
        { juce::Slider::textBoxOutlineColourId, 0.30f },
    };

    // Ids expected to paint the plain theme background at either intensity.
    const int grounded[] = {
        juce::ResizableWindow::backgroundColourId,
        juce::TextButton::buttonColourId,
        juce::Slider::textBoxBackgroundColourId,
    };

    // Both ends of the intensity range; updateColours runs after each setIntensity so findColour
    // reads colours taken from the new intensity.
    for (const float percent : { 0.0f, 100.0f })
    {
        theme.setIntensity (percent);
        laf.updateColours();

        for (const auto& c : themed)
            EXPECT_EQ (laf.findColour (c.id), level (c.level)) << std::hex << c.id << " at " << percent << " %";

        for (const int id : grounded)
            EXPECT_EQ (laf.findColour (id), theme.background) << std::hex << id;

        // Labels get no fill of their own at either intensity.
        EXPECT_EQ (laf.findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
    }
}

TEST_F (PhosphorLookAndFeelTest, DefaultTypefaceIsTheDisplayFont)
{
    const auto typeface = laf.getTypefaceForFont (Varn::makeDefaultFont (12.0f));
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "VT323");
}

TEST_F (PhosphorLookAndFeelTest, TextButtonFontIgnoresTheButtonHeight)
{
    juce::TextButton button;

    // A small and a large height must both give the same 12-point theme font.
    for (const int height : { 10, 40 })
    {
        const auto font = laf.getTextButtonFont (button, height);
        EXPECT_EQ (font, theme.getFont (12.0f)) << height;
        EXPECT_EQ (font.getTypefaceName(), "VT323");
    }
}

TEST_F (PhosphorLookAndFeelTest, LinearFillGrowsFromTheMiddle)
{
    // The fill runs from the middle (50.5) to the thumb. At 0 it covers the left samples, at 101
    // the right ones, and at 50.8 it spans only 0.3 px, reaching neither x 40 nor x 60. Filled
    // track is level 0.70, bare track 0.30.
    const struct
    {
        const char* name;
        float pos;
        bool leftFilled, rightFilled;
    } cases[] = {
        { "middle", 50.5f, false, false },
        { "left end", 0.0f, true, false },
        { "right end", 101.0f, false, true },
        { "a hair off the middle", 50.8f, false, false },
    };

    for (const auto& c : cases)
    {
        const auto image = drawLinear (c.pos);

        // Samples on row 10, the track row, well away from the middle.
        for (const int x : { 10, 25, 40 })
            EXPECT_EQ (image.getPixelAt (x, 10), level (c.leftFilled ? 0.70f : 0.30f)) << c.name << " x " << x;

        for (const int x : { 60, 75, 90 })
            EXPECT_EQ (image.getPixelAt (x, 10), level (c.rightFilled ? 0.70f : 0.30f)) << c.name << " x " << x;

        // Nothing but the track on the rows away from the thumb and mark.
        EXPECT_EQ (image.getPixelAt (25, 3), theme.background) << c.name;
    }
}

TEST_F (PhosphorLookAndFeelTest, LinearThumbAndCentreMark)
{
    // Thumb at x 20.5, far from the centre mark at x 50.
    const auto image = drawLinear (20.5f);

    // Tall thin thumb through almost the full height, short wide one in the middle.
    EXPECT_EQ (image.getPixelAt (20, 2), level (0.85f));
    EXPECT_EQ (image.getPixelAt (20, 18), level (0.85f));
    // Column 22 is outside the thin part, so row 8 hits the wide part and row 3 lies above it.
    EXPECT_EQ (image.getPixelAt (22, 8), level (0.85f));
    EXPECT_EQ (image.getPixelAt (22, 3), theme.background);

    // Centre mark: 5 pixels tall at the slider's middle.
    EXPECT_TRUE (LookTest::areaContains (image, { 49, 8, 3, 1 }, level (0.40f), 40));
    // Five pixels centred on row 10 span rows 8 to 12, so row 5 stays bare.
    EXPECT_EQ (image.getPixelAt (50, 5), theme.background);
}

TEST_F (PhosphorLookAndFeelTest, OtherSliderStylesAreLeftToTheFramework)
{
    auto ours = LookTest::blankImage (21, 101, theme.background);
    // createCopy gives separate pixel data; a plain juce::Image copy would share pixels with ours.
    auto stock = ours.createCopy();
    {
        // Each Graphics lives in its own scope, so it is gone before the images are compared.
        juce::Graphics g (ours);
        laf.drawLinearSlider (g, 0, 0, 21, 101, 50.0f, 0.0f, 101.0f, juce::Slider::LinearVertical, slider);
    }
    {
        juce::Graphics g (stock);
        // The qualified call skips virtual dispatch and runs LookAndFeel_V4's own drawing as the
        // reference.
        laf.juce::LookAndFeel_V4::drawLinearSlider (g, 0, 0, 21, 101, 50.0f, 0.0f, 101.0f, juce::Slider::LinearVertical, slider);
    }
    EXPECT_TRUE (LookTest::imagesEqual (ours, stock));
}

TEST_F (PhosphorLookAndFeelTest, RotaryArcFollowsTheValue)
{
    // Box 100 x 100: R = 50, r = 46; the arc passes just left of 12 o'clock
    // at (47, 4), clear of the pointer when that points straight up.
    const float start = -2.4f, end = 2.4f;

    // Per case: the colour expected near the top of the arc, and where the pointer's middle should
    // land. For proportion 0 the angle is -2.4, so 50 + round(23 sin -2.4) = 34 and 50 - round(23
    // cos -2.4) = 67, giving (34, 67). At 0.5 the angle is 0, giving (50, 27). The top patch is
    // unfilled (0.30) at 0 and filled (0.70) once the value passes 12 o'clock.
    const struct
    {
        float proportion;
        float topLevel;
        juce::Point<int> pointerMid;
    } cases[] = {
        // clang-format off
        { 0.0f, 0.30f, { 50 + juce::roundToInt (23.0f * std::sin (start)), 50 - juce::roundToInt (23.0f * std::cos (start)) } },
        { 1.0f, 0.70f, { 50 + juce::roundToInt (23.0f * std::sin (end)),   50 - juce::roundToInt (23.0f * std::cos (end)) } },
        { 0.5f, 0.70f, { 50, 27 } },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        // A fresh image for each case, so an earlier pointer cannot satisfy a later check.
        auto image = LookTest::blankImage (100, 100, theme.background);
        {
            juce::Graphics g (image);
            laf.drawRotarySlider (g, 0, 0, 100, 100, c.proportion, start, end, slider);
        }

        EXPECT_TRUE (LookTest::areaContains (image, { 46, 3, 3, 3 }, level (c.topLevel), 4)) << c.proportion;
        EXPECT_TRUE (LookTest::areaContains (image, { c.pointerMid.x - 1, c.pointerMid.y - 1, 3, 3 }, level (0.85f), 4)) << c.proportion;
        EXPECT_EQ (image.getPixelAt (50, 50), level (0.85f)) << "centre dot";
        // The bottom gap between end and start shows only the faint full circle.
        EXPECT_TRUE (LookTest::areaContains (image, { 49, 94, 3, 3 }, level (0.18f), 4)) << c.proportion;
        // The arc from -2.4 to 2.4 rad leaves about 1.48 rad at the bottom uncovered, so no 0.30
        // track colour may appear there.
        EXPECT_FALSE (LookTest::areaContains (image, { 47, 92, 7, 7 }, level (0.30f), 4)) << c.proportion;
    }
}
