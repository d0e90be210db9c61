/*
 * Implements the folder rows of the preset browser's tree and their drag and drop. A row reads its
 * subfolders from disk each time it opens, skips links back to its own ancestors, leaves folders
 * reached through links closed, and sorts folders first. Drags started in the tree carry a var
 * whose kind is "dir" or "files". A row accepts folder moves or copies, preset moves or copies and
 * external preset imports only when a PresetLibrary built for the presets folder allows them. It
 * carries them out through that library and gathers failures into one message box. Afterwards the
 * tree is rebuilt, either on a later message-loop turn from the presets row or at once from the
 * receiving row. The target folder is then selected and scrolled into view. SuperRootItem is the
 * invisible root with no folder; FavoritesTreeItem draws a fixed label.
 */
#include "presets/MTreeViewItem.h"
#include "look/JuceCompat.h"
#include "look/UserTextFont.h"
#include "look/VarnMessageBox.h"
#include "presets/NaturalOrder.h"
#include "presets/PresetLibrary.h"
#include "presets/VXUtils.h"
#include "processor/Globals.h"

#include <filesystem>

namespace
{
bool isShiftHeld()
{
    // Read at the moment of the call: shift held while hovering or dropping turns a move into a
    // copy.
    return juce::ModifierKeys::getCurrentModifiers().isShiftDown();
}

void resizeLater (juce::Component* component)
{
    if (component == nullptr)
        return;

    // The safe pointer skips the resize if the component is deleted before the queued call runs.
    juce::Component::SafePointer<juce::Component> safe (component);
    juce::MessageManager::callAsync ([safe] {
        if (auto* c = safe.getComponent())
            c->resized();
    });
}

std::filesystem::path canonicalPath (const juce::File& file)
{
    std::error_code ec;
    auto path = std::filesystem::weakly_canonical (std::filesystem::path (file.getFullPathName().toStdString()), ec);
    // Resolves links in the part of the path that exists; any error yields an empty path.
    return ec ? std::filesystem::path() : path;
}

/** "Some files could not be moved." and, for each, its name and why. */
juce::String listFailures (const juce::String& headline, const juce::StringArray& failures)
{
    // At most six failures are listed. With nine failures, six lines follow the headline and then
    // "(and 3 more)".
    constexpr int shown = 6;
    auto text = headline;
    for (int i = 0; i < std::min (shown, failures.size()); ++i)
        text << "\n"
             << failures[i];

    if (failures.size() > shown)
        text << "\n(and " << (failures.size() - shown) << " more)";

    return text;
}
} // namespace

//==============================================================================
MTreeViewItem::MTreeViewItem (const juce::File& f, FolderCallback callback)
    : onFolderClicked (std::move (callback)), file (f)
{
    // A selected row is filled across its whole width, indent included.
    setDrawsInLeftMargin (true);
    setDrawsInRightMargin (true);
}

MTreeViewItem::~MTreeViewItem() = default;

void MTreeViewItem::setItemHeight (int newHeight)
{
    // Layout is redone only when the value actually changes.
    if (itemHeight != newHeight)
    {
        itemHeight = newHeight;
        treeHasChanged();
    }
}

void MTreeViewItem::setItemWidth (int newWidth)
{
    if (itemWidth != newWidth)
    {
        itemWidth = newWidth;
        treeHasChanged();
    }
}

MTreeViewItem* MTreeViewItem::getSubItem (int index) const noexcept
{
    return static_cast<MTreeViewItem*> (juce::TreeViewItem::getSubItem (index));
}

MTreeViewItem* MTreeViewItem::getParentItem() const noexcept
{
    return static_cast<MTreeViewItem*> (juce::TreeViewItem::getParentItem());
}

MTreeView* MTreeViewItem::getOwnerView() const noexcept
{
    return static_cast<MTreeView*> (juce::TreeViewItem::getOwnerView());
}

//==============================================================================
bool MTreeViewItem::mightContainSubItems()
{
    // An open folder has read its subfolders already; a closed one (or an
    // open one that has none) looks on the disk, at every call.
    if (isOpen() && getNumSubItems() > 0)
        return true;

    return PresetLibrary::hasSubfolders (file);
}

juce::String MTreeViewItem::getUniqueName() const
{
    // The full path identifies the row in saved openness state, so restoreOpennessState reopens
    // the same folders after a rebuild.
    return file.getFullPathName();
}

// Every folder opens itself as it is added, so a link to a folder above it
// would build the tree without end: such a link is not listed.
bool MTreeViewItem::isLinkBackToAncestor (const juce::File& subfolder) const
{
    // Plain folders return at once, so only links pay the cost of resolving paths.
    if (! subfolder.isSymbolicLink())
        return false;

    const auto target = canonicalPath (subfolder);

    // Starts at this row itself, so a link to the very folder that contains it is skipped too; a
    // row with an empty file is never compared.
    for (auto* item = this; item != nullptr; item = item->getParentItem())
        if (item->file != juce::File() && canonicalPath (item->file) == target)
            return true;

    return false;
}

void MTreeViewItem::itemOpennessChanged (bool isNowOpen)
{
    // Closing keeps the children; they are discarded and read again the next time the row opens.
    if (! isNowOpen)
        return;

    // A real folder named like the favourites row is listed once, as the
    // folder it is; the favourites row itself is a child of the root only.
    clearSubItems();

    for (const auto& sub : PresetLibrary::listSubfolders (file))
    {
        if (sub.isLink && isLinkBackToAncestor (sub.folder))
            continue;

        // Every child gets its own copy of the same click callback.
        auto* child = new MTreeViewItem (sub.folder, onFolderClicked);
        // Inherited downwards: everything below a link counts as reached through a link and starts
        // closed, so its contents are read only when the user opens it.
        child->throughLink = throughLink || sub.isLink;
        if (child->throughLink)
            child->setOpenness (Openness::opennessClosed);

        addSubItem (child);
    }

    if (auto* tree = getOwnerView())
        resizeLater (tree->getParentComponent());

    MTreeItemFoldersFirstNaturalComparator comparator;
    // Sorted once, after all children have been added.
    sortSubItems (comparator);
}

//==============================================================================
juce::Colour MTreeViewItem::getTextColour() const
{
    auto* tree = getOwnerView();
    // Falls back to white when there is no theme.
    return (tree != nullptr && tree->theme != nullptr) ? tree->theme->getColor (0.85f) : juce::Colours::white;
}

juce::Font MTreeViewItem::getTextFont (float height) const
{
    auto* tree = getOwnerView();
    if (tree != nullptr && tree->theme != nullptr && tree->theme->typeface != nullptr)
        return Varn::makeFont (tree->theme->typeface, height);

    return Varn::makeDefaultFont (height);
}

void MTreeViewItem::fillIfSelected (juce::Graphics& g)
{
    // The fill spans the indent because the constructor lets rows draw in both margins.
    if (auto* tree = getOwnerView(); tree != nullptr && isSelected())
        g.fillAll (tree->getSelectedRowColour());
}

void MTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    fillIfSelected (g);

    auto* tree = getOwnerView();
    const auto indent = tree != nullptr ? tree->getIndentSize() : MTreeView::fallbackIndent;
    const auto colour = getTextColour();

    // A guide line at half the indent, cut to whole pixels: an indent of 8 puts it at x 4. It is
    // drawn at alpha 0x66.
    const auto x = (float) (int) (0.5 * indent);
    g.setColour (colour.withAlpha ((juce::uint8) 0x66));
    g.drawLine (x, 0.0f, x, (float) height);

    g.setColour (colour);
    // Text is 80% of the row height and starts five pixels past the indent.
    g.setFont (Varn::UserTextFont::fromDisplayFont (getTextFont (0.8f * (float) height)));
    g.drawText (file.getFileName(), juce::Rectangle<int> (indent + 5, 0, juce::jmax (width, 0), height),
                juce::Justification::centredLeft, true);
}

//==============================================================================
void MTreeViewItem::itemClicked (const juce::MouseEvent&)
{
    if (auto* parent = getParentItem())
    {
        // Siblings are deselected without notifying anyone; then this row selects itself and
        // deselects every other row.
        for (int i = 0; i < parent->getNumSubItems(); ++i)
            parent->getSubItem (i)->setSelected (false, false);
    }
    else if (auto* tree = getOwnerView())
    {
        tree->clearSelectedItems();
    }

    setSelected (true, true);

    if (onFolderClicked)
        onFolderClicked (file);
}

void MTreeViewItem::itemDoubleClicked (const juce::MouseEvent&)
{
    // Double-clicking a row that cannot hold subfolders does nothing.
    if (mightContainSubItems())
        setOpen (! isOpen());
}

void MTreeViewItem::itemSelectionChanged (bool isNowSelected)
{
    // Fires on any selection, including from the keyboard or from code, not only on clicks.
    if (isNowSelected && onFolderClicked)
        onFolderClicked (file);
}

//==============================================================================
juce::var MTreeViewItem::makeDirDescription (const juce::File& folder)
{
    // The var takes ownership of the object through its reference count.
    auto* object = new juce::DynamicObject();
    object->setProperty ("kind", "dir");
    object->setProperty ("path", folder.getFullPathName());
    return juce::var (object);
}

juce::var MTreeViewItem::makeFilesDescription (const juce::Array<juce::File>& files)
{
    juce::Array<juce::var> paths;
    for (const auto& f : files)
        paths.add (f.getFullPathName());

    auto* object = new juce::DynamicObject();
    object->setProperty ("kind", "files");
    object->setProperty ("paths", paths);
    return juce::var (object);
}

bool MTreeViewItem::parseDirDrag (const juce::var& description, juce::File& folder)
{
    auto* object = description.getDynamicObject();
    if (object == nullptr || object->getProperty ("kind").toString() != "dir")
        return false;

    const auto path = object->getProperty ("path").toString();
    // A relative path yields an empty file but still counts as a folder drag; callers reject the
    // empty path.
    folder = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    return true;
}

bool MTreeViewItem::parseFilesDrag (const juce::var& description, juce::Array<juce::File>& files)
{
    auto* object = description.getDynamicObject();
    if (object == nullptr || object->getProperty ("kind").toString() != "files")
        return false;

    files.clear();

    if (auto* paths = object->getProperty ("paths").getArray())
        for (const auto& path : *paths)
            files.add (juce::File::isAbsolutePath (path.toString()) ? juce::File (path.toString()) : juce::File());

    // False when the description held no paths.
    return ! files.isEmpty();
}

bool MTreeViewItem::isDroppablePreset (const juce::File& f)
{
    // Excludes the empty file, missing files, other extensions, and a preset named Default in any
    // letter case.
    return f != juce::File() && f.existsAsFile() && f.hasFileExtension (Globals::PresetExtention)
           && ! f.getFileNameWithoutExtension().equalsIgnoreCase ("Default");
}

juce::var MTreeViewItem::getDragSourceDescription()
{
    // Only folders can be dragged from the tree; an empty var starts no drag.
    return file.isDirectory() ? makeDirDescription (file) : juce::var();
}

juce::File MTreeViewItem::getPresetsFolder() const
{
    // Climbs to the top row and returns its first child that is not the favourites row, which
    // showFolders makes the presets row. If there is no such child, the top row's own file is
    // returned.
    auto* top = this;
    while (top->getParentItem() != nullptr)
        top = top->getParentItem();

    for (int i = 0; i < top->getNumSubItems(); ++i)
        if (auto* child = top->getSubItem (i); dynamic_cast<FavoritesTreeItem*> (child) == nullptr)
            return child->file;

    return top->file;
}

// The invisible root has no folder, and a folder reached through a link to
// elsewhere lies outside the presets folder: neither takes drops.
bool MTreeViewItem::acceptsDestinations() const
{
    return file != juce::File() && PresetLibrary (getPresetsFolder()).isWritable (file);
}

void MTreeViewItem::report (const juce::String& title, const juce::String& text)
{
    VarnMessageBox::show (title, text, getOwnerView());
}

bool MTreeViewItem::isInterestedInFileDrag (const juce::StringArray& files)
{
    // External files land only in a writable folder, and only when every one of them is a
    // droppable preset; a single unsuitable file refuses the whole drag.
    if (! file.isDirectory() || ! acceptsDestinations())
        return false;

    for (const auto& path : files)
        if (! juce::File::isAbsolutePath (path) || ! isDroppablePreset (juce::File (path)))
            return false;

    return true;
}

bool MTreeViewItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    juce::File folder;
    if (parseDirDrag (details.description, folder))
    {
        // Refuses an empty path, a path that is not a folder, and a drop onto the folder itself.
        if (folder.getFullPathName().isEmpty() || ! folder.isDirectory()
            || folder.getFullPathName().equalsIgnoreCase (file.getFullPathName()))
            return false;

        // Folders through links to elsewhere are neither moved nor copied.
        const PresetLibrary library (getPresetsFolder());
        if (! acceptsDestinations() || ! library.isWritable (folder))
            return false;

        // A copy may land inside its own source; it copies what was there.
        if (isShiftHeld())
            return true;

        // A move into the folder's own subtree is refused: dragging Presets/A onto Presets/A/B
        // returns false.
        return ! file.isAChildOf (folder);
    }

    juce::Array<juce::File> files;
    if (parseFilesDrag (details.description, files))
    {
        if (! file.isDirectory() || ! acceptsDestinations())
            return false;

        // Presets in a linked folder may be copied out, not moved.
        const PresetLibrary library (getPresetsFolder());
        // Shift is read here while hovering and again in itemDropped, so changing it between the
        // two changes the operation.
        const bool copy = isShiftHeld();
        for (const auto& f : files)
            if (! isDroppablePreset (f) || ! library.contains (f) || (! copy && ! library.isWritable (f)))
                return false;

        return true;
    }

    return false;
}

void MTreeViewItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int)
{
    using Code = PresetLibrary::Result::Code;
    // Shift at the moment of the drop decides between copy and move.
    const bool copy = isShiftHeld();
    const auto target = file;
    const auto callback = onFolderClicked;
    const PresetLibrary library (getPresetsFolder());

    juce::File folder;
    if (parseDirDrag (details.description, folder))
    {
        const auto result = library.transfer (folder, target, copy);

        if (result.code == Code::exists)
        {
            report ("Move Folder", "A folder with the same name already exists here.");
            return;
        }

        if (! result.ok())
        {
            report (copy ? "Copy Folder" : "Move Folder",
                    juce::String (copy ? "Copy" : "Move") + " failed. Check permissions or disk.\n"
                        + folder.getFileName() + ": " + result.describe());
            return;
        }

        // The rebuild is deferred to a later turn, while the callback runs now with the target
        // folder.
        refreshEntireTreeAsyncSelect (target);
        if (callback)
            callback (target);
        return;
    }

    juce::Array<juce::File> files;
    if (! parseFilesDrag (details.description, files))
        return;

    juce::StringArray failures;
    // Each file is tried on its own; a failure is recorded and the remaining files still go ahead.
    for (const auto& f : files)
    {
        const auto result = library.transfer (f, target, copy);
        if (! result.ok())
            failures.add (f.getFileName() + ": "
                          + (result.code == Code::exists ? juce::String ("a preset of that name is already there.")
                                                         : result.describe()));
    }

    // The refresh and the callback run even when some files failed.
    refreshEntireTreeAsyncSelect (target);
    if (callback)
        callback (target);

    if (! failures.isEmpty())
        report (copy ? "Copy Preset" : "Move Preset",
                listFailures (juce::String ("Some files could not be ") + (copy ? "copied." : "moved."), failures));
}

void MTreeViewItem::filesDropped (const juce::StringArray& files, int)
{
    // Drops on a row with no folder behind it are ignored.
    if (! file.isDirectory())
        return;

    const auto target = file;

    // An empty drop only rebuilds the tree and reselects the row.
    if (files.isEmpty())
    {
        refreshWholeTreeAndSelect (target);
        return;
    }

    const PresetLibrary library (getPresetsFolder());
    juce::StringArray failures;

    for (const auto& path : files)
    {
        // A relative path is passed to import as an empty file.
        const juce::File source (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());
        const auto result = library.import (source, target);
        if (! result.ok())
            failures.add (source.getFileName() + ": "
                          + (result.code == PresetLibrary::Result::Code::exists ? juce::String ("a preset of that name is already there.")
                                                                                : result.describe()));
    }

    // Rebuilds at once; any collected failures are shown after that.
    refreshWholeTreeAndSelect (target);

    if (! failures.isEmpty())
        report ("Import Preset", listFailures ("Some files could not be copied.", failures));
}

//==============================================================================
MTreeViewItem* MTreeViewItem::findItemForFolder (const juce::File& folder)
{
    // Found: this row stands for the folder.
    if (file == folder)
        return this;

    // Only the folders on the way are opened: a search never reads the
    // rest of the disk behind a link.
    if (file != juce::File() && ! folder.isAChildOf (file))
        return nullptr;

    // Opening a closed row reads its subfolders, so the search can go down into them.
    setOpen (true);

    for (int i = 0; i < getNumSubItems(); ++i)
    {
        auto* child = getSubItem (i);
        // The favourites row is never searched.
        if (dynamic_cast<FavoritesTreeItem*> (child) != nullptr)
            continue;

        if (auto* found = child->findItemForFolder (folder))
            return found;
    }

    return nullptr;
}

void MTreeViewItem::refreshEntireTreeAsyncSelect (const juce::File& folder)
{
    auto* tree = getOwnerView();
    if (tree == nullptr)
        return;

    juce::Component::SafePointer<MTreeView> safeTree (tree);

    juce::MessageManager::callAsync ([safeTree, folder] {
        // Runs later, and stops if the tree was deleted in the meantime.
        auto* t = safeTree.getComponent();
        if (t == nullptr)
            return;

        juce::Component::SafePointer<juce::Component> parent (t->getParentComponent());
        auto* root = t->getRootItem();

        if (root != nullptr && root->getNumSubItems() >= 2)
        {
            // Index 1 is the presets row, as showFolders builds it.
            auto* presets = root->getSubItem (1);
            // Openness is saved before the rows are cleared and restored at the end, so folders
            // that were open stay open.
            const auto state = presets->getOpennessState();

            presets->setOpen (true);
            presets->clearSubItems();
            // Calling itemOpennessChanged directly re-reads the subfolders even though the row is
            // already open.
            presets->itemOpennessChanged (true);
            presets->treeHasChanged();

            if (auto* found = presets->findItemForFolder (folder))
            {
                found->setOpen (true);
                found->setSelected (true, true);
                t->scrollToKeepItemVisible (found);
            }

            if (state != nullptr)
                presets->restoreOpennessState (*state);
        }

        if (auto* p = parent.getComponent())
            p->resized();
    });
}

void MTreeViewItem::refreshWholeTreeAndSelect (const juce::File& folder)
{
    auto* tree = getOwnerView();
    if (tree == nullptr)
        return;

    {
        // The same rebuild as the asynchronous version, but done now and only from this row.
        const auto state = getOpennessState();
        setOpen (true);
        clearSubItems();
        itemOpennessChanged (true);

        if (state != nullptr)
            restoreOpennessState (*state);

        treeHasChanged();
    }

    MTreeViewItem* found = nullptr;

    if (folder == file)
    {
        found = this;
    }
    else
    {
        auto* root = tree->getRootItem();
        auto* start = this;

        // When the folder is the presets row itself, the search starts there instead of at this
        // row.
        if (root != nullptr && root->getNumSubItems() >= 2 && root->getSubItem (1)->file == folder)
            start = root->getSubItem (1);

        // findItemForFolder returns null when the folder is not below the start row, and then
        // nothing is selected.
        found = start->findItemForFolder (folder);
    }

    if (found != nullptr)
    {
        found->setOpen (true);
        found->setSelected (true, true);
        tree->scrollToKeepItemVisible (found);

        if (auto* parent = tree->getParentComponent())
            parent->resized();
    }
}

//==============================================================================
SuperRootItem::SuperRootItem()
    : MTreeViewItem (juce::File(), nullptr)
{
}

FavoritesTreeItem::FavoritesTreeItem (FolderCallback callback)
    : FavoritesTreeItem (VXUtils::getDefaultPresetsFolder().getChildFile ("FAV"), std::move (callback))
{
}

FavoritesTreeItem::FavoritesTreeItem (const juce::File& favoritesFolder, FolderCallback callback)
    : MTreeViewItem (favoritesFolder, std::move (callback))
{
}

void FavoritesTreeItem::paintItem (juce::Graphics& g, int width, int height)
{
    fillIfSelected (g);

    g.setColour (getTextColour());
    g.setFont (getTextFont (0.9f * (float) height));
    // The label starts at 12% of the row width, 24 pixels on a 200-pixel row, and its text is 90%
    // of the row height.
    g.drawText ("Favorites", juce::Rectangle<int> ((int) (0.12 * width), 0, juce::jmax (width, 0), height),
                juce::Justification::centredLeft, true);
}

//==============================================================================
int MTreeItemFoldersFirstNaturalComparator::compareElements (MTreeViewItem* first, MTreeViewItem* second)
{
    const bool firstIsFolder = first->getFile().isDirectory();
    const bool secondIsFolder = second->getFile().isDirectory();

    // Folders sort before files, so a folder named Z comes ahead of a file named A.
    if (firstIsFolder != secondIsFolder)
        return firstIsFolder ? -1 : 1;

    // Items of the same kind are ordered by their file names through Varn::compareNatural.
    return Varn::compareNatural (first->getFile().getFileName(), second->getFile().getFileName());
}
