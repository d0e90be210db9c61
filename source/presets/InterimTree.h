#pragma once

// A plain folder tree for the preset browser, standing in until the full
// tree (drag and drop, openness memory, accessibility) is in place. Only
// what the browser calls is here.

#include "look/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace Varn
{
/** Natural order of two names: digit runs compare by value, the rest
    ignoring case. Negative when `a` sorts first. */
int compareNatural (const juce::String& a, const juce::String& b);
} // namespace Varn

class MTreeView;

/** One folder of the tree. */
class MTreeViewItem : public juce::Component
{
public:
    MTreeViewItem (const juce::File& file, std::function<void (const juce::File&)> onFolderClicked);
    ~MTreeViewItem() override;

    virtual bool mightContainSubItems();
    virtual juce::String getUniqueName() const;
    virtual void itemOpennessChanged (bool isNowOpen);
    virtual void paintItem (juce::Graphics&, int width, int height);
    virtual void itemClicked (const juce::MouseEvent&);
    virtual void itemSelectionChanged (bool isNowSelected);

    const juce::File& getFile() const noexcept { return file; }

    /** mightContainSubItems() as of the last time the item was read, so
        painting does not list folders. */
    bool showsOpenCloseButton();

    void addSubItem (MTreeViewItem* newItem, int insertPosition = -1);
    void clearSubItems();
    int getNumSubItems() const noexcept { return (int) subItems.size(); }
    MTreeViewItem* getSubItem (int index) const noexcept;
    MTreeViewItem* getParentItem() const noexcept { return parentItem; }
    MTreeView* getOwnerView() const noexcept { return ownerView; }

    void setOpen (bool shouldBeOpen);
    bool isOpen() const noexcept;
    void setSelected (bool shouldBeSelected, bool deselectOtherItemsFirst,
                      juce::NotificationType = juce::sendNotification);
    bool isSelected() const noexcept { return selected; }

    void setItemHeight (int height) noexcept { itemHeight = height; }
    int getItemHeight() const noexcept { return itemHeight; }
    void setItemWidth (int width) noexcept { itemWidth = width; }
    int getItemWidth() const noexcept { return itemWidth; }

    juce::File file;
    std::function<void (const juce::File&)> onFolderClicked;

private:
    friend class MTreeView;
    void setOwnerView (MTreeView*);
    void deselectAllRecursively (MTreeViewItem* except);

    enum class Openness
    {
        byDefault,
        closed,
        open
    };

    MTreeView* ownerView = nullptr;
    MTreeViewItem* parentItem = nullptr;
    std::vector<std::unique_ptr<MTreeViewItem>> subItems;
    Openness openness = Openness::byDefault;
    int itemHeight = 20;
    int itemWidth = 50;
    bool selected = false;
    int subfoldersKnown = -1; // -1 unknown, else 0 or 1
};

/** The invisible top of the tree that holds the favourites and presets rows. */
class SuperRootItem : public MTreeViewItem
{
public:
    SuperRootItem();
    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override { return "superRoot"; }
    void itemOpennessChanged (bool) override {}
    void paintItem (juce::Graphics&, int, int) override {}
};

/** The "Favorites" row: shows the favourite presets in the list. */
class FavoritesTreeItem : public MTreeViewItem
{
public:
    explicit FavoritesTreeItem (std::function<void (const juce::File&)> onFolderClicked);
    bool mightContainSubItems() override { return false; }
    juce::String getUniqueName() const override { return "virtual:FAVORITES"; }
    void itemOpennessChanged (bool) override {}
    void paintItem (juce::Graphics&, int width, int height) override;
};

/** The folder tree: rows of the open items, one selected. */
class MTreeView : public juce::Component
{
public:
    MTreeView();
    ~MTreeView() override;

    std::function<bool (const juce::KeyPress&)> onKeyPress;
    PhosphorTheme* theme = nullptr;

    void setRootItem (MTreeViewItem* newRootItem);
    MTreeViewItem* getRootItem() const noexcept { return rootItem; }
    void setRootItemVisible (bool shouldBeVisible);
    void setDefaultOpenness (bool isOpenByDefault);
    bool areItemsOpenByDefault() const noexcept { return defaultOpenness; }

    /** Width of one level of indentation; 8 while unset (negative). */
    void setIndentSize (int newIndentSize);
    int getIndentSize() const noexcept { return indentSize >= 0 ? indentSize : 8; }

    juce::Viewport* getViewport() const noexcept { return viewport.get(); }

    int getNumRowsInTree() const;
    MTreeViewItem* getItemOnRow (int index) const;
    int getNumSelectedItems() const;
    MTreeViewItem* getSelectedItem (int index) const;

    void moveSelectedRow (int delta);
    void moveByPages (int numPages);
    void toggleOpenSelectedItem();
    void scrollToKeepItemVisible (const MTreeViewItem* item);

    /** Lays the rows out again; items call it when they change. */
    void itemsChanged();

    void paint (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;
        virtual void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area,
                                               juce::Colour backgroundColour, bool isOpen, bool isMouseOver) = 0;
        virtual bool areLinesDrawnForMTreeView (MTreeView&) = 0;
        virtual int getMTreeViewIndentSize (MTreeView&) = 0;
    };

private:
    struct Row
    {
        MTreeViewItem* item;
        int depth;
        int y;
    };

    class Content;

    void collectRows (MTreeViewItem* item, int depth, std::vector<Row>& rows) const;
    int rowOf (const MTreeViewItem* item) const;
    void selectRow (int row);

    MTreeViewItem* rootItem = nullptr;
    bool rootItemVisible = true;
    bool defaultOpenness = false;
    int indentSize = -1;
    std::vector<Row> rows;
    std::unique_ptr<Content> content;
    std::unique_ptr<juce::Viewport> viewport;
};

/** Chevrons of the tree. */
class LookAndFeel_MTree : public juce::LookAndFeel_V4,
                          public MTreeView::LookAndFeelMethods
{
public:
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area,
                                   juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;
    bool areLinesDrawnForMTreeView (MTreeView&) override { return false; }
    int getMTreeViewIndentSize (MTreeView&) override { return 18; }

    PhosphorTheme* theme = nullptr;
};

/** The name editors: a translucent black ground. */
class TreeEditorLAF : public juce::LookAndFeel_V4
{
public:
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
};
