#pragma once

#include "look/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class MTreeViewItem;
class SuperRootItem;
class FavoritesTreeItem;

/** The preset browser's folder tree. The framework's tree view supplies
    rows, layout, scrolling, mouse handling, drop insert points and
    accessibility; this class takes the keys away from it (every key goes to
    onKeyPress), draws no background and no connecting lines, and takes its
    colours from the theme. */
class MTreeView : public juce::TreeView,
                  private juce::ComponentListener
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

    using FolderCallback = std::function<void (const juce::File&)>;

    /** Builds the browser's tree, owned by this view: an invisible root
        holding the favourites row and the presets folder's row, below it
        every folder, open (folders behind links closed). Replaces what was
        shown before. */
    void showFolders (const juce::File& presetsFolder, const juce::File& favoritesFolder,
                      FolderCallback onFolderClicked, FolderCallback onFavoritesClicked);

    SuperRootItem* getSuperRoot() const noexcept { return superRoot.get(); }
    FavoritesTreeItem* getFavoritesItem() const noexcept { return favoritesItem; }
    MTreeViewItem* getPresetsItem() const noexcept { return presetsItem; }

    /** Opens the folders on the way to a folder, selects it and scrolls it
        into view; null when no row stands for it. */
    MTreeViewItem* revealFolder (const juce::File& folder);

    /** Every row gets this height and a width that reaches the right edge. */
    void setRowHeight (int height);

    /** Return (open or close), Up, Down, Home, End, Page Up and Page Down
        without modifiers, as the browser moves through the tree. False for
        any other key. */
    bool navigate (const juce::KeyPress& key);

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
    // Rows are as wide as the tree, yet the framework makes its content a
    // little wider and scrolls it sideways when a drag nears the right edge:
    // the view is held at the left edge.
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    std::unique_ptr<SuperRootItem> superRoot;
    FavoritesTreeItem* favoritesItem = nullptr;
    MTreeViewItem* presetsItem = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MTreeView)
};
