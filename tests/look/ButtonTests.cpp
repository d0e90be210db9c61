/*
 * Checks the Phosphor text and pill buttons and the ButtonLAF look-and-feel by painting them
 * offscreen, onto the theme's background, four times larger, and reading chosen pixels against
 * theme colour levels. PhosphorButtonTest fixes the theme's intensity. ButtonLAFTest builds on it
 * with a toggle button that has the look-and-feel attached. The flash tests pump the message loop
 * until a click or a state change arrives, rather than waiting a fixed time.
 */
#include "LookTestSupport.h"
#include "MessagePump.h"

#include "look/ButtonLAF.h"
#include "look/PhosphorButtons.h"
#include "look/PhosphorTheme.h"

namespace
{
// Buttons are painted four times larger so that glyph strokes have fully
// covered pixels whose colour can be read exactly.
constexpr float kZoom = 4.0f;

// The image is the component size times kZoom, so an 80x24 button gives 320x96. The scale
// transform lets paint code draw in the component's own coordinates.
juce::Image renderZoomed (juce::Component& c, juce::Colour ground, const std::function<void (juce::Graphics&)>& paint)
{
    auto image = LookTest::blankImage ((int) ((float) c.getWidth() * kZoom), (int) ((float) c.getHeight() * kZoom), ground);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (kZoom));
    paint (g);
    return image;
}

// Maps a rectangle given in button coordinates into the zoomed image, so (12, 5, 56, 14) becomes
// (48, 20, 224, 56).
juce::Rectangle<int> zoomed (int x, int y, int w, int h)
{
    return juce::Rectangle<int> (x, y, w, h) * (int) kZoom;
}

/** The pixel of the area closest to the colour, as a distance. */
int closestDistance (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // An empty area returns 1000, which none of the bounds used here accept.
    int best = 1000;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = std::min (best, LookTest::channelDistance (image.getPixelAt (x, y), colour));

    return best;
}

/** The brightest pixel of the area. */
juce::Colour brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    // Starts from the top-left pixel of the area. The strict > keeps the first of several equally
    // bright pixels.
    juce::Colour best = image.getPixelAt (area.getX(), area.getY());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > best.getPerceivedBrightness())
                best = image.getPixelAt (x, y);

    return best;
}

class PhosphorButtonTest : public ::testing::Test
{
protected:
    PhosphorButtonTest()
    {
        // Fixing the intensity pins the colour levels the cases compare against. level() reads the
        // theme on every call, so it follows later setIntensity calls.
        theme.setIntensity (55.0f);
    }

    juce::Colour level (float l) const { return theme.getColor (l); }

    PhosphorTheme theme;
};
} // namespace

//==============================================================================
TEST_F (PhosphorButtonTest, TextButtonLooks)
{
    // 80 x 24 button: outline on the 1-pixel inset rectangle, text centred.
    const auto outlinePixel = juce::Point<int> (40, 1) * (int) kZoom + juce::Point<int> (0, 1);
    // (4, 4) in the button lies inside the outline, which puts it at (16, 16) in the zoomed image.
    const auto interiorPixel = juce::Point<int> (4, 4) * (int) kZoom;
    // Covers the area the centred label occupies on the 80x24 button.
    const auto textZone = zoomed (12, 5, 56, 14);

    struct Case
    {
        const char* name;
        bool toggled, highlighted, down, enabled;
        bool lit;
        float outline; // level of the outline when not lit
        float text;    // level of the text when not lit
    };

    // Pressing inverts the shown state, so the lit rows are off while pressed and on while not
    // pressed. A disabled button keeps its text at 0.18 even when hovered, while its outline still
    // goes to 0.70.
    const Case cases[] = {
        // clang-format off
        { "off",                   false, false, false, true,  false, 0.18f, 0.30f },
        { "off, hovered",          false, true,  false, true,  false, 0.70f, 0.70f },
        { "off, pressed",          false, true,  true,  true,  true,  0.0f,  0.0f },
        { "on",                    true,  false, false, true,  true,  0.0f,  0.0f },
        { "on, pressed",           true,  false, true,  true,  false, 0.18f, 0.30f },
        { "on, pressed, hovered",  true,  true,  true,  true,  false, 0.70f, 0.70f },
        { "off, disabled",         false, false, false, false, false, 0.18f, 0.18f },
        { "off, disabled, hovered",false, true,  false, false, false, 0.70f, 0.18f },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        PhosphorTextButton button ("MATCH", theme);
        button.setBounds (0, 0, 80, 24);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);

        const auto image = renderZoomed (button, theme.background, [&] (juce::Graphics& g) {
            button.paintButton (g, c.highlighted, c.down);
        });

        // A lit button has its face filled at level 0.85 with the label drawn in the background
        // colour, so some pixel of the text zone lies within distance 3 of the background.
        if (c.lit)
        {
            EXPECT_TRUE (LookTest::coloursNear (image.getPixelAt (outlinePixel.x, outlinePixel.y), level (0.85f))) << c.name;
            EXPECT_TRUE (LookTest::coloursNear (image.getPixelAt (interiorPixel.x, interiorPixel.y), level (0.85f))) << c.name;
            EXPECT_LE (closestDistance (image, textZone, theme.background), 3) << c.name << ": dark text on the lit face";
        }
        else
        {
            EXPECT_TRUE (LookTest::coloursNear (image.getPixelAt (outlinePixel.x, outlinePixel.y), level (c.outline))) << c.name;
            EXPECT_TRUE (LookTest::coloursNear (image.getPixelAt (interiorPixel.x, interiorPixel.y), theme.background)) << c.name;
            // At 4x zoom the strokes have fully covered pixels, so the brightest pixel of the zone
            // is the text colour itself.
            EXPECT_TRUE (LookTest::coloursNear (brightest (image, textZone), level (c.text), 3)) << c.name << ": text colour";
        }
    }
}

TEST_F (PhosphorButtonTest, TextButtonFollowsTheIntensity)
{
    PhosphorTextButton button ("A|B", theme);
    button.setBounds (0, 0, 60, 20);
    button.setToggleState (true, juce::dontSendNotification);

    // Tries both ends of the intensity range. Pixel (12, 12) is (3, 3) on the button, inside its
    // lit face.
    for (const float percent : { 0.0f, 100.0f })
    {
        theme.setIntensity (percent);
        const auto image = renderZoomed (button, theme.background, [&] (juce::Graphics& g) { button.paintButton (g, false, false); });
        EXPECT_TRUE (LookTest::coloursNear (image.getPixelAt (12, 12), theme.getColor (0.85f))) << percent << " %";
    }
}

TEST_F (PhosphorButtonTest, PillButtonBrightensWithHoverAndPress)
{
    // Pressing takes priority over hovering, so pressed and hovered together still give level
    // 0.85.
    const struct
    {
        const char* name;
        bool highlighted, down;
        float level;
    } cases[] = {
        { "idle", false, false, 0.40f },
        { "hovered", true, false, 0.70f },
        { "pressed", false, true, 0.85f },
        { "pressed, hovered", true, true, 0.85f },
    };

    for (const auto& c : cases)
    {
        PhosphorPillButton button ("reset", theme);
        button.setBounds (0, 0, 50, 16);

        const auto image = renderZoomed (button, theme.background, [&] (juce::Graphics& g) {
            button.paintButton (g, c.highlighted, c.down);
        });

        // Top edge of the pill, and no fill inside it.
        EXPECT_TRUE (LookTest::coloursNear (image.getPixelAt (25 * 4, 4), level (c.level))) << c.name;
        EXPECT_TRUE (LookTest::coloursNear (image.getPixelAt (25 * 4, 3 * 4), theme.background)) << c.name;
        // Rounded ends: the corner of the bounding box stays empty.
        EXPECT_TRUE (LookTest::coloursNear (image.getPixelAt (6, 6), theme.background)) << c.name;
        EXPECT_TRUE (LookTest::coloursNear (brightest (image, zoomed (8, 3, 34, 10)), level (c.level), 3)) << c.name << ": text";
    }
}

TEST_F (PhosphorButtonTest, HoverTextGoesOutOnEnterAndIsClearedOnExit)
{
    PhosphorTextButton text ("MATCH", theme);
    PhosphorPillButton pill ("reset", theme);

    for (juce::Button* button : { (juce::Button*) &text, (juce::Button*) &pill })
    {
        juce::StringArray received;
        const auto callback = [&] (const juce::String& s) { received.add (s); };

        // hoverText and onHoverText are set on each Phosphor class separately, so the button is
        // cast to whichever type it is.
        if (auto* t = dynamic_cast<PhosphorTextButton*> (button))
        {
            t->hoverText = "MATCH -- compare at equal loudness";
            t->onHoverText = callback;
        }
        else if (auto* p = dynamic_cast<PhosphorPillButton*> (button))
        {
            p->hoverText = "RESET -- clear the meters";
            p->onHoverText = callback;
        }

        button->setBounds (0, 0, 40, 20);
        const auto& source = juce::Desktop::getInstance().getMainMouseSource();
        // The event names the button as both its event and originating component. mouseEnter and
        // mouseExit are called directly, so no window or real pointer is needed.
        const juce::MouseEvent event (source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, button, button,
                                      juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 0, false);
        juce::Component& component = *button;
        component.mouseEnter (event);
        component.mouseExit (event);

        // Entering sends the hover text and leaving sends an empty string, so exactly two calls
        // arrive in that order.
        ASSERT_EQ (received.size(), 2);
        EXPECT_TRUE (received[0].endsWith ("loudness") || received[0].endsWith ("meters"));
        EXPECT_TRUE (received[1].isEmpty());
    }
}

//==============================================================================
namespace
{
class ButtonLAFTest : public PhosphorButtonTest
{
protected:
    ButtonLAFTest()
    {
        // clickingTogglesState makes triggerClick flip the state, which the flash tests depend on.
        // The look-and-feel's size matches the 60x20 bounds.
        button.setBounds (0, 0, 60, 20);
        button.setClickingTogglesState (true);
        button.setLookAndFeel (&laf);
        laf.setButtonSize (60.0f, 20.0f);
        laf.theme = &theme;
    }

    ~ButtonLAFTest() override
    {
        button.setLookAndFeel (nullptr);
    }

    // Calls drawToggleButton directly. That also makes the look-and-feel attach to this button,
    // which the flash tests need.
    juce::Image draw (bool highlighted, bool down)
    {
        return renderZoomed (button, theme.background, [&] (juce::Graphics& g) {
            laf.drawToggleButton (g, button, highlighted, down);
        });
    }

    // Declared before button, so button is destroyed first and does not outlive the look-and-feel
    // it uses.
    LAFs::ButtonLAF laf { LAFs::ButtonLAF::ButtonTypes::chevronLeft };
    juce::ToggleButton button { "prev" };
};

juce::Colour over (juce::Colour ground, juce::Colour c, float alpha)
{
    // The alpha is rounded to a byte before compositing, so 0.30 becomes 77.
    return ground.overlaidWith (c.withAlpha ((juce::uint8) std::lround (255.0f * alpha)));
}
} // namespace

TEST_F (ButtonLAFTest, FrameAndFaceFollowTheState)
{
    // (120, 4) is (30, 1) on the top edge of the frame. (24, 40) is (6, 10), inside the face away
    // from the glyph.
    const auto framePixel = juce::Point<int> (30 * 4, 4);
    const auto facePixel = juce::Point<int> (6 * 4, 10 * 4);

    struct Case
    {
        const char* name;
        bool toggled, highlighted, down, enabled, momentary;
        float frameLevel, frameAlpha, faceAlpha; // face alpha 0: no fill
    };

    // A momentary button that is toggled on but not pressed looks off. Disabling scales both the
    // frame's alpha and the face's alpha by 0.4.
    const Case cases[] = {
        // clang-format off
        { "off",                   false, false, false, true,  false, 0.18f, 1.0f, 0.0f },
        { "off, hovered",          false, true,  false, true,  false, 0.70f, 1.0f, 0.30f },
        { "on",                    true,  false, false, true,  false, 0.85f, 1.0f, 0.85f },
        { "off, pressed",          false, true,  true,  true,  false, 0.85f, 1.0f, 0.85f },
        { "on, pressed",           true,  true,  true,  true,  false, 0.70f, 1.0f, 0.30f },
        { "on, disabled",          true,  false, false, false, false, 0.85f, 0.4f, 0.85f * 0.4f },
        { "off, disabled",         false, false, false, false, false, 0.18f, 0.4f, 0.0f },
        { "momentary on, idle",    true,  false, false, true,  true,  0.18f, 1.0f, 0.0f },
        { "momentary, pressed",    false, true,  true,  true,  true,  0.85f, 1.0f, 0.85f },
        { "momentary on, pressed", true,  true,  true,  true,  true,  0.85f, 1.0f, 0.85f },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        laf.momentary = c.momentary;

        const auto image = draw (c.highlighted, c.down);
        // The frame is expected to be composited over the face colour, and the face over the
        // background, matching the order they are painted in.
        const auto face = c.faceAlpha > 0.0f ? over (theme.background, level (0.85f), c.faceAlpha) : theme.background;
        const auto frame = over (face, level (c.frameLevel), c.frameAlpha);

        EXPECT_TRUE (LookTest::coloursNear (image.getPixelAt (facePixel.x, facePixel.y), face, 2)) << c.name << ": face";
        EXPECT_TRUE (LookTest::coloursNear (image.getPixelAt (framePixel.x, framePixel.y), frame, 2)) << c.name << ": frame";
    }
}

TEST_F (ButtonLAFTest, GlyphIsDarkOnALitFaceAndBrightOtherwise)
{
    // (24, 4, 12, 12) is the centre of the 60x20 button, where the glyph is drawn.
    const auto glyphZone = zoomed (24, 4, 12, 12);

    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_LE (closestDistance (draw (false, false), glyphZone, theme.background), 2);

    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (LookTest::coloursNear (brightest (draw (false, false), glyphZone), level (0.85f), 2));
}

TEST_F (ButtonLAFTest, ChevronsPointTheirWay)
{
    const struct
    {
        LAFs::ButtonLAF::ButtonTypes type;
        bool tipOnLeft;
    } cases[] = {
        { LAFs::ButtonLAF::ButtonTypes::chevronLeft, true },
        { LAFs::ButtonLAF::ButtonTypes::chevronRight, false },
    };

    for (const auto& c : cases)
    {
        // Drawn at 1x on a 60x60 button, so the chevron's tip and ends fall on the pixel rows
        // given below.
        LAFs::ButtonLAF chevron (c.type);
        chevron.theme = &theme;
        chevron.setButtonSize (60.0f, 60.0f);
        juce::ToggleButton b;
        b.setBounds (0, 0, 60, 60);

        auto image = LookTest::blankImage (60, 60, theme.background);
        {
            juce::Graphics g (image);
            chevron.drawToggleButton (g, b, false, false);
        }

        // s = 0.3 * 58 = 17.4 around the centre (30, 30): the tip row holds
        // ink only at the tip's side, the end rows only at the other side.
        const auto glyph = level (0.85f);
        // Looks for glyph-coloured pixels, to within 20, in two small patches on row 30: one left
        // of centre (x 18 to 23) and one right of it (x 37 to 42).
        const bool leftTip = LookTest::areaContains (image, { 18, 29, 6, 3 }, glyph, 20);
        const bool rightTip = LookTest::areaContains (image, { 37, 29, 6, 3 }, glyph, 20);
        EXPECT_EQ (leftTip, c.tipOnLeft);
        EXPECT_EQ (rightTip, ! c.tipOnLeft);
        b.setLookAndFeel (nullptr);
    }
}

TEST_F (ButtonLAFTest, WithoutThemeFrameIsWhite)
{
    // With no theme the look-and-feel falls back to white for the frame.
    laf.theme = nullptr;
    button.setToggleState (false, juce::dontSendNotification);
    const auto image = draw (false, false);
    EXPECT_TRUE (LookTest::coloursNear (image.getPixelAt (30 * 4, 4), juce::Colours::white, 2));
}

TEST_F (ButtonLAFTest, TextHeightAndCornerFollowTheButtonHeight)
{
    // The table expects a font height of 0.55 times the button height with a floor of 10 (16 gives
    // 8.8, raised to 10), and a corner of 0.12 times the height.
    const struct
    {
        float height, fontHeight, corner;
    } cases[] = {
        { 20.0f, 11.0f, 2.4f },
        { 16.0f, 10.0f, 1.92f },
        { 10.0f, 10.0f, 1.2f },
        { 40.0f, 22.0f, 4.8f },
    };

    LAFs::ButtonLAF text (LAFs::ButtonLAF::ButtonTypes::text);

    for (const auto& c : cases)
    {
        text.setButtonSize (60.0f, c.height);
        EXPECT_NEAR (text.getGlyphFont().getHeight(), c.fontHeight, 1.0e-4f) << c.height;
        EXPECT_NEAR (text.getCornerSize(), c.corner, 1.0e-4f) << c.height;
    }

    // The look-and-feel's own default typeface is used, not the global one.
    text.setDefaultSansSerifTypeface (theme.typeface);
    EXPECT_EQ (text.getGlyphFont().getTypefaceName(), "VT323");
}

TEST_F (ButtonLAFTest, TextButtonDrawsSymbolsTheDisplayFontLacks)
{
    LAFs::ButtonLAF text (LAFs::ButtonLAF::ButtonTypes::text);
    text.theme = &theme;
    text.setDefaultSansSerifTypeface (theme.typeface);
    text.setButtonSize (40.0f, 20.0f);

    // The display font lacks both symbols, yet some pixel must still reach the full glyph level,
    // which shows a symbol was drawn.
    for (const char* utf8 : { "\xe2\x9c\x94", "\xe2\x9c\x98" }) // ✔ ✘
    {
        juce::ToggleButton b (juce::String::fromUTF8 (utf8));
        b.setBounds (0, 0, 40, 20);
        const auto image = renderZoomed (b, theme.background, [&] (juce::Graphics& g) { text.drawToggleButton (g, b, false, false); });
        EXPECT_TRUE (LookTest::coloursNear (brightest (image, zoomed (8, 4, 24, 12)), level (0.85f), 3)) << utf8;
    }
}

TEST_F (ButtonLAFTest, ClickFlashesOnAndSpringsBack)
{
    // The default flash lasts 100 ms.
    EXPECT_EQ (laf.flashMs, 100);
    laf.flashMs = 300; // long enough that a busy machine cannot skip the lit phase

    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    // Drawing attaches the look-and-feel to the button. Without this, a click would not start the
    // flash.
    draw (false, false); // the look-and-feel attaches to the button it draws
    ASSERT_EQ (laf.getAttachedButton(), &button);

    // The click is delivered through the message loop, so the test pumps until onClick has run,
    // and only then checks the state and the timer.
    button.triggerClick();
    ASSERT_TRUE (Varn::Testing::pumpMessagesUntil ([&] { return clicks == 1; }));
    EXPECT_TRUE (button.getToggleState());
    EXPECT_TRUE (laf.isTimerRunning (LAFs::ButtonLAF::flashTimerId));

    // When the flash timer fires, the button is switched back off and the timer is stopped,
    // without another click.
    EXPECT_TRUE (Varn::Testing::pumpMessagesUntil ([&] { return ! button.getToggleState(); }));
    EXPECT_FALSE (laf.isTimerRunning (LAFs::ButtonLAF::flashTimerId));
    EXPECT_EQ (clicks, 1);
}

TEST_F (ButtonLAFTest, SecondClickWithinTheFlashTurnsItOffAtOnce)
{
    laf.flashMs = 400;
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    draw (false, false);

    // Waiting for each click (not for a fixed time) keeps the test to one
    // flash however late the machine delivers messages.
    auto clicked = [&] (int count) { return Varn::Testing::pumpMessagesUntil ([&] { return clicks == count; }); };

    button.triggerClick();
    ASSERT_TRUE (clicked (1));
    ASSERT_TRUE (button.getToggleState());

    // A second click during the flash turns the button off right away, without waiting for the
    // timer.
    button.triggerClick();
    ASSERT_TRUE (clicked (2));
    EXPECT_FALSE (button.getToggleState());

    // The first click's timer expires and changes nothing.
    LookTest::pumpMessages (600);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (clicks, 2);

    // And the button keeps flashing afterwards.
    button.triggerClick();
    ASSERT_TRUE (clicked (3));
    EXPECT_TRUE (button.getToggleState());
    EXPECT_TRUE (Varn::Testing::pumpMessagesUntil ([&] { return ! button.getToggleState(); }));
    EXPECT_EQ (clicks, 3);
}

TEST_F (ButtonLAFTest, FollowsOnlyTheButtonItDrewLast)
{
    juce::ToggleButton other ("next");
    other.setBounds (0, 0, 60, 20);
    other.setClickingTogglesState (true);
    int buttonClicks = 0, otherClicks = 0;
    button.onClick = [&] { ++buttonClicks; };
    other.onClick = [&] { ++otherClicks; };

    // Drawing the other button re-attaches the look-and-feel to it, replacing button.
    draw (false, false);
    auto image = LookTest::blankImage (60, 20);
    {
        juce::Graphics g (image);
        laf.drawToggleButton (g, other, false, false);
    }
    ASSERT_EQ (laf.getAttachedButton(), &other);

    button.triggerClick();
    other.triggerClick();

    // The flash has run once the attached button is off again; the other one stays on.
    EXPECT_TRUE (Varn::Testing::pumpMessagesUntil ([&] { return buttonClicks == 1 && otherClicks == 1 && ! other.getToggleState(); }));
    // The button drawn earlier is no longer attached, so its click leaves it on.
    EXPECT_TRUE (button.getToggleState()) << "no longer flashed by this look-and-feel";
}

TEST_F (ButtonLAFTest, OutlivingItsButtonIsHarmless)
{
    auto flashing = std::make_unique<LAFs::ButtonLAF> (LAFs::ButtonLAF::ButtonTypes::text);
    {
        juce::ToggleButton shortLived ("x");
        shortLived.setBounds (0, 0, 30, 20);
        shortLived.setClickingTogglesState (true);

        auto image = LookTest::blankImage (30, 20);
        juce::Graphics g (image);
        flashing->drawToggleButton (g, shortLived, false, false);
        shortLived.setToggleState (true, juce::dontSendNotification);
        // buttonClicked is called directly, so the flash timer starts without going through the
        // message loop.
        flashing->buttonClicked (&shortLived);
        ASSERT_TRUE (flashing->isTimerRunning (LAFs::ButtonLAF::flashTimerId));
    }

    // Once the button is destroyed, the look-and-feel no longer points at it.
    EXPECT_EQ (flashing->getAttachedButton(), nullptr);
    // The timer fires with no button attached, and the look-and-feel must handle that.
    flashing->timerCallback (LAFs::ButtonLAF::flashTimerId); // button gone: nothing to switch off
    flashing.reset();
}
