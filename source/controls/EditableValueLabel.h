#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A label clicked to type a value: its editor opens with a plain number
    fully selected, commits on Tab and Shift+Tab as on Return, and has no
    outline. */
class EditableValueLabel : public juce::Label
{
public:
    using juce::Label::Label;
    ~EditableValueLabel() override;

    /** Called after Tab committed an edit. */
    std::function<void()> onTab;
    /** Called after Shift+Tab committed an edit. */
    std::function<void()> onShiftTab;
    /** The text the editor opens with. */
    std::function<juce::String()> getEditText;

    class TabAwareEditor : public juce::TextEditor
    {
    public:
        explicit TabAwareEditor (EditableValueLabel& owner);

        bool keyPressed (const juce::KeyPress&) override;

    private:
        EditableValueLabel* owner;
    };

    class NoOutlineEditorLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
    };

    /** An editable text field: its value is the text the editor would open
        with; setting it commits like a typed edit. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    juce::TextEditor* createEditorComponent() override;
    void editorShown (juce::TextEditor*) override;

private:
    NoOutlineEditorLookAndFeel noOutlineLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditableValueLabel)
};
