/*
 * Builds and shows the product's warning box: a framework alert window whose look-and-feel paints
 * the frame, a stroked triangle with an exclamation mark in a left column, and the message text
 * right of that column. show() first offers the title and text to the sink and makes a window only
 * when the sink is empty; create() builds the same window without showing it. iconAreaIn and
 * textAreaIn share the column constants, so drawAlertBox and getIconArea place the sign in the
 * same rectangle.
 */
#include "VarnMessageBox.h"
#include "UserTextFont.h"

#include "JuceCompat.h"
#include "PhosphorLookAndFeel.h"
#include "PhosphorTheme.h"

namespace
{
// The framework's alert window keeps this much room left of the text for its
// icon; the sign is drawn inside it, the text right of it.
constexpr int kIconColumn = 80;
// Top inset shared by the sign and the text, so both start on the same line below the box's top
// edge.
constexpr int kTextTop = 22;
// Side of the square sign, centred horizontally in the icon column: (80 - 34) / 2 = 23 px from the
// box's left edge.
constexpr int kSign = 34;

juce::Rectangle<int> iconAreaIn (juce::Rectangle<int> box)
{
    return { box.getX() + (kIconColumn - kSign) / 2, box.getY() + kTextTop, kSign, kSign };
}

// The text starts at the column's right edge and keeps a 12 px margin on the right; its height
// runs from kTextTop down to the bottom of the area the window computed for its text, so the
// buttons below stay clear.
juce::Rectangle<int> textAreaIn (juce::Rectangle<int> box, juce::Rectangle<int> windowTextArea)
{
    return { box.getX() + kIconColumn, box.getY() + kTextTop, box.getWidth() - kIconColumn - 12,
             windowTextArea.getBottom() - kTextTop };
}

class MessageLookAndFeel : public PhosphorLookAndFeel
{
public:
    // Colours are fixed brightness levels of the theme: 0.85 for text and sign, 0.5 for outlines,
    // 0.3 for a pressed button.
    explicit MessageLookAndFeel (PhosphorTheme& t) : PhosphorLookAndFeel (t), theme (t)
    {
        setColour (juce::AlertWindow::backgroundColourId, theme.background);
        setColour (juce::AlertWindow::textColourId, theme.getColor (0.85f));
        setColour (juce::AlertWindow::outlineColourId, theme.getColor (0.5f));
        setColour (juce::ComboBox::outlineColourId, theme.getColor (0.5f));
        setColour (juce::TextButton::buttonOnColourId, theme.getColor (0.3f));
    }

    juce::Font getAlertWindowTitleFont() override { return Varn::boldened (theme.getFont (14.0f)); }
    // Messages name presets and folders, which may be in any script.
    juce::Font getAlertWindowMessageFont() override { return Varn::UserTextFont::fromDisplayFont (theme.getFont (12.0f)); }
    juce::Font getAlertWindowFont() override { return theme.getFont (12.0f); }
    int getAlertWindowButtonHeight() override { return 30; }

    // The framework's text layout is drawn into textAreaIn rather than the textArea passed in, so
    // the text always starts right of the sign column.
    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override
    {
        const auto bounds = alert.getLocalBounds();
        g.fillAll (theme.background);
        g.setColour (theme.getColor (0.5f));
        g.drawRect (bounds, 1);

        // A small sign in its own column: it never meets the title or text.
        const auto sign = iconAreaIn (bounds).toFloat();
        juce::Path triangle;
        triangle.addTriangle (sign.getCentreX(), sign.getY() + 1.0f, sign.getRight() - 1.0f, sign.getBottom() - 2.0f,
                              sign.getX() + 1.0f, sign.getBottom() - 2.0f);
        g.setColour (theme.getColor (0.85f));
        g.strokePath (triangle, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        // The mark's font height is half the sign height over 1.2, e.g. 34 gives about 14.2; its
        // box is trimmed 30% at the top and 5% at the bottom so the mark sits in the wider lower
        // part of the triangle.
        g.setFont (Varn::boldened (theme.getFont (0.5f * sign.getHeight() / 1.2f)));
        g.drawText ("!", sign.withTrimmedTop (0.3f * sign.getHeight()).withTrimmedBottom (0.05f * sign.getHeight()),
                    juce::Justification::centred, false);

        textLayout.draw (g, textAreaIn (bounds, textArea).toFloat());
    }

private:
    PhosphorTheme& theme;
};

// Owns its theme and look-and-feel; theme is declared before laf so it exists when laf is built
// from it, and the destructor detaches the look-and-feel before the members are destroyed.
class MessageWindow : public juce::AlertWindow
{
public:
    MessageWindow (const juce::String& title, const juce::String& message, juce::Component* near)
        : juce::AlertWindow (title, message, juce::MessageBoxIconType::WarningIcon, near)
    {
        setLookAndFeel (&laf);
        // The single button returns 1 and answers both Return and Escape.
        addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    }

    ~MessageWindow() override { setLookAndFeel (nullptr); }

private:
    PhosphorTheme theme;
    MessageLookAndFeel laf { theme };
};
} // namespace

// A function-local static: one sink shared by every call, empty until a caller assigns it.
VarnMessageBox::Sink& VarnMessageBox::sink()
{
    static Sink s;
    return s;
}

std::unique_ptr<juce::Component> VarnMessageBox::create (const juce::String& title, const juce::String& text,
                                                         juce::Component* near)
{
    return std::make_unique<MessageWindow> (title, text, near);
}

void VarnMessageBox::show (const juce::String& title, const juce::String& text, juce::Component* near)
{
    // A non-empty sink takes the message and no window is made.
    if (auto& s = sink())
    {
        s (title, text);
        return;
    }

    // The window deletes itself when it is closed.
    create (title, text, near).release()->enterModalState (true, nullptr, true);
}

juce::Rectangle<int> VarnMessageBox::getIconArea (const juce::Component& box)
{
    return iconAreaIn (box.getLocalBounds());
}
