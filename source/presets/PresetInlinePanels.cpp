// The preset manager's inline panels: a confirmation or message with OK
// (and cancel), and a name entry.

#include "look/UserTextFont.h"
#include "presets/MPresetManager.h"

#include "look/JuceCompat.h"

namespace
{
// Button captions built from UTF-8 bytes; both panels use them for their OK and cancel buttons.
const juce::String kTick { juce::CharPointer_UTF8 ("\xe2\x9c\x94") };
const juce::String kCross { juce::CharPointer_UTF8 ("\xe2\x9c\x98") };

void setUpInlineButton (juce::Component& owner, juce::ToggleButton& button, LAFs::ButtonLAF& laf,
                        const juce::String& text, const juce::String& tooltip)
{
    button.setLookAndFeel (&laf);
    // Clicking flips the toggle state as well as firing onClick.
    button.setClickingTogglesState (true);
    button.setButtonText (text);
    button.setTooltip (tooltip);
    owner.addAndMakeVisible (button);
}

void placeButton (juce::ToggleButton& button, LAFs::ButtonLAF& laf, juce::Rectangle<int> bounds)
{
    button.setBounds (bounds);
    // The look-and-feel is given the button's size at each layout, so it draws to the current
    // bounds.
    laf.setButtonSize ((float) bounds.getWidth(), (float) bounds.getHeight());
}

juce::Rectangle<int> proportional (int w, int h, float x, float y, float width, float height)
{
    // Fractions of the panel size become pixels, truncated: for w 400, h 100 and (0.3, 0.7, 0.2,
    // 0.25) the result is x 120, y 70, width 80, height 25.
    return { (int) (x * (float) w), (int) (y * (float) h), (int) (width * (float) w), (int) (height * (float) h) };
}
} // namespace

//==============================================================================
MPresetManager::WarningInlinePanel::WarningInlinePanel()
{
    setUpInlineButton (*this, okButton, okLaf, kTick, "Save");
    setUpInlineButton (*this, cancelButton, cancelLaf, kCross, "Cancel");
    // With no onConfirm set, OK does nothing and the panel stays open.
    okButton.onClick = [this] {
        if (onConfirm)
            onConfirm();
    };
    // Without an onCancel handler, cancel just hides the panel.
    cancelButton.onClick = [this] {
        if (onCancel)
            onCancel();
        else
            setVisible (false);
    };
    // Starts hidden; its owner must make it visible.
    setVisible (false);
}

void MPresetManager::WarningInlinePanel::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    g.fillAll (juce::Colours::black);
    g.fillAll (juce::Colours::darkgrey.withAlpha ((juce::uint8) 0x4C));
    g.setColour (juce::Colours::black);
    g.drawRect (0, 0, w, h, 1);
    g.setColour (juce::Colours::white);
    g.setFont (Varn::UserTextFont::fromDisplayFont (Varn::makeDefaultFont (0.18f * (float) h)));
    // The message sits in a band from 30% to 50% of the height, centred and wrapped onto at most
    // two lines, with the font 18% of the height.
    g.drawFittedText (message, 0, (int) (0.3f * (float) h), w, (int) (0.2f * (float) h), juce::Justification::centred, 2);
    g.setColour (juce::Colours::lightgrey);
    g.drawRect (0, 0, w, h, 1);
}

void MPresetManager::WarningInlinePanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // infoOnly is read only here, so a change to it takes effect at the next layout.
    if (infoOnly)
    {
        cancelButton.setVisible (false);
        // A lone OK button centred horizontally, from 0.4 to 0.6 of the width.
        placeButton (okButton, okLaf, proportional (w, h, 0.4f, 0.7f, 0.2f, 0.25f));
    }
    else
    {
        cancelButton.setVisible (true);
        placeButton (cancelButton, cancelLaf, proportional (w, h, 0.3f, 0.7f, 0.2f, 0.25f));
        placeButton (okButton, okLaf, proportional (w, h, 0.5f, 0.7f, 0.2f, 0.25f));
    }
}

//==============================================================================
MPresetManager::SaveAsInlinePanel::SaveAsInlinePanel()
{
    editor.setTextToShowWhenEmpty ("Preset name", juce::Colours::grey);
    editor.addListener (this);
    addAndMakeVisible (editor);
    setUpInlineButton (*this, okButton, okLaf, kTick, "Save");
    setUpInlineButton (*this, cancelButton, cancelLaf, kCross, "Cancel");
    // The buttons and the Return and Escape keys all go through confirm and cancel, so each way in
    // behaves the same.
    okButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { cancel(); };
    setVisible (false);
}

MPresetManager::SaveAsInlinePanel::~SaveAsInlinePanel()
{
    // Unregisters from the editor, which was given this panel as a listener in the constructor.
    editor.removeListener (this);
}

void MPresetManager::SaveAsInlinePanel::confirm()
{
    // Passes the editor text exactly as typed, untrimmed and unchecked; an unset onConfirm ignores
    // it.
    if (onConfirm)
        onConfirm (editor.getText());
}

void MPresetManager::SaveAsInlinePanel::cancel()
{
    if (onCancel)
        onCancel();
    else
        setVisible (false);
}

void MPresetManager::SaveAsInlinePanel::textEditorReturnKeyPressed (juce::TextEditor&)
{
    confirm();
}

void MPresetManager::SaveAsInlinePanel::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    cancel();
}

void MPresetManager::SaveAsInlinePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.fillAll (juce::Colours::darkgrey.withAlpha ((juce::uint8) 0x4C));
    g.setColour (juce::Colours::black);
    g.drawRect (getLocalBounds(), 1);
    g.setColour (juce::Colours::lightgrey);
    g.drawRect (getLocalBounds(), 1);
}

void MPresetManager::SaveAsInlinePanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The editor font follows the height (15% of it), and applyFontToAllText restyles text already
    // typed as well.
    editor.applyFontToAllText (Varn::UserTextFont::fromDisplayFont (Varn::makeDefaultFont (0.15f * (float) h)));
    editor.setBounds (proportional (w, h, 0.2f, 0.2f, 0.6f, 0.2f));
    placeButton (cancelButton, cancelLaf, proportional (w, h, 0.3f, 0.7f, 0.2f, 0.25f));
    placeButton (okButton, okLaf, proportional (w, h, 0.5f, 0.7f, 0.2f, 0.25f));
}
