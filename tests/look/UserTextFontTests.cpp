// Names users type, in any script: the user-text font draws every character
// some installed font has, through the framework's own text drawing (labels,
// text editors and glyph arrangements all take the font as it is).

#include "LookTestSupport.h"

#include "look/PhosphorTheme.h"
#include "look/UserTextFont.h"

namespace
{
const juce::String kNames[] = {
    juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f"
                                          "e \xe2\x98\x85")),                                           // Grüße ★
    juce::String (juce::CharPointer_UTF8 ("\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0")),                     // ドラム
    juce::String (juce::CharPointer_UTF8 ("\xd0\x91\xd0\xb0\xd1\x80\xd0\xb0\xd0\xb1\xd0\xb0\xd0\xbd")), // Барабан
};

/** Which characters of the text leave ink where the font lays them out. */
juce::String inkedCharacters (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 4.0f, 30.0f);

    auto image = LookTest::blankImage (juce::roundToInt (glyphs.getBoundingBox (0, -1, true).getRight()) + 8, 40);
    juce::String inked;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);
        if (glyph.isWhitespace())
            continue;

        image.clear (image.getBounds());
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            glyph.draw (g);
        }
        if (LookTest::hasInk (image, juce::Colours::transparentBlack, 100))
            inked << glyph.getCharacter();
    }
    return inked;
}
} // namespace

TEST (UserTextFont, NamesInAnyScriptLeaveInkForEveryCharacter)
{
    PhosphorTheme theme;
    const auto display = theme.getFont (20.0f);
    const auto user = Varn::UserTextFont::fromDisplayFont (display);

    EXPECT_EQ (user.getHeight(), display.getHeight());
    EXPECT_EQ (user.getAscent(), display.getAscent()) << "lines keep the display font's metrics";

    for (const auto& name : kNames)
        EXPECT_EQ (inkedCharacters (user, name), name.removeCharacters (" ")) << name;

    // What the display font alone shows of them: the reason for the chain.
    EXPECT_EQ (inkedCharacters (display, kNames[1]), "");
    EXPECT_EQ (inkedCharacters (display, kNames[2]), "");
}

TEST (UserTextFont, LatinTextLooksExactlyAsInTheDisplayFont)
{
    PhosphorTheme theme;
    const auto display = theme.getFont (17.0f);
    const auto user = Varn::UserTextFont::fromDisplayFont (display);
    const juce::String text ("Mix Bus 3 - Glue (old)");

    auto draw = [&] (const juce::Font& font) {
        auto image = LookTest::blankImage (300, 30);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (text, image.getBounds(), juce::Justification::centredLeft);
        return image;
    };

    EXPECT_TRUE (LookTest::imagesEqual (draw (user), draw (display)));
    EXPECT_FLOAT_EQ (user.getStringWidthFloat (text), display.getStringWidthFloat (text));
}

TEST (UserTextFont, ACharacterNoFontHasIsLeftOutQuietly)
{
    const auto unassigned = (juce::juce_wchar) 0x10FFFD; // a private-use code point no font draws
    EXPECT_FALSE (Varn::UserTextFont::canDraw (unassigned));

    PhosphorTheme theme;
    const auto user = Varn::UserTextFont::fromDisplayFont (theme.getFont (20.0f));
    const auto text = juce::String ("A") + juce::String::charToString (unassigned) + "B";
    EXPECT_EQ (inkedCharacters (user, text), "AB");
}
