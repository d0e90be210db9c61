/*
 * Pins PhosphorTheme's colour ramp, intensity handling, listener notification and fonts.
 * setIntensity turns a percentage into a level offset, read back with getLevelOffset, and returns
 * whether that offset really changed. getColor looks up the shifted level on a six-stop ramp that
 * clamps at both ends, while level 0.95 maps to a fixed hot colour. Listeners hear only real
 * changes. Font tests cover the embedded typeface and the fallback used when font data is refused.
 */
#include "LookTestSupport.h"

#include "look/EmbeddedFonts.h"
#include "look/JuceCompat.h"
#include "look/PhosphorTheme.h"
#include "look/VarnDraw.h"

#include <cmath>
#include <limits>

using LookTest::coloursNear;

namespace
{
// kStop0 and kStop5 are the colours of the first (0.18) and last (0.85) ramp stops in the table
// below; kHot is the colour expected at level 0.95.
constexpr juce::uint32 kStop0 = 0xFF665000;
constexpr juce::uint32 kStop5 = 0xFFFFE99B;
constexpr juce::uint32 kHot = 0xFFFFEEC2;

struct LevelCase
{
    float level;
    juce::uint32 argb;
};

// Counts themeChanged calls so tests can check how many notifications arrived.
class CountingListener : public PhosphorTheme::Listener
{
public:
    void themeChanged() override { ++calls; }
    int calls = 0;
};
} // namespace

TEST (PhosphorTheme, RampStopsAtZeroIntensity)
{
    const LevelCase cases[] = {
        { 0.18f, 0xFF665000 },
        { 0.30f, 0xFF806600 },
        { 0.40f, 0xFFA88200 },
        { 0.55f, 0xFFFFD700 },
        { 0.70f, 0xFFFFE14D },
        { 0.85f, 0xFFFFE99B },
    };

    PhosphorTheme theme;

    for (const auto& c : cases)
        EXPECT_EQ (theme.getColor (c.level), juce::Colour (c.argb)) << "level " << c.level;
}

TEST (PhosphorTheme, InterpolatesBetweenTheRightStops)
{
    // Halfway between two stops lands halfway between their colours; a
    // lookup off by one stop would land elsewhere.
    const struct
    {
        float level;
        juce::uint32 lo, hi;
    } cases[] = {
        // clang-format off
        { 0.24f,  0xFF665000, 0xFF806600 },
        { 0.35f,  0xFF806600, 0xFFA88200 },
        { 0.475f, 0xFFA88200, 0xFFFFD700 },
        { 0.625f, 0xFFFFD700, 0xFFFFE14D },
        { 0.775f, 0xFFFFE14D, 0xFFFFE99B },
        // clang-format on
    };

    PhosphorTheme theme;

    // Each level is the midpoint of two adjacent stops, for example 0.24 between 0.18 and 0.30, so
    // its colour must be the 50/50 blend of those two stops within one unit per channel.
    for (const auto& c : cases)
        EXPECT_TRUE (coloursNear (theme.getColor (c.level), juce::Colour (c.lo).interpolatedWith (juce::Colour (c.hi), 0.5f)))
            << "level " << c.level;
}

TEST (PhosphorTheme, BrightnessNeverFallsAsTheLevelRises)
{
    PhosphorTheme theme;

    for (const float percent : { 0.0f, 55.0f, 100.0f })
    {
        theme.setIntensity (percent);
        // Starts below any brightness, so level 0 always passes. The 1e-4 slack allows for float
        // rounding between equal colours.
        float previous = -1.0f;

        for (int i = 0; i <= 90; ++i)
        {
            const float level = (float) i / 100.0f;
            const float brightness = theme.getColor (level).getPerceivedBrightness();
            EXPECT_GE (brightness, previous - 1.0e-4f) << "level " << level << " at " << percent << " %";
            previous = brightness;
        }
    }
}

TEST (PhosphorTheme, HotLevelIgnoresIntensityButItsNeighbourDoesNot)
{
    PhosphorTheme theme;

    for (const float percent : { 0.0f, 55.0f, 100.0f, -500.0f, 500.0f })
    {
        theme.setIntensity (percent);
        // Even at -500 % or 500 % the hot level keeps its colour.
        EXPECT_EQ (theme.getColor (0.95f), juce::Colour (kHot)) << percent << " %";
    }

    for (const float percent : { 0.0f, 55.0f, 100.0f })
    {
        theme.setIntensity (percent);
        // At 100 % the shifted level 0.94 + 0.2475 exceeds 0.95, yet the result is kStop5 rather
        // than kHot, so the hot case is chosen on the unshifted level.
        EXPECT_EQ (theme.getColor (0.94f), juce::Colour (kStop5)) << percent << " %";
    }
}

TEST (PhosphorTheme, FullIntensityShiftsLevelsUpTheRamp)
{
    PhosphorTheme theme;
    ASSERT_TRUE (theme.setIntensity (100.0f));
    // 100 % gives an offset of 0.2475. Level 0.70 shifts to 0.9475, past the last stop, so it
    // clamps to kStop5. Level 0.10 shifts to 0.3475, which is (0.3475 - 0.30) / 0.10 = 0.475 of
    // the way from the 0.30 stop to the 0.40 stop.
    EXPECT_NEAR (theme.getLevelOffset(), 0.2475f, 1.0e-6f);

    EXPECT_EQ (theme.getColor (0.70f), juce::Colour (kStop5));
    EXPECT_TRUE (coloursNear (theme.getColor (0.10f),
                              juce::Colour (0xFF806600).interpolatedWith (juce::Colour (0xFFA88200), 0.475f)));

    ASSERT_TRUE (theme.setIntensity (55.0f));
    // 55 % gives 0.55 × 0.2475 = 0.1361.
    EXPECT_NEAR (theme.getLevelOffset(), 0.1361f, 1.0e-4f);
}

TEST (PhosphorTheme, NothingIsDarkerThanTheFirstStop)
{
    PhosphorTheme theme;

    for (const float percent : { 0.0f, 55.0f, 100.0f })
    {
        theme.setIntensity (percent);
        // The level that the current offset shifts exactly onto the first stop at 0.18; anything
        // at or below it must clamp to kStop0.
        const float floorLevel = 0.18f - theme.getLevelOffset();

        for (const float level : { floorLevel, floorLevel - 0.01f, -0.5f, -3.0f })
            EXPECT_EQ (theme.getColor (level), juce::Colour (kStop0)) << "level " << level << " at " << percent << " %";
    }
}

TEST (PhosphorTheme, OutOfRangeIntensityIsLimited)
{
    const struct
    {
        float percent;
        float offset;
        juce::uint32 every;
    } cases[] = {
        // clang-format off
        { -500.0f, -1.0f, kStop0 },
        {  500.0f,  1.0f, kStop5 },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        PhosphorTheme theme;
        theme.setIntensity (c.percent);
        // The offset is limited to exactly ±1, hence the exact float comparison.
        EXPECT_EQ (theme.getLevelOffset(), c.offset);

        // An offset of -1 pushes every listed level below 0.18, and +1 pushes every one to 0.85 or
        // above, so all give one end stop. Level 0.95 still gives kHot.
        for (const float level : { 0.0f, 0.18f, 0.40f, 0.70f, 0.85f, 0.94f, 1.0f })
            EXPECT_EQ (theme.getColor (level), juce::Colour (c.every)) << c.percent << " %, level " << level;

        EXPECT_EQ (theme.getColor (0.95f), juce::Colour (kHot));
    }
}

TEST (PhosphorTheme, NotANumberNeverPoisonsTheColours)
{
    PhosphorTheme theme;
    // A NaN percentage is refused and leaves the offset at 0, so ramp colours stay as at zero
    // intensity.
    EXPECT_FALSE (theme.setIntensity (std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ (theme.getLevelOffset(), 0.0f);
    EXPECT_EQ (theme.getColor (0.30f), juce::Colour (0xFF806600));
    // A NaN level itself comes out as the last stop.
    EXPECT_EQ (theme.getColor (std::numeric_limits<float>::quiet_NaN()), juce::Colour (kStop5));
}

TEST (PhosphorTheme, NotifiesOnlyOnARealChange)
{
    PhosphorTheme theme;
    CountingListener listener;
    theme.addListener (&listener);
    // Registering the same listener again adds no second notification.
    theme.addListener (&listener); // registering twice still notifies once

    // The second identical call reports no change and sends no notification.
    EXPECT_TRUE (theme.setIntensity (55.0f));
    EXPECT_FALSE (theme.setIntensity (55.0f));
    EXPECT_EQ (listener.calls, 1);

    // A percentage whose offset rounds to the same float is no change.
    EXPECT_FALSE (theme.setIntensity (std::nextafter (55.0f, 56.0f)));
    EXPECT_EQ (listener.calls, 1);

    EXPECT_TRUE (theme.setIntensity (0.0f));
    EXPECT_EQ (listener.calls, 2);

    // Negative offsets compare approximately too.
    EXPECT_TRUE (theme.setIntensity (-40.0f));
    EXPECT_FALSE (theme.setIntensity (std::nextafter (-40.0f, 0.0f)));
    EXPECT_EQ (listener.calls, 3);

    theme.removeListener (&listener);
    // After removal, a real change still returns true but reaches no listener.
    EXPECT_TRUE (theme.setIntensity (70.0f));
    EXPECT_EQ (listener.calls, 3);
}

TEST (PhosphorTheme, ListenerMayUnregisterDuringNotification)
{
    struct SelfRemoving : PhosphorTheme::Listener
    {
        explicit SelfRemoving (PhosphorTheme& t) : theme (t) {}
        void themeChanged() override
        {
            ++calls;
            theme.removeListener (this);
        }
        PhosphorTheme& theme;
        int calls = 0;
    };

    PhosphorTheme theme;
    SelfRemoving first (theme);
    CountingListener second;
    theme.addListener (&first);
    theme.addListener (&second);

    // first removes itself during its first callback; second must still get both notifications, so
    // a removal during notification skips no other listener.
    theme.setIntensity (30.0f);
    theme.setIntensity (60.0f);

    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 2);
}

TEST (PhosphorTheme, FontHeightsFollowTheNominalSize)
{
    const struct
    {
        float size, height;
    } cases[] = {
        { 9.0f, 12.21f },
        { 11.0f, 14.93f },
        { 13.0f, 17.64f },
        { 30.0f, 40.71f },
    };

    PhosphorTheme theme;

    // Each expected height is about 1.357 times the nominal size, for example 11 × 1.357 ≈ 14.93.
    for (const auto& c : cases)
    {
        const auto font = theme.getFont (c.size);
        EXPECT_NEAR (font.getHeight(), c.height, 0.01f) << "size " << c.size;
        EXPECT_EQ (font.getTypefaceName(), "VT323");
        EXPECT_FALSE (font.isBold());
        EXPECT_EQ (font.getHorizontalScale(), 1.0f);
    }
}

TEST (PhosphorTheme, BoldDisplayFontStaysInTheDisplayTypeface)
{
    PhosphorTheme theme;
    // Boldening must keep the display typeface and the 14.93 height of size 11.
    const auto bold = Varn::boldened (theme.getFont (11.0f));
    ASSERT_NE (bold.getTypefacePtr(), nullptr);
    EXPECT_EQ (bold.getTypefacePtr()->getName(), "VT323");
    EXPECT_NEAR (bold.getHeight(), 14.93f, 0.01f);
}

TEST (PhosphorTheme, EmbeddedTypefaceIsVT323AndDrawsText)
{
    PhosphorTheme theme;
    ASSERT_NE (theme.typeface, nullptr);
    EXPECT_EQ (theme.typeface->getName(), "VT323");

    auto image = LookTest::blankImage (120, 40);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (theme.getFont (20.0f));
        g.drawSingleLineText ("DRIVE", 4, 30);
    }
    // Drawing into a transparent image must leave pixels different from transparent black.
    EXPECT_TRUE (LookTest::hasInk (image));
}

TEST (PhosphorTheme, RefusedFontDataStillGivesUsableFonts)
{
    const auto real = Varn::EmbeddedFonts::getDisplayFontData();

    juce::MemoryBlock garbage (4096, true);
    // 4096 bytes, zero-filled by the constructor and then overwritten with one repeated byte.
    garbage.fillWith (0x5a);

    // A font header whose table directory points past the end of the data.
    juce::MemoryBlock truncated (real.getData(), 2048);

    juce::MemoryBlock wrongTag (real);
    // Changing only the first byte leaves the rest of the real data intact.
    static_cast<char*> (wrongTag.getData())[0] = 'X';

    const struct
    {
        const char* name;
        juce::MemoryBlock data;
    } cases[] = {
        { "empty", {} },
        { "garbage", garbage },
        { "truncated", truncated },
        { "not a font header", wrongTag },
    };

    for (const auto& c : cases)
    {
        PhosphorTheme theme (c.data);
        // Each refused blob leaves typeface null, yet getFont must still give the expected height,
        // a non-zero advance and drawn ink.
        EXPECT_EQ (theme.typeface, nullptr) << c.name;

        const auto font = theme.getFont (11.0f);
        EXPECT_NEAR (font.getHeight(), 14.93f, 0.01f) << c.name;
        EXPECT_GT (VarnDraw::stringAdvance (font, "DRIVE"), 10.0f) << c.name;

        auto image = LookTest::blankImage (120, 40);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (theme.getFont (20.0f));
            g.drawSingleLineText ("DRIVE", 4, 30);
        }
        EXPECT_TRUE (LookTest::hasInk (image)) << c.name;
    }

    // Pins the size of the embedded data that the truncated and wrong-tag cases are cut from. The
    // valid data must still give a typeface, so the null results above come from the data, not
    // from the constructor.
    EXPECT_EQ (real.getSize(), 149688u);
    EXPECT_NE (PhosphorTheme (real).typeface, nullptr);
}
