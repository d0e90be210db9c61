#pragma once

// Folders and files for the tree tests, made under the private HOME.

#include "MessagePump.h"

#include "look/VarnMessageBox.h"
#include "presets/MTreeView.h"
#include "presets/MTreeViewItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace TreeTest
{
/** A fresh folder below HOME, removed with the object. */
struct ScratchFolder
{
    ScratchFolder()
        : root (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                    .getChildFile ("scratch")
                    .getNonexistentChildFile ("t", {}, false))
    {
        root.createDirectory();
    }

    ~ScratchFolder() { root.deleteRecursively (false); }

    /** Creates the folders of a relative path. */
    juce::File folder (const juce::String& relative) const
    {
        auto f = root.getChildFile (relative);
        f.createDirectory();
        return f;
    }

    /** Creates a file with the given text, and its folders. */
    juce::File file (const juce::String& relative, const juce::String& text = "x") const
    {
        auto f = root.getChildFile (relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        return f;
    }

    juce::File operator/ (const juce::String& relative) const { return root.getChildFile (relative); }

    /** Every file and folder below, as sorted relative paths ("a/", "a/b.txt"). */
    juce::StringArray listing (const juce::String& relative = {}) const
    {
        const auto base = relative.isEmpty() ? root : root.getChildFile (relative);
        juce::StringArray result;

        for (const auto& entry : juce::RangedDirectoryIterator (base, true, "*", juce::File::findFilesAndDirectories))
            result.add (entry.getFile().getRelativePathFrom (base) + (entry.isDirectory() ? "/" : ""));

        result.sort (false);
        return result;
    }

    const juce::File root;
};

inline bool makeLink (const juce::File& link, const juce::File& target)
{
    return target.createSymbolicLink (link, false);
}

/** A tree built the way the preset browser builds it: an invisible root
    holding the favourites row and the presets folder row, every folder open
    by default. Message boxes and folder clicks are recorded. */
struct TreeFixture : public ::testing::Test
{
    TreeFixture()
    {
        VarnMessageBox::sink() = [this] (const juce::String& title, const juce::String& text) {
            messages.emplace_back (title, text);
        };
        parent.addAndMakeVisible (tree);
        parent.setBounds (0, 0, 300, 600);
        tree.setBounds (0, 0, 300, 600);
    }

    ~TreeFixture() override
    {
        juce::ModifierKeys::currentModifiers = {};
        tree.setRootItem (nullptr);
        Varn::Testing::runPendingMessages();
        VarnMessageBox::sink() = nullptr;
    }

    void build()
    {
        tree.setDefaultOpenness (true);
        tree.showFolders (presets, presets.getChildFile ("FAV"), clickRecorder(), favoritesRecorder());
        root = tree.getSuperRoot();
        favorites = tree.getFavoritesItem();
        presetsItem = tree.getPresetsItem();
        layout();
        clicks.clear();
        favoritesClicks = 0;
    }

    /** Lets posted updates run and brings the rows up to date. */
    void layout()
    {
        Varn::Testing::runPendingMessages();
        tree.resized();
        Varn::Testing::runPendingMessages();
    }

    MTreeViewItem::FolderCallback clickRecorder()
    {
        return [this] (const juce::File& f) { clicks.add (f); };
    }

    MTreeViewItem::FolderCallback favoritesRecorder()
    {
        return [this] (const juce::File&) { ++favoritesClicks; };
    }

    /** The item of a folder below the presets folder ("" for the presets row). */
    MTreeViewItem* item (const juce::String& relative)
    {
        std::function<MTreeViewItem*(MTreeViewItem*)> find = [&] (MTreeViewItem* i) -> MTreeViewItem* {
            if (i->getFile() == presets.getChildFile (relative) && dynamic_cast<FavoritesTreeItem*> (i) == nullptr)
                return i;
            for (int n = 0; n < i->getNumSubItems(); ++n)
                if (auto* found = find (i->getSubItem (n)))
                    return found;
            return nullptr;
        };
        return root != nullptr ? find (root) : nullptr;
    }

    /** Names of an item's children, in row order. */
    static juce::StringArray childNames (MTreeViewItem* item)
    {
        juce::StringArray names;
        for (int n = 0; n < item->getNumSubItems(); ++n)
            names.add (item->getSubItem (n)->getFile().getFileName());
        return names;
    }

    /** A point on an item's own row (not its children's), relative to the
        tree: fraction 0.5 is the middle. */
    juce::Point<int> onRow (MTreeViewItem* i, float fraction = 0.5f, int x = 100)
    {
        layout();
        const auto top = i->getItemPosition (true).getY();
        return { x, top + juce::roundToInt (fraction * (float) i->getItemHeight()) };
    }

    juce::Point<int> belowLastRow()
    {
        layout();
        return { 100, tree.getHeight() - 5 };
    }

    juce::DragAndDropTarget::SourceDetails details (const juce::var& description, juce::Point<int> at)
    {
        return { description, &tree, at };
    }

    static void holdShift (bool shift)
    {
        juce::ModifierKeys::currentModifiers = shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
    }

    /** Drags over the point as a drag would; true when the tree shows the
        drop highlights there. */
    bool dragOver (const juce::var& description, juce::Point<int> at, bool shift = false)
    {
        holdShift (shift);
        tree.itemDragExit (details (description, at));
        tree.itemDragEnter (details (description, at));
        tree.itemDragMove (details (description, at));
        return tree.getInsertPointHighlight() != nullptr && tree.getTargetGroupHighlight() != nullptr;
    }

    /** Drags and drops, then lets the tree rebuild itself. */
    void drop (const juce::var& description, juce::Point<int> at, bool shift = false)
    {
        dragOver (description, at, shift);
        tree.itemDropped (details (description, at));
        holdShift (false);
        settle();
    }

    void dropFiles (const juce::StringArray& paths, juce::Point<int> at)
    {
        tree.fileDragEnter (paths, at.x, at.y);
        tree.fileDragMove (paths, at.x, at.y);
        tree.filesDropped (paths, at.x, at.y);
        settle();
    }

    void settle()
    {
        Varn::Testing::pumpMessagesFor (30);
        layout();
    }

    juce::String lastMessage() const
    {
        return messages.empty() ? juce::String() : messages.back().first + " / " + messages.back().second;
    }

    ScratchFolder scratch;
    juce::File presets = scratch.folder ("Presets");
    juce::Component parent;
    MTreeView tree;
    SuperRootItem* root = nullptr;
    FavoritesTreeItem* favorites = nullptr;
    MTreeViewItem* presetsItem = nullptr;
    juce::Array<juce::File> clicks;
    int favoritesClicks = 0;
    std::vector<std::pair<juce::String, juce::String>> messages;
};
} // namespace TreeTest
