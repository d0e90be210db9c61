/*
 * Builds the row's four buttons and wires the A|B toggle and copy button straight to the slot
 * manager, while MATCH and BYPASS are bound to parameters through attachments. After every slot
 * operation, refreshAbControls brings the toggle's lit letter and the copy caption in line with
 * the slots and repaints the row, so paint can redraw the difference dot from slotsDiffer. Button
 * hover texts reach the owner through onHoverText, forwarded by lambdas that resized installs.
 */
#include "UtilityRow.h"

#include "processor/Globals.h"

namespace
{
// Fixed bounds in the row's own units; paint also uses kCopyBounds to place the difference dot
// beside the copy button.
const juce::Rectangle<int> kAbToggleBounds { 0, 0, 58, 24 };
const juce::Rectangle<int> kCopyBounds { 62, 0, 50, 24 };
} // namespace

//==============================================================================
UtilityRow::ABToggleButton::ABToggleButton (const juce::String& name, PhosphorTheme& t)
    : PhosphorHoverButton (name), theme (&t)
{
}

void UtilityRow::ABToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // A frame inset by one unit, clamped so that a very small button never gets a negative size.
    const juce::Rectangle<float> inner { 1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f) };
    // The divider's x lies midway across the inset area; a width of 58 gives c = 1 + 56 / 2 = 29,
    // so the halves span 1..29 and 29..57.
    const auto c = 1.0f + (w - 2.0f) / 2.0f;
    const juce::Rectangle<float> halves[] { { 1.0f, 1.0f, c - 1.0f, h - 2.0f }, { c, 1.0f, w - 1.0f - c, h - 2.0f } };

    g.setFont (theme->getFont (11.0f));

    for (int i = 0; i < 2; ++i)
    {
        // Half 0 (A) is lit when showsA is set, and half 1 (B) is lit when it is not.
        const auto lit = (i == 0) == showsA;
        if (lit)
        {
            g.setColour (theme->getColor (0.85f));
            g.fillRect (halves[i]);
            // The lit half is filled brightly and its letter drawn in the background colour, so it
            // reads inverted.
            g.setColour (theme->background);
        }
        else
        {
            g.setColour (theme->getColor (highlighted ? 0.70f : 0.30f));
        }
        g.drawText (i == 0 ? "A" : "B", halves[i], juce::Justification::centred, false);
    }

    // The frame and divider are drawn last so that they sit over the fills.
    g.setColour (theme->getColor (highlighted ? 0.70f : 0.18f));
    g.drawRect (inner, 1.0f);
    g.drawLine (c, 1.0f, c, h - 1.0f, 1.0f);
}

//==============================================================================
UtilityRow::UtilityRow (PhosphorTheme& t, juce::AudioProcessorValueTreeState& state, ABSlotManager& slots)
    : theme (&t), parameterState (&state), abSlots (&slots),
      abToggle ("AB", t), copyButton ({}, t), matchButton ("MATCH", t), bypassButton ("BYPASS", t)
{
    // No button flips itself on a click; MATCH and BYPASS turn toggling back on below, before
    // their attachments take over their state.
    for (juce::Button* button : { (juce::Button*) &abToggle, (juce::Button*) &copyButton, (juce::Button*) &matchButton, (juce::Button*) &bypassButton })
        button->setClickingTogglesState (false);
    theme->addListener (this);

    // The toggle's display follows the slot manager, so the refresh runs after the slot change.
    abToggle.onClick = [this] {
        abSlots->toggleActive();
        refreshAbControls();
    };
    abToggle.hoverText = "A|B -- compare two settings without losing either  click to switch slots";
    addAndMakeVisible (abToggle);

    copyButton.onClick = [this] {
        abSlots->copyActiveToInactive();
        refreshAbControls();
    };
    copyButton.hoverText = "Copy -- duplicate the current slot's settings onto the other";
    addAndMakeVisible (copyButton);

    // Sets the letter and caption before the first paint, since the slots may already start on B.
    refreshAbControls();

    matchButton.setClickingTogglesState (true);
    matchButton.hoverText = "MATCH -- equal-loudness bypass reference  press in playback, re-press to re-capture";
    addAndMakeVisible (matchButton);
    // The attachment keeps the button and the parameter in step in both directions.
    matchAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (*parameterState, pMatchBtn, matchButton);

    bypassButton.setClickingTogglesState (true);
    bypassButton.hoverText = "BYPASS -- take VARN out of the path  pair with MATCH for a level-matched check";
    addAndMakeVisible (bypassButton);
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (*parameterState, pBypassBtn, bypassButton);
}

UtilityRow::~UtilityRow()
{
    theme->removeListener (this);
}

void UtilityRow::resized()
{
    const auto w = getWidth();
    abToggle.setBounds (kAbToggleBounds);
    copyButton.setBounds (kCopyBounds);
    // MATCH and BYPASS are right-aligned: a width of 700 puts MATCH at 534..614 and BYPASS at
    // 620..700.
    matchButton.setBounds (w - 166, 0, 80, 24);
    bypassButton.setBounds (w - 80, 0, 80, 24);

    // The forwarder checks onHoverText at each call, so the owner may set or replace it later;
    // hover text is forwarded only once resized has run.
    auto forward = [this] (const juce::String& text) {
        if (onHoverText)
            onHoverText (text);
    };
    abToggle.onHoverText = forward;
    copyButton.onHoverText = forward;
    matchButton.onHoverText = forward;
    bypassButton.onHoverText = forward;
}

void UtilityRow::refreshAbControls()
{
    const auto a = abSlots->isAActive();
    if (a != abToggle.showsA)
    {
        abToggle.showsA = a;
        abToggle.repaint();
    }

    // The caption begins with the active slot's letter and ends with the other's, naming the
    // copy's direction.
    const auto caption = juce::String (juce::CharPointer_UTF8 (a ? "A\xe2\x86\x92"
                                                                   "B"
                                                                 : "B\xe2\x86\x92"
                                                                   "A"));
    if (caption != copyButton.getButtonText())
    {
        copyButton.setButtonText (caption);
        copyButton.repaint();
    }

    // The whole row is repainted because the difference dot may have appeared or gone.
    repaint();
}

bool UtilityRow::slotsDiffer() const
{
    return ! abSlots->slotA.isEquivalentTo (abSlots->slotB);
}

void UtilityRow::paint (juce::Graphics& g)
{
    // When the slots match, no dot is drawn.
    if (! slotsDiffer())
        return;

    const auto copy = kCopyBounds.toFloat();
    g.setColour (theme->getColor (0.85f));
    // A 4-unit dot sits 2 units right of the copy button and is centred vertically; with
    // kCopyBounds it lands at x 114, y 10.
    g.fillEllipse (copy.getRight() + 2.0f, copy.getY() + copy.getHeight() / 2.0f - 2.0f, 4.0f, 4.0f);
}
