#pragma once

#include "look/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MTreeViewItem;

/** The preset browser's folder tree. The framework's tree view supplies
    rows, layout, scrolling, mouse handling, drop insert points and
    accessibility; this class takes the keys away from it (every key goes to
    onKeyPress), draws no background and no connecting lines, and takes its
    colours from the theme. */
class MTreeView : public juce::TreeView
{
public:
    using LookAndFeelMethods = juce::TreeView::LookAndFeelMethods;

    static constexpr int fallbackIndent = 8;

    explicit MTreeView (const juce::String& name = {});
    ~MTreeView() override;

    /** Width of one indentation step; negative means the fallback of 8.
        The owner may write it and call resized(), or call setIndentSize. */
    int indentSize = -1;

    void setIndentSize (int newIndentSize);

    /** Receives every key that reaches the tree; the result is ignored. */
    std::function<bool (const juce::KeyPress&)> onKeyPress;

    /** Set by the preset manager; null draws light grey and white. */
    PhosphorTheme* theme = nullptr;

    void setRootItem (MTreeViewItem* newRoot);
    MTreeViewItem* getRootItem() const noexcept;

    /** Starts from the first selected row (row 0 without a selection). */
    void moveSelectedRow (int delta);
    void moveByPages (int numPages);
    void toggleOpenSelectedItem();

    /** The colour a selected row is filled with. */
    juce::Colour getSelectedRowColour() const;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    /** The drop marker between rows and the frame around the receiving
        folder, or null while none is shown. */
    juce::Component* getInsertPointHighlight() const;
    juce::Component* getTargetGroupHighlight() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MTreeView)
};
