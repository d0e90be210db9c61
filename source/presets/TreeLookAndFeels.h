#pragma once

#include "look/PhosphorTheme.h"
#include "presets/MTreeView.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The folder tree's chevrons in the theme's colour. */
class LookAndFeel_MTree : public juce::LookAndFeel_V4
{
public:
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour backgroundColour,
                                   bool isOpen, bool isMouseOver) override;

    bool areLinesDrawnForTreeView (juce::TreeView&) override { return false; }
    int getTreeViewIndentSize (juce::TreeView&) override { return 18; }

    bool areLinesDrawnForMTreeView (MTreeView& tree) { return areLinesDrawnForTreeView (tree); }
    int getMTreeViewIndentSize (MTreeView& tree) { return getTreeViewIndentSize (tree); }

    /** The chevron's path for a button area. */
    static juce::Path makeChevron (const juce::Rectangle<float>& area, bool isOpen);

    PhosphorTheme* theme = nullptr;
};

/** The inline name editors: a translucent black ground. */
class TreeEditorLAF : public juce::LookAndFeel_V4
{
public:
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
};
