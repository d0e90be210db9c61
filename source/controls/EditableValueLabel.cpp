/*
 * A label that edits a value in place, with Tab navigation and an accessible text value.
 * createEditorComponent builds a TabAwareEditor styled from the label's font, justification,
 * border and editing colours, and gives it an outline-free look and feel. editorShown then
 * replaces the editor's text with getEditText's result and selects all of it. Tab or Shift+Tab
 * commits on a later message-loop turn, then calls onTab or onShiftTab. The accessibility handler
 * exposes the same edit text as the field's value.
 */
#include "EditableValueLabel.h"

EditableValueLabel::~EditableValueLabel()
{
    // The editor uses our look-and-feel member: it must go before it does.
    hideEditor (true);
}

// The owner is kept as a pointer so that the deferred Tab handler can wrap it in a SafePointer.
EditableValueLabel::TabAwareEditor::TabAwareEditor (EditableValueLabel& o)
    : juce::TextEditor (juce::String()), owner (&o)
{
}

bool EditableValueLabel::TabAwareEditor::keyPressed (const juce::KeyPress& key)
{
    // Only Tab is taken over; every other key, including Return and Escape, keeps TextEditor's own
    // handling.
    if (key.getKeyCode() != juce::KeyPress::tabKey)
        return juce::TextEditor::keyPressed (key);

    // Committing hides (deletes) this editor, so it waits for the next
    // message-loop turn rather than happen inside its own key handler.
    const auto shift = key.getModifiers().isShiftDown();
    // The SafePointer turns null if the label is destroyed before the queued call runs, so a late
    // callback does nothing.
    juce::MessageManager::callAsync ([label = juce::Component::SafePointer<EditableValueLabel> (owner), shift] {
        if (label == nullptr)
            return;

        // Passing false keeps the typed text, so this commits the edit the way Return would,
        // running onTextChange if the text changed.
        label->hideEditor (false);

        // The callback runs after the commit, so a handler that moves focus to the next field sees
        // the value already applied.
        if (auto& callback = shift ? label->onShiftTab : label->onTab)
            callback();
    });
    // Returning true marks the Tab as handled even though its work happens later.
    return true;
}

juce::TextEditor* EditableValueLabel::createEditorComponent()
{
    // Label takes ownership of the returned editor and deletes it when the editor is hidden.
    auto* textEditor = new TabAwareEditor (*this);
    textEditor->setMultiLine (false, false);
    textEditor->setJustification (getJustificationType());
    textEditor->setBorder (getBorderSize());
    textEditor->setIndents (0, 0);
    textEditor->setFont (getFont());

    // The label's explicit colours are copied first so that the setColour calls below override
    // them.
    copyAllExplicitColoursTo (*textEditor);
    textEditor->setLookAndFeel (&noOutlineLookAndFeel);

    // Both colours come from the label's editing colour ids, so whoever styles the label also
    // decides how the editor looks.
    const auto text = findColour (juce::Label::textWhenEditingColourId);
    const auto background = findColour (juce::Label::backgroundWhenEditingColourId);
    textEditor->setColour (juce::TextEditor::textColourId, text);
    textEditor->setColour (juce::TextEditor::highlightedTextColourId, text);
    textEditor->setColour (juce::CaretComponent::caretColourId, text);
    textEditor->setColour (juce::TextEditor::backgroundColourId, background);
    // The selection highlight is the text colour at reduced alpha, so the selected text stays
    // readable over it.
    textEditor->setColour (juce::TextEditor::highlightColourId, text.withAlpha ((juce::uint8) 0x4C));
    textEditor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    textEditor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    // The second argument also sets the colour for text typed later, not only for the text already
    // present.
    textEditor->applyColourToAllText (text, true);
    return textEditor;
}

void EditableValueLabel::editorShown (juce::TextEditor* shownEditor)
{
    // The base class runs first, so the text set below replaces whatever it put in the editor.
    juce::Label::editorShown (shownEditor);

    // Without getEditText, the editor keeps the text the base class gave it.
    if (getEditText && shownEditor != nullptr)
    {
        // No change notification is sent, and the text is selected in full so that the first
        // keystroke replaces it.
        shownEditor->setText (getEditText(), false);
        shownEditor->selectAll();
    }
}

//==============================================================================
namespace
{
class EditTextValueInterface : public juce::AccessibilityTextValueInterface
{
public:
    explicit EditTextValueInterface (EditableValueLabel& l) : label (l) {}

    // The field reads as read-only whenever the label is not editable.
    bool isReadOnly() const override { return ! label.isEditable(); }
    // With getEditText set, assistive technology reads the same plain text the editor would open
    // with, rather than the displayed text.
    juce::String getCurrentValueAsString() const override { return label.getEditText ? label.getEditText() : label.getText(); }
    // A synchronous notification runs onTextChange at once, exactly as a committed typed edit
    // does.
    void setValueAsString (const juce::String& newValue) override { label.setText (newValue, juce::sendNotificationSync); }

private:
    EditableValueLabel& label;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> EditableValueLabel::createAccessibilityHandler()
{
    juce::AccessibilityActions actions;
    // The press action is only offered when the label can actually be edited.
    if (isEditable())
        actions.addAction (juce::AccessibilityActionType::press, [this] { showEditor(); });

    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::editableText, std::move (actions),
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<EditTextValueInterface> (*this) });
}
