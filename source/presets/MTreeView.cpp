#include "presets/MTreeView.h"
#include "presets/MTreeViewItem.h"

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
}

MTreeView::~MTreeView()
{
    juce::TreeView::setRootItem (nullptr);
}

void MTreeView::setRootItem (MTreeViewItem* newRoot)
{
    juce::TreeView::setRootItem (newRoot);
}

MTreeViewItem* MTreeView::getRootItem() const noexcept
{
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
    const auto targetY = pos.getY() + numPages * (getHeight() - pos.getHeight());
    auto currentRow = current->getRowNumberInTree();

    for (;;)
    {
        moveSelectedRow (numPages);
        current = getSelectedItem (0);

        if (current == nullptr)
            break;

        const auto y = current->getItemPosition (false).getY();
        if ((numPages < 0 && y <= targetY) || (numPages > 0 && y >= targetY))
            break;

        const auto newRow = current->getRowNumberInTree();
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
    resized();
}

void MTreeView::resized()
{
    juce::TreeView::setIndentSize (indentSize >= 0 ? indentSize : fallbackIndent);
    juce::TreeView::resized();
}

bool MTreeView::keyPressed (const juce::KeyPress& key)
{
    if (onKeyPress)
        onKeyPress (key);

    return true;
}

// The framework adds the two highlights after its viewport, in this order,
// and deletes them when they hide.
juce::Component* MTreeView::getInsertPointHighlight() const
{
    return getNumChildComponents() >= 3 ? getChildComponent (1) : nullptr;
}

juce::Component* MTreeView::getTargetGroupHighlight() const
{
    return getNumChildComponents() >= 3 ? getChildComponent (2) : nullptr;
}
