#pragma once

#include "presets/MTreeView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** One folder of the preset tree. Reads its subfolders from disk when it is
    opened, reports clicks through onFolderClicked, and moves or copies
    folders and presets dropped on it. */
class MTreeViewItem : public juce::TreeViewItem
{
public:
    using FolderCallback = std::function<void (const juce::File&)>;

    MTreeViewItem (const juce::File& file, FolderCallback onFolderClicked);
    ~MTreeViewItem() override;

    const juce::File& getFile() const noexcept { return file; }

    /** Called with the folder when the item is clicked or becomes selected. */
    FolderCallback onFolderClicked;

    void setItemHeight (int newHeight);
    void setItemWidth (int newWidth);
    int getItemHeight() const override { return itemHeight; }
    int getItemWidth() const override { return itemWidth; }

    MTreeViewItem* getSubItem (int index) const noexcept;
    MTreeViewItem* getParentItem() const noexcept;
    MTreeView* getOwnerView() const noexcept;

    //==============================================================================
    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemClicked (const juce::MouseEvent&) override;
    void itemDoubleClicked (const juce::MouseEvent&) override;
    void itemSelectionChanged (bool isNowSelected) override;
    juce::String getTooltip() override { return {}; }

    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int insertIndex) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex) override;

    //==============================================================================
    /** Rebuilds the presets folder row from disk on a later message, then
        selects the folder and restores which folders were closed. */
    void refreshEntireTreeAsyncSelect (const juce::File& folder);

    /** Rebuilds this item's subtree from disk now and selects the folder. */
    void refreshWholeTreeAndSelect (const juce::File& folder);

    /** The item of a folder at or below this one, opening the items on the
        way to it (and no others). */
    MTreeViewItem* findItemForFolder (const juce::File& folder);

    /** The folder that contains every destination of a drop: the presets
        folder row's folder (the top item's own folder in a tree without one). */
    juce::File getPresetsFolder() const;

    /** True for a folder reached through a link: it and every folder below
        it start closed, so that a link to "/" or to the home folder is read
        one level at a time, when the user opens it. */
    bool isThroughLink() const noexcept { return throughLink; }

    //==============================================================================
    static bool parseDirDrag (const juce::var& description, juce::File& folder);
    static bool parseFilesDrag (const juce::var& description, juce::Array<juce::File>& files);

    static juce::var makeDirDescription (const juce::File& folder);
    static juce::var makeFilesDescription (const juce::Array<juce::File>& files);

    /** A file that may be dropped on a folder: an existing preset file that
        is not the default preset. */
    static bool isDroppablePreset (const juce::File& file);

protected:
    juce::File file;
    void fillIfSelected (juce::Graphics&);
    juce::Colour getTextColour() const;
    juce::Font getTextFont (float height) const;

private:
    bool acceptsDestinations() const;
    bool isLinkBackToAncestor (const juce::File& subfolder) const;
    void report (const juce::String& title, const juce::String& text);

    bool throughLink = false;
    int itemHeight = 20;
    int itemWidth = 50;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MTreeViewItem)
};

/** The invisible top of the tree; holds the favourites and presets rows. */
class SuperRootItem : public MTreeViewItem
{
public:
    SuperRootItem();

    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override { return "superRoot"; }
    void itemOpennessChanged (bool) override {}
    void paintItem (juce::Graphics&, int, int) override {}
};

/** The row that shows the favourites in the list. Its folder is the
    favourites folder of the presets folder. */
class FavoritesTreeItem : public MTreeViewItem
{
public:
    explicit FavoritesTreeItem (FolderCallback onFolderClicked);

    /** For a presets folder elsewhere than the shared one. */
    FavoritesTreeItem (const juce::File& favoritesFolder, FolderCallback onFolderClicked);

    bool mightContainSubItems() override { return false; }
    juce::String getUniqueName() const override { return "virtual:FAVORITES"; }
    void paintItem (juce::Graphics&, int width, int height) override;
};

/** Folders first, then names in natural order. */
struct MTreeItemFoldersFirstNaturalComparator
{
    static int compareElements (MTreeViewItem* first, MTreeViewItem* second);

    // The framework's sort hands over its own item type.
    static int compareElements (juce::TreeViewItem* first, juce::TreeViewItem* second)
    {
        return compareElements (static_cast<MTreeViewItem*> (first), static_cast<MTreeViewItem*> (second));
    }
};
