/*
 * Orders names naturally and builds a folder tree view that lists subfolders lazily from disk.
 * Items own their children, load them when opened and share one callback that reports the clicked
 * or selected folder. The view holds a raw pointer to the root and flattens the visible items into
 * rows with depths and y positions whenever anything changes. An inner component paints those rows
 * and turns clicks into opening or selection, while helpers move the selection by rows or pages
 * and scroll it into view.
 */
#include "presets/InterimTree.h"
#include "presets/VXUtils.h"

#include <algorithm>

namespace Varn
{
// Compares without case, except that runs of digits compare by value, so "take2" sorts before
// "take10". Returns -1, 0 or 1, and a string that is a prefix of the other sorts first.
int compareNatural (const juce::String& a, const juce::String& b)
{
    auto p = a.getCharPointer();
    auto q = b.getCharPointer();

    for (;;)
    {
        if (p.isEmpty())
            return q.isEmpty() ? 0 : -1;

        if (q.isEmpty())
            return 1;

        const auto cp = *p;
        const auto cq = *q;

        // Leading zeros are skipped before the value is read, so "a01" and "a1" compare equal and
        // the walk goes on past both runs.
        if (cp >= '0' && cp <= '9' && cq >= '0' && cq <= '9')
        {
            juce::int64 vp = 0, vq = 0;
            while (*p == '0')
                ++p;
            while (*q == '0')
                ++q;
            while (*p >= '0' && *p <= '9')
                vp = vp * 10 + (juce::int64) (p.getAndAdvance() - '0');
            while (*q >= '0' && *q <= '9')
                vq = vq * 10 + (juce::int64) (q.getAndAdvance() - '0');

            if (vp != vq)
                return vp < vq ? -1 : 1;

            continue;
        }

        const auto lp = juce::CharacterFunctions::toLowerCase (cp);
        const auto lq = juce::CharacterFunctions::toLowerCase (cq);
        if (lp != lq)
            return lp < lq ? -1 : 1;

        ++p;
        ++q;
    }
}
} // namespace Varn

namespace
{
juce::Array<juce::File> listSubfolders (const juce::File& folder)
{
    juce::Array<juce::File> result;
    if (! folder.isDirectory())
        return result;

    // Only the folder's direct subfolders are listed; names starting with a dot and entries the
    // system marks hidden are left out. A path that is not a folder yields none.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
    {
        const auto& child = entry.getFile();
        if (! child.getFileName().startsWithChar ('.') && ! entry.isHidden())
            result.add (child);
    }

    return result;
}
} // namespace

//==============================================================================
MTreeViewItem::MTreeViewItem (const juce::File& f, std::function<void (const juce::File&)> callback)
    : file (f), onFolderClicked (std::move (callback))
{
}

MTreeViewItem::~MTreeViewItem() = default;

bool MTreeViewItem::mightContainSubItems()
{
    return ! listSubfolders (file).isEmpty();
}

juce::String MTreeViewItem::getUniqueName() const
{
    return file.getFullPathName();
}

bool MTreeViewItem::showsOpenCloseButton()
{
    // subfoldersKnown is -1 until first asked; the answer is kept so painting does not read the
    // disk for each row, and it is refreshed when the item is opened.
    if (subfoldersKnown < 0)
        subfoldersKnown = mightContainSubItems() ? 1 : 0;

    return subfoldersKnown == 1;
}

void MTreeViewItem::itemOpennessChanged (bool isNowOpen)
{
    if (! isNowOpen)
        return;

    // Each opening rebuilds the children from disk, so folders added meanwhile appear; closing
    // keeps them.
    clearSubItems();

    auto folders = listSubfolders (file);
    subfoldersKnown = folders.isEmpty() ? 0 : 1;
    std::sort (folders.begin(), folders.end(), [] (const juce::File& x, const juce::File& y) {
        return Varn::compareNatural (x.getFileName(), y.getFileName()) < 0;
    });

    for (const auto& folder : folders)
        addSubItem (new MTreeViewItem (folder, onFolderClicked));
}

void MTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    const auto indent = ownerView != nullptr ? ownerView->getIndentSize() : 8;
    const auto colour = ownerView != nullptr && ownerView->theme != nullptr ? ownerView->theme->getColor (0.85f)
                                                                            : juce::Colours::white;
    g.setColour (colour.withAlpha ((juce::uint8) 0x66));
    // The guide line sits at half the indent, in item coordinates that start at the content
    // column, truncated to a whole pixel.
    const auto x = (float) (int) (0.5f * (float) indent);
    g.drawLine (x, 0.0f, x, (float) height);

    g.setColour (colour);
    g.setFont (0.8f * (float) height);
    g.drawText (file.getFileName(), indent + 5, 0, std::max (width, 0), height,
                juce::Justification::centredLeft, true);
}

void MTreeViewItem::itemClicked (const juce::MouseEvent&)
{
    // Selection reports the folder through itemSelectionChanged only when the selection changes;
    // the call below reports it on every click, including one on the folder already selected.
    setSelected (true, true);

    if (onFolderClicked)
        onFolderClicked (file);
}

void MTreeViewItem::itemSelectionChanged (bool isNowSelected)
{
    if (isNowSelected && onFolderClicked)
        onFolderClicked (file);
}

MTreeViewItem* MTreeViewItem::getSubItem (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) subItems.size()) ? subItems[(size_t) index].get() : nullptr;
}

void MTreeViewItem::setOwnerView (MTreeView* view)
{
    ownerView = view;
    for (auto& child : subItems)
        child->setOwnerView (view);
}

void MTreeViewItem::addSubItem (MTreeViewItem* newItem, int insertPosition)
{
    if (newItem == nullptr)
        return;

    // The new child takes its parent, view and width before it is stored. Ownership passes here,
    // and an insertPosition outside the list, such as a negative one, appends.
    newItem->parentItem = this;
    newItem->setOwnerView (ownerView);
    newItem->itemWidth = getItemWidth();

    std::unique_ptr<MTreeViewItem> owned (newItem);
    if (juce::isPositiveAndBelow (insertPosition, (int) subItems.size()))
        subItems.insert (subItems.begin() + insertPosition, std::move (owned));
    else
        subItems.push_back (std::move (owned));

    // A child that is already open, for instance through the view's default openness, loads its
    // own children at once.
    if (newItem->isOpen())
        newItem->itemOpennessChanged (true);

    if (ownerView != nullptr)
        ownerView->itemsChanged();
}

void MTreeViewItem::clearSubItems()
{
    if (subItems.empty())
        return;

    // Destroying the children also destroys their subtrees; an empty list returns early and skips
    // the relayout.
    while (! subItems.empty())
        subItems.pop_back();

    if (ownerView != nullptr)
        ownerView->itemsChanged();
}

bool MTreeViewItem::isOpen() const noexcept
{
    // Unset openness follows the view's default; without a view the item counts as closed.
    if (openness == Openness::byDefault)
        return ownerView != nullptr && ownerView->areItemsOpenByDefault();

    return openness == Openness::open;
}

void MTreeViewItem::setOpen (bool shouldBeOpen)
{
    // Setting the current state again does nothing, not even a reload; setRootItem relies on this
    // by closing before opening.
    if (isOpen() == shouldBeOpen)
        return;

    openness = shouldBeOpen ? Openness::open : Openness::closed;
    itemOpennessChanged (shouldBeOpen);

    if (ownerView != nullptr)
        ownerView->itemsChanged();
}

void MTreeViewItem::deselectAllRecursively (MTreeViewItem* except)
{
    if (this != except)
        setSelected (false, false);

    for (auto& child : subItems)
        child->deselectAllRecursively (except);
}

void MTreeViewItem::setSelected (bool shouldBeSelected, bool deselectOtherItemsFirst, juce::NotificationType)
{
    if (deselectOtherItemsFirst)
    {
        // Deselection starts at the topmost parent, so across the whole tree only this item can
        // stay selected.
        auto* top = this;
        while (top->parentItem != nullptr)
            top = top->parentItem;

        top->deselectAllRecursively (this);
    }

    // The check comes after the deselection, so reselecting a selected item still clears every
    // other one.
    if (selected == shouldBeSelected)
        return;

    selected = shouldBeSelected;

    if (ownerView != nullptr)
        ownerView->repaint();

    itemSelectionChanged (shouldBeSelected);
}

//==============================================================================
SuperRootItem::SuperRootItem()
    : MTreeViewItem (juce::File(), {})
{
}

// Stands for the FAV folder under the default presets folder and paints a fixed label instead of
// its name.
FavoritesTreeItem::FavoritesTreeItem (std::function<void (const juce::File&)> callback)
    : MTreeViewItem (VXUtils::getDefaultPresetsFolder().getChildFile ("FAV"), std::move (callback))
{
}

void FavoritesTreeItem::paintItem (juce::Graphics& g, int width, int height)
{
    const auto* view = getOwnerView();
    g.setColour (view != nullptr && view->theme != nullptr ? view->theme->getColor (0.85f) : juce::Colours::white);
    g.setFont (0.9f * (float) height);
    g.drawText ("Favorites", (int) (0.12f * (float) width), 0, std::max (width, 0), height,
                juce::Justification::centredLeft, true);
}

//==============================================================================
class MTreeView::Content : public juce::Component
{
public:
    explicit Content (MTreeView& t) : tree (t) {}

    void paint (juce::Graphics& g) override
    {
        const auto indent = tree.getIndentSize();
        const auto selectedFill = tree.theme != nullptr ? tree.theme->getColor (0.7f).withAlpha ((juce::uint8) 0x59)
                                                        : juce::Colours::lightgrey.withAlpha ((juce::uint8) 0x80);

        for (const auto& row : tree.rows)
        {
            auto* item = row.item;
            const auto h = item->getItemHeight();
            // Rows outside the area being repainted are skipped.
            if (! g.clipRegionIntersects ({ 0, row.y, getWidth(), h }))
                continue;

            if (item->isSelected())
            {
                g.setColour (selectedFill);
                g.fillRect (0, row.y, getWidth(), h);
            }

            // Content is offset by one indent per level plus one more, leaving the last indent
            // column before it for the open/close arrow.
            const auto indentX = indent * (row.depth + 1);
            {
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (indentX, row.y);
                g.reduceClipRegion (0, 0, getWidth(), h);
                // A negative item width means the rest of the row to the right of the indent.
                item->paintItem (g, item->getItemWidth() >= 0 ? item->getItemWidth() : getWidth() - indentX, h);
            }

            if (item->showsOpenCloseButton())
            {
                const juce::Rectangle<float> area ((float) (row.depth * indent), (float) row.y, (float) indent, (float) h);
                if (auto* methods = dynamic_cast<LookAndFeelMethods*> (&tree.getLookAndFeel()))
                    methods->drawTreeviewPlusMinusBox (g, area, juce::Colours::white, item->isOpen(), false);
            }
        }
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        const auto index = rowAt (e.y);
        if (index < 0)
            return;

        const auto row = tree.rows[(size_t) index];
        const auto indent = tree.getIndentSize();
        const auto indentX = indent * (row.depth + 1);

        if (e.x < indentX)
        {
            // Only the indent column just before the content toggles. With an indent of 20 at
            // depth 1 the content starts at 40, x from 20 to 39 opens or closes the item, and x
            // below 20 does nothing.
            if (e.x >= indentX - indent && row.item->mightContainSubItems())
                row.item->setOpen (! row.item->isOpen());
            return;
        }

        row.item->setSelected (true, true);
        row.item->itemClicked (e);
    }

    int rowAt (int y) const
    {
        for (size_t i = 0; i < tree.rows.size(); ++i)
            if (y >= tree.rows[i].y && y < tree.rows[i].y + tree.rows[i].item->getItemHeight())
                return (int) i;

        return -1;
    }

private:
    MTreeView& tree;
};

MTreeView::MTreeView()
    : content (std::make_unique<Content> (*this)), viewport (std::make_unique<juce::Viewport>())
{
    // The viewport does not own the content; the unique_ptr member does.
    viewport->setViewedComponent (content.get(), false);
    viewport->setScrollBarsShown (true, false);
    addAndMakeVisible (*viewport);
    setWantsKeyboardFocus (true);
}

MTreeView::~MTreeView()
{
    // Detaches the items so none keeps a pointer to the view; the root itself is not deleted here.
    setRootItem (nullptr);
}

void MTreeView::setRootItem (MTreeViewItem* newRootItem)
{
    if (rootItem == newRootItem)
        return;

    if (rootItem != nullptr)
        rootItem->setOwnerView (nullptr);

    rootItem = newRootItem;

    if (rootItem != nullptr)
    {
        rootItem->setOwnerView (this);
        // setOpen returns early when the state does not change, so closing and then opening forces
        // the children to be read from disk. A hidden root must be loaded, or nothing would be
        // shown.
        if (defaultOpenness || ! rootItemVisible)
        {
            rootItem->setOpen (false);
            rootItem->setOpen (true);
        }
    }

    itemsChanged();
}

void MTreeView::setRootItemVisible (bool shouldBeVisible)
{
    rootItemVisible = shouldBeVisible;
    itemsChanged();
}

void MTreeView::setDefaultOpenness (bool isOpenByDefault)
{
    defaultOpenness = isOpenByDefault;
    itemsChanged();
}

void MTreeView::setIndentSize (int newIndentSize)
{
    if (indentSize == newIndentSize)
        return;

    indentSize = newIndentSize;
    itemsChanged();
}

void MTreeView::collectRows (MTreeViewItem* item, int depth, std::vector<Row>& out) const
{
    // A hidden root comes in at depth -1: it gets no row, and its children, at depth 0, are listed
    // whether or not it is open.
    const bool shown = depth >= 0;
    if (shown)
        out.push_back ({ item, depth, 0 });

    if (item->isOpen() || ! shown)
        for (int i = 0; i < item->getNumSubItems(); ++i)
            collectRows (item->getSubItem (i), depth + 1, out);
}

void MTreeView::itemsChanged()
{
    rows.clear();
    if (rootItem != nullptr)
        collectRows (rootItem, rootItemVisible ? 0 : -1, rows);

    // Rows are stacked top to bottom: with heights 20, 20 and 24 they start at 0, 20 and 40, and
    // the content is 64 high.
    int y = 0;
    for (auto& row : rows)
    {
        row.y = y;
        y += row.item->getItemHeight();
    }

    content->setSize (std::max (0, viewport->getMaximumVisibleWidth()), y);
    content->repaint();
}

void MTreeView::resized()
{
    viewport->setBounds (getLocalBounds());
    itemsChanged();
}

void MTreeView::paintOverChildren (juce::Graphics& g)
{
    const auto colour = theme != nullptr ? theme->getColor (0.7f) : juce::Colours::lightgrey;
    g.setColour (colour.withAlpha ((juce::uint8) 0x80));
    // The rectangle is 10% wider than the component, so its right edge falls outside it and only
    // the left, top and bottom edges show.
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, 1.1f * (float) getWidth(), (float) getHeight()), 1.0f);
}

bool MTreeView::keyPressed (const juce::KeyPress& key)
{
    if (onKeyPress)
        onKeyPress (key);

    // Every key is consumed, whether or not onKeyPress is set, so none reaches parent components.
    return true;
}

int MTreeView::getNumRowsInTree() const
{
    return (int) rows.size();
}

MTreeViewItem* MTreeView::getItemOnRow (int index) const
{
    return juce::isPositiveAndBelow (index, (int) rows.size()) ? rows[(size_t) index].item : nullptr;
}

int MTreeView::getNumSelectedItems() const
{
    int n = 0;
    for (const auto& row : rows)
        n += row.item->isSelected() ? 1 : 0;

    return n;
}

MTreeViewItem* MTreeView::getSelectedItem (int index) const
{
    // Only selected items that have a row count, so selections inside closed folders are not
    // found.
    for (const auto& row : rows)
        if (row.item->isSelected() && index-- == 0)
            return row.item;

    return nullptr;
}

int MTreeView::rowOf (const MTreeViewItem* item) const
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].item == item)
            return (int) i;

    return -1;
}

void MTreeView::selectRow (int row)
{
    if (auto* item = getItemOnRow (row))
    {
        item->setSelected (true, true);
        scrollToKeepItemVisible (item);
    }
}

void MTreeView::moveSelectedRow (int delta)
{
    if (rows.empty())
        return;

    // With no selection, rowOf gives -1, so movement starts from row 0. The target is clamped to
    // the rows, so with 5 rows, a move of +4 from row 3 lands on row 4.
    const auto current = std::max (0, rowOf (getSelectedItem (0)));
    selectRow (juce::jlimit (0, (int) rows.size() - 1, current + delta));
}

void MTreeView::moveByPages (int numPages)
{
    auto* selected = getSelectedItem (0);
    if (selected == nullptr)
        return;

    const auto rowHeight = std::max (1, selected->getItemHeight());
    // One page is the number of rows that fit, less one, and at least one: a 200-pixel view with
    // 20-pixel rows moves 9 rows per page.
    moveSelectedRow (numPages * std::max (1, getHeight() / rowHeight - 1));
}

void MTreeView::toggleOpenSelectedItem()
{
    if (auto* item = getSelectedItem (0))
        if (item->mightContainSubItems())
            item->setOpen (! item->isOpen());
}

void MTreeView::scrollToKeepItemVisible (const MTreeViewItem* item)
{
    const auto index = rowOf (item);
    if (index < 0)
        return;

    const auto& row = rows[(size_t) index];
    const auto top = viewport->getViewPositionY();
    const auto bottom = top + viewport->getViewHeight();

    // Scrolls only as far as needed: to the row's top when it is above the view, or until its
    // bottom meets the view's bottom.
    if (row.y < top)
        viewport->setViewPosition (0, row.y);
    else if (row.y + row.item->getItemHeight() > bottom)
        viewport->setViewPosition (0, row.y + row.item->getItemHeight() - viewport->getViewHeight());
}

//==============================================================================
void LookAndFeel_MTree::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                                  juce::Colour, bool isOpen, bool isMouseOver)
{
    const auto cx = area.getCentreX();
    const auto cy = area.getCentreY();
    // The arrow reaches 35% of the smaller side each way from the centre, pointing down when open
    // and right when closed.
    const auto r = 0.35f * std::min (area.getWidth(), area.getHeight());

    juce::Path path;
    if (isOpen)
    {
        path.startNewSubPath (cx - r, cy - 0.5f * r);
        path.lineTo (cx, cy + 0.6f * r);
        path.lineTo (cx + r, cy - 0.5f * r);
    }
    else
    {
        path.startNewSubPath (cx - 0.4f * r, cy - r);
        path.lineTo (cx + 0.6f * r, cy);
        path.lineTo (cx - 0.4f * r, cy + r);
    }

    const auto colour = theme != nullptr ? theme->getColor (0.85f) : juce::Colours::white;
    g.setColour (colour.withAlpha (isMouseOver ? 1.0f : 0.9f));
    g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void TreeEditorLAF::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x4C));
    juce::ignoreUnused (width, height);
}
