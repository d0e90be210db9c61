// The click-to-type label: the editor it opens (prefilled, all selected,
// coloured, without outline), Tab and Shift+Tab committing like Return, and
// its accessibility as an editable text field.

#include "ControlTestSupport.h"

#include "controls/EditableValueLabel.h"

namespace
{
using Varn::Testing::runPendingMessages;

// Colours that the editor must take over from the label's editing colour ids.
const juce::Colour editingText { 0xFFE0A030 };
const juce::Colour editingBackground { 0xFF141008 };

struct EditableValueLabelTest : public ::testing::Test
{
    EditableValueLabelTest()
    {
        label->setBounds (0, 0, 60, 16);
        label->setEditable (true, false, false);
        label->setColour (juce::Label::textWhenEditingColourId, editingText);
        label->setColour (juce::Label::backgroundWhenEditingColourId, editingBackground);
        // The editor is prefilled from getEditText, not from the label's displayed text.
        label->getEditText = [] { return juce::String ("-3.0"); };
        // Each commit records the label's text, so a test can count commits and check their
        // content.
        label->onTextChange = [this] { committed.add (label->getText()); };
        label->onTab = [this] { ++tabs; };
        label->onShiftTab = [this] { ++shiftTabs; };
    }

    // Opens the editor and returns it. A missing editor is reported as a failure.
    juce::TextEditor& openEditor()
    {
        label->showEditor();
        auto* editor = label->getCurrentTextEditor();
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    // Held by pointer so that DeferredTabDoesNothingOnceTheLabelIsGone can destroy the label while
    // a message is still pending.
    std::unique_ptr<EditableValueLabel> label = std::make_unique<EditableValueLabel> ("value", "");
    juce::StringArray committed;
    int tabs = 0, shiftTabs = 0;
};

TEST_F (EditableValueLabelTest, OpensWithThePlainNumberAllSelected)
{
    auto& editor = openEditor();
    EXPECT_EQ (editor.getText(), "-3.0");
    // The range 0 to 4 covers all of "-3.0".
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, 4));

    // Typing replaces the selection.
    editor.keyPressed (juce::KeyPress ('7', {}, '7'));
    EXPECT_EQ (editor.getText(), "7");
}

TEST_F (EditableValueLabelTest, EditorTakesTheEditingColoursAndHasNoOutline)
{
    auto& editor = openEditor();
    EXPECT_NE (dynamic_cast<EditableValueLabel::TabAwareEditor*> (&editor), nullptr);
    EXPECT_NE (dynamic_cast<EditableValueLabel::NoOutlineEditorLookAndFeel*> (&editor.getLookAndFeel()), nullptr);

    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), editingText);
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightedTextColourId), editingText);
    EXPECT_EQ (editor.findColour (juce::CaretComponent::caretColourId), editingText);
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), editingBackground);
    // The selection highlight is the editing text colour with alpha 0x4C.
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightColourId), editingText.withAlpha ((juce::uint8) 0x4C));
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (editor.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colours::transparentBlack);
    EXPECT_FALSE (editor.isMultiLine());
    EXPECT_EQ (editor.getFont(), label->getFont());

    // Nothing of the outline is drawn, even where the framework would.
    juce::Image image (juce::Image::ARGB, 60, 16, true);
    juce::Graphics g (image);
    // A transparent image with a zero-alpha corner shows the look-and-feel draws no outline at
    // all.
    editor.getLookAndFeel().drawTextEditorOutline (g, 60, 16, editor);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

TEST_F (EditableValueLabelTest, TabAndShiftTabCommitLikeReturnThenCallTheirCallback)
{
    const struct
    {
        bool shift;
        int expectedTabs, expectedShiftTabs;
    } cases[] { { false, 1, 0 }, { true, 0, 1 } };

    for (const auto& c : cases)
    {
        committed.clear();
        tabs = shiftTabs = 0;
        // Clears the label so that the commit in each case is fresh.
        label->setText ({}, juce::dontSendNotification);

        auto& editor = openEditor();
        editor.setText ("12.5", false);
        const auto mods = c.shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        // true means the editor consumed Tab instead of passing focus on.
        EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::tabKey, mods, 0)));

        // Deferred: the editor is still there inside its own key handler.
        EXPECT_NE (label->getCurrentTextEditor(), nullptr);
        // Once the deferred message runs, the editor is closed, the text committed and the
        // callback called.
        runPendingMessages();

        EXPECT_EQ (label->getCurrentTextEditor(), nullptr);
        EXPECT_EQ (committed, juce::StringArray ("12.5")) << "shift " << c.shift;
        EXPECT_EQ (tabs, c.expectedTabs);
        EXPECT_EQ (shiftTabs, c.expectedShiftTabs);
    }
}

TEST_F (EditableValueLabelTest, TabWithoutCallbackOnlyCommits)
{
    // With no Tab callback, Tab still commits the text.
    label->onTab = nullptr;
    auto& editor = openEditor();
    editor.setText ("4", false);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::tabKey));
    runPendingMessages();
    EXPECT_EQ (committed, juce::StringArray ("4"));
    EXPECT_EQ (label->getText(), "4");
}

TEST_F (EditableValueLabelTest, ReturnCommitsAndEscapeDiscards)
{
    auto& editor = openEditor();
    editor.setText ("9", false);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    runPendingMessages(); // the editor reports Return through a posted message
    EXPECT_EQ (committed, juce::StringArray ("9"));

    auto& second = openEditor();
    second.setText ("11", false);
    second.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    runPendingMessages();
    // Escape closes the editor and leaves the committed list unchanged.
    EXPECT_EQ (committed, juce::StringArray ("9"));
    EXPECT_EQ (label->getCurrentTextEditor(), nullptr);
}

TEST_F (EditableValueLabelTest, DeferredTabDoesNothingOnceTheLabelIsGone)
{
    auto& editor = openEditor();
    editor.setText ("5", false);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::tabKey));
    // The label is destroyed while its deferred Tab is still queued.
    label.reset();
    runPendingMessages();
    // The queued Tab must neither commit nor call onTab on a label that is gone.
    EXPECT_TRUE (committed.isEmpty());
    EXPECT_EQ (tabs, 0);
}

TEST_F (EditableValueLabelTest, AccessibleAsAnEditableTextFieldWithTheEditText)
{
    label->setTitle ("TRIM");
    const auto owned = label->createAccessibilityHandler();
    auto* handler = owned.get();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::editableText);
    EXPECT_EQ (handler->getTitle(), "TRIM");
    EXPECT_TRUE (handler->getActions().contains (juce::AccessibilityActionType::press));

    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_FALSE (value->isReadOnly());
    // The accessible value is the edit text "-3.0", not the empty display text.
    EXPECT_EQ (value->getCurrentValueAsString(), "-3.0");

    // Setting the value commits at once through onTextChange, with no editor opened.
    value->setValueAsString ("6");
    EXPECT_EQ (committed, juce::StringArray ("6"));

    // The press action opens the click-to-type editor.
    handler->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_NE (label->getCurrentTextEditor(), nullptr);
}
} // namespace
