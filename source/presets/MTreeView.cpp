/*
 * Implements the browser's folder tree on top of the framework's tree view. The constructor sets a
 * fallback indent, makes the framework's row fills transparent, and shows only a vertical scroll
 * bar. It also listens to the scrolled content so componentMovedOrResized can pin that content to
 * the left edge. showFolders owns the rows through superRoot: the invisible root takes the
 * favourites row at index 0 and the presets row at index 1, an order the items' refresh code
 * relies on. keyPressed swallows every key and hands it to onKeyPress; navigate is a separate
 * mapping from plain keys to opening rows, row moves and page moves.
 */
#include "presets/MTreeView.h"
#include "presets/MTreeViewItem.h"

#include <limits>

MTreeView::MTreeView (const juce::String& name)
    : juce::TreeView (name)
{
    // The framework asks the look-and-feel for the indent while none is set;
    // this tree indents by a fixed step until its owner lays it out.
    juce::TreeView::setIndentSize (fallbackIndent);

    // Rows are filled by the items themselves (the selection reaches into the
    // indent); the framework's own row fills stay invisible.
    setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TreeView::oddItemsColourId, juce::Colours::transparentBlack);
    setColour (juce::TreeView::evenItemsColourId, juce::Colours::transparentBlack);

    // The arguments are vertical, then horizontal: only the vertical bar is shown.
    getViewport()->setScrollBarsShown (true, false);
    // The same listener is removed again in the destructor.
    if (auto* content = getViewport()->getViewedComponent())
        content->addComponentListener (this);
}

MTreeView::~MTreeView()
{
    if (auto* content = getViewport()->getViewedComponent())
        content->removeComponentListener (this);

    // Detaches the root while superRoot still holds it. Members are destroyed after this body and
    // the base tree view after them, so the base must not be left pointing at an item that is
    // already deleted.
    juce::TreeView::setRootItem (nullptr);
}

void MTreeView::showFolders (const juce::File& presetsFolder, const juce::File& favoritesFolder,
                             FolderCallback onFolderClicked, FolderCallback onFavoritesClicked)
{
    // Detach first: resetting superRoot below deletes the old root and, with it, the old
    // favourites and presets rows that it owns as sub items.
    juce::TreeView::setRootItem (nullptr);

    superRoot = std::make_unique<SuperRootItem>();
    favoritesItem = new FavoritesTreeItem (favoritesFolder, std::move (onFavoritesClicked));
    presetsItem = new MTreeViewItem (presetsFolder, std::move (onFolderClicked));
    // Favourites sit at index 0 and presets at index 1; refreshEntireTreeAsyncSelect reads the
    // presets row as sub item 1.
    superRoot->addSubItem (favoritesItem, 0);
    superRoot->addSubItem (presetsItem, 1);

    juce::TreeView::setRootItem (superRoot.get());
    setRootItemVisible (false);
    superRoot->itemOpennessChanged (true);
    superRoot->setSelected (true, true);
    presetsItem->itemOpennessChanged (true);
}

MTreeViewItem* MTreeView::revealFolder (const juce::File& folder)
{
    auto* root = getRootItem();
    // findItemForFolder opens each folder on the way down, which reads that folder's subfolders
    // from disk.
    auto* item = root != nullptr ? root->findItemForFolder (folder) : nullptr;
    if (item != nullptr)
    {
        item->setOpen (true);
        item->setSelected (true, true);
        scrollToKeepItemVisible (item);
    }

    return item;
}

void MTreeView::setRowHeight (int height)
{
    const auto step = getIndentSize();
    const std::function<void (MTreeViewItem&, int)> lay = [&] (MTreeViewItem& item, int depth) {
        item.setItemHeight (height);
        // Each level narrows the row by one indent step, starting at depth 0 for the root. In a
        // 200-pixel tree with an 8-pixel step, a depth-3 row is 176 wide; it never drops below 1
        // in a very narrow tree.
        item.setItemWidth (std::max (1, getWidth() - depth * step));
        for (int i = 0; i < item.getNumSubItems(); ++i)
            lay (*item.getSubItem (i), depth + 1);
    };

    if (auto* root = getRootItem())
        lay (*root, 0);
}

bool MTreeView::navigate (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Keys with modifiers, and any key when the tree is empty, are left to the caller.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown() || getRootItem() == nullptr)
        return false;

    const auto code = key.getKeyCode();
    // Half the int range reaches past the last row from any position, while adding it to a row
    // index stays within range.
    constexpr auto far = std::numeric_limits<int>::max() / 2;

    if (code == juce::KeyPress::returnKey)
        toggleOpenSelectedItem();
    else if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
        moveSelectedRow (code == juce::KeyPress::upKey ? -1 : 1);
    else if (code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey)
        moveSelectedRow (code == juce::KeyPress::homeKey ? -far : far);
    else if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
        moveByPages (code == juce::KeyPress::pageUpKey ? -1 : 1);
    else
        return false;

    return true;
}

void MTreeView::componentMovedOrResized (juce::Component& content, bool wasMoved, bool)
{
    // Only a sideways move is undone; the vertical scroll position is kept.
    if (wasMoved && content.getX() != 0)
        getViewport()->setViewPosition (0, getViewport()->getViewPositionY());
}

void MTreeView::setRootItem (MTreeViewItem* newRoot)
{
    juce::TreeView::setRootItem (newRoot);
}

MTreeViewItem* MTreeView::getRootItem() const noexcept
{
    // Assumes every root set on this tree is an MTreeViewItem; static_cast does not check this.
    return static_cast<MTreeViewItem*> (juce::TreeView::getRootItem());
}

void MTreeView::moveSelectedRow (int delta)
{
    juce::TreeView::moveSelectedRow (delta);
}

void MTreeView::moveByPages (int numPages)
{
    auto* current = getSelectedItem (0);
    if (current == nullptr)
        return;

    const auto pos = current->getItemPosition (false);
    // One page is the tree's height less one row. In a 200-pixel tree, a 20-pixel row at y 40
    // paging down aims at y 220.
    const auto targetY = pos.getY() + numPages * (getHeight() - pos.getHeight());
    auto currentRow = current->getRowNumberInTree();

    for (;;)
    {
        // Each pass moves numPages rows (±1 when called from navigate) and then checks how far the
        // selection has come.
        moveSelectedRow (numPages);
        current = getSelectedItem (0);

        if (current == nullptr)
            break;

        const auto y = current->getItemPosition (false).getY();
        if ((numPages < 0 && y <= targetY) || (numPages > 0 && y >= targetY))
            break;

        const auto newRow = current->getRowNumberInTree();
        // An unchanged row number means the first or last row was reached, which ends the loop
        // even when the target lies beyond it.
        if (newRow == currentRow)
            break;

        currentRow = newRow;
    }
}

void MTreeView::toggleOpenSelectedItem()
{
    if (auto* first = getSelectedItem (0))
        if (first->mightContainSubItems())
            first->setOpen (! first->isOpen());
}

juce::Colour MTreeView::getSelectedRowColour() const
{
    // Without a theme, the fill falls back to light grey at alpha 0x80.
    return theme != nullptr ? theme->getColor (0.7f).withAlpha ((juce::uint8) 0x59)
                            : juce::Colours::lightgrey.withAlpha ((juce::uint8) 0x80);
}

void MTreeView::paint (juce::Graphics&)
{
    // No background: the panel's ground shows through.
}

void MTreeView::paintOverChildren (juce::Graphics& g)
{
    const auto colour = theme != nullptr ? theme->getColor (0.7f) : juce::Colours::lightgrey;
    g.setColour (colour.withAlpha ((juce::uint8) 0x80));

    // Wider than the tree, so the edge that meets the list is not drawn.
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, 1.1f * (float) getWidth(), (float) getHeight()), 1.0f);
}

void MTreeView::setIndentSize (int newIndentSize)
{
    indentSize = newIndentSize;
    // Calling resized hands the new value to the base class.
    resized();
}

void MTreeView::resized()
{
    // A negative value means unset, so the fallback of 8 applies.
    juce::TreeView::setIndentSize (indentSize >= 0 ? indentSize : fallbackIndent);
    juce::TreeView::resized();
}

bool MTreeView::keyPressed (const juce::KeyPress& key)
{
    if (onKeyPress)
        onKeyPress (key);

    // Returns true whatever the callback answers, so no key reaches the framework's own tree
    // navigation or the parent component.
    return true;
}

// The framework adds the two highlights after its viewport, in this order,
// and deletes them when they hide.
juce::Component* MTreeView::getInsertPointHighlight() const
{
    // Child 0 is the viewport; with fewer than three children neither highlight is present.
    return getNumChildComponents() >= 3 ? getChildComponent (1) : nullptr;
}

juce::Component* MTreeView::getTargetGroupHighlight() const
{
    return getNumChildComponents() >= 3 ? getChildComponent (2) : nullptr;
}
