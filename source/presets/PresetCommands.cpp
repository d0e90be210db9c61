// The preset manager's commands: what its buttons, inline panels, list,
// tree and keys do. Each asks the preset library to do the file work and
// shows what it reports.

#include "presets/MPresetManager.h"

#include "processor/Globals.h"
#include "processor/PluginProcessor.h"

namespace
{
using Code = PresetLibrary::Result::Code;

// Or-ing 0x20 maps 'S' to 's', so either case matches, but only while the command modifier is
// down.
bool isSaveShortcut (const juce::KeyPress& key)
{
    return (key.getKeyCode() | 0x20) == 's' && key.getModifiers().isCommandDown();
}
} // namespace

// An exists result with whenTaken set shows only whenTaken. A failed or exists result otherwise
// shows whenFailed plus the library's reason on its own line. Any other code shows the result's
// own description.
void MPresetManager::report (const juce::String& title, const PresetLibrary::Result& result,
                             const juce::String& whenFailed, const juce::String& whenTaken)
{
    if (result.code == Code::exists && whenTaken.isNotEmpty())
        message (title, whenTaken);
    else if (result.code == Code::failed || result.code == Code::exists)
        message (title, whenFailed + (result.reason.isNotEmpty() ? "\n" + result.reason + "." : juce::String()));
    else
        message (title, result.describe());
}

// Returns true after showing the library's message when the item is not writable, so callers stop
// before asking or acting.
bool MPresetManager::refusedHere (const juce::String& title, const juce::File& item)
{
    const auto writable = library.checkWritable (item);
    if (writable.ok())
        return false;

    message (title, writable.describe());
    return true;
}

int MPresetManager::firstSelectedRow() const
{
    const auto row = list.getSelectedRow (0);
    // No selection gives -1, and so does a selected row outside the model's file count.
    return juce::isPositiveAndBelow (row, listModel.getNumFiles()) ? row : -1;
}

void MPresetManager::selectFileRow (const juce::File& file, bool scroll)
{
    const auto row = listModel.indexOfFile (file);
    // The second argument of selectRow means do not scroll, hence the negation. A file not in the
    // list clears the selection.
    if (row >= 0)
        list.selectRow (row, ! scroll, true);
    else
        list.deselectAllRows();
}

//==============================================================================
bool MPresetManager::keyPressed (const juce::KeyPress& key)
{
    // Only the save shortcut is handled; other keys return false so they reach other components.
    if (! isSaveShortcut (key))
        return false;

    saveCurrentPreset();
    return true;
}

void MPresetManager::buttonClicked (juce::Button* button)
{
    // Only previous and next step; clicks from any other button are ignored.
    const int offset = button == &previousButton ? -1 : button == &nextButton ? 1
                                                                              : 0;
    if (offset == 0)
        return;

    // The list and tree are first moved back to the loaded preset's folder and its row selected,
    // so the step counts from the loaded preset even after browsing elsewhere.
    const auto folder = currentPresetFile.getParentDirectory();
    rebuildTree (folder);
    listModel.setDirectory (folder);
    selectFileRow (currentPresetFile, true);
    list.updateContent();
    loadPresetWithOffset (offset);
    resized();
}

void MPresetManager::loadPresetWithOffset (int offset)
{
    const auto selected = firstSelectedRow();
    // With nothing selected the step counts from before the first row: offset 1 gives row 0, while
    // 0 or -1 give a negative index and load nothing. There is no wrap-around at either end.
    const auto index = selected >= 0 ? selected + offset : offset - 1;
    if (! juce::isPositiveAndBelow (index, listModel.getNumRows()))
        return;

    const auto file = listModel.getFile (index);
    readPreset (file);
    // The directory is reread after loading and the row found again by file, since its index may
    // have changed.
    listModel.setDirectory (listModel.getCurrentDirectory());
    list.updateContent();
    selectFileRow (file, true);
    saveToState (file);
    repaint();
}

void MPresetManager::saveCurrentPreset()
{
    const auto row = firstSelectedRow();
    // With no selected row nothing is written and the overwrite panel is closed.
    if (row < 0)
    {
        overwritePanel.setVisible (false);
        return;
    }

    const auto file = listModel.getFile (row);
    // A row whose file has gone from disk is skipped without a message.
    if (! file.existsAsFile())
        return;

    const auto result = writePreset (file, false);
    if (! result.ok())
    {
        report (juce::translate ("Error whilst saving"), result, juce::translate ("Couldn't overwrite the selected preset!"));
        return;
    }

    listModel.setDirectory (listModel.getCurrentDirectory());
    list.updateContent();
    selectFileRow (file, true);
    setPMVisibility (false);
}

void MPresetManager::beginRenameSelectedFile()
{
    juce::String name;
    const auto row = firstSelectedRow();
    const auto directory = listModel.getCurrentDirectory();

    // The name comes from the selected existing preset or else from the current folder. The
    // presets folder, compared case-insensitively, is never offered, and with neither there is
    // nothing to rename.
    if (row >= 0 && listModel.getFile (row).existsAsFile())
        name = listModel.getFile (row).getFileNameWithoutExtension();
    else if (! directory.getFullPathName().equalsIgnoreCase (presetsFolder.getFullPathName()) && directory.isDirectory())
        name = directory.getFileName();
    else
        return;

    // Toggles the panel: when hidden it is filled with the name, all text is selected so typing
    // replaces it, and it is shown and focused; when visible it is hidden.
    const bool wasVisible = renamePanel.isVisible();
    if (! wasVisible)
    {
        renamePanel.editor.setText (name, false);
        renamePanel.editor.selectAll();
        renamePanel.setVisible (true);
        renamePanel.grabKeyboardFocus();
        renamePanel.editor.grabKeyboardFocus();
    }

    renamePanel.setVisible (! wasVisible);
    resized();
}

//==============================================================================
void MPresetManager::revealFolder (const juce::File& folder)
{
    // A folder without a tree item still becomes the list's directory.
    if (auto* item = findItemForDir (tree.getRootItem(), folder))
    {
        item->setOpen (true);
        item->setSelected (true, true);
        tree.scrollToKeepItemVisible (item);
    }

    listModel.setDirectory (folder);
    list.updateContent();
}

void MPresetManager::nameBoxClicked()
{
    updatePresetNameBox();

    const auto current = currentPresetFile;
    // Only an existing item inside the library is revealed: a folder directly, or a preset's
    // folder with the preset's row selected and scrolled into view.
    if (current.exists() && library.contains (current))
    {
        if (current.isDirectory())
        {
            revealFolder (current);
        }
        else if (current.getParentDirectory().isDirectory())
        {
            revealFolder (current.getParentDirectory());
            const auto row = listModel.indexOfFile (current);
            if (row >= 0)
            {
                list.selectRow (row, false, true);
                list.scrollToEnsureRowIsOnscreen (row);
            }
        }
    }

    // The close button's visibility serves as the flag for whether the manager is open, so each
    // click toggles it.
    setPMVisibility (! closeButton.isVisible());

    // Every inline panel is closed on each toggle, so none stays open across a reopen.
    for (auto* panel : { (juce::Component*) &saveAsPanel, (juce::Component*) &overwritePanel,
                         (juce::Component*) &renamePanel, (juce::Component*) &deletePanel,
                         (juce::Component*) &renameWarningPanel })
        panel->setVisible (false);
    resized();

    // Focus goes to the list only when it and its parents are actually on screen.
    if (list.isVisible() && list.isShowing())
        list.grabKeyboardFocus();
}

void MPresetManager::showWarning (WarningInlinePanel& panel, bool infoOnly, const juce::String& text)
{
    // infoOnly is set before the layout is redone so the panel's buttons match it.
    panel.infoOnly = infoOnly;
    panel.resized();
    panel.message = text;
    panel.setVisible (true);
    panel.repaint();
}

void MPresetManager::saveClicked()
{
    const auto row = firstSelectedRow();
    // Without a selected row the overwrite panel only informs, offering nothing to confirm.
    if (row >= 0)
        showWarning (overwritePanel, false,
                     "Overwrite the preset '" + listModel.getFile (row).getFileNameWithoutExtension() + "'?");
    else
        showWarning (overwritePanel, true, "Pick a preset to save!");
}

void MPresetManager::saveAsClicked()
{
    // A second press of Save As closes the open panel.
    if (saveAsPanel.isVisible())
    {
        saveAsPanel.setVisible (false);
        resized();
        return;
    }

    saveAsPanel.editor.setText ("New Preset", false);
    saveAsPanel.editor.selectAll();
    saveAsPanel.setVisible (true);
    saveAsPanel.grabKeyboardFocus();
    saveAsPanel.editor.grabKeyboardFocus();
}

void MPresetManager::saveAsConfirmed (const juce::String& text)
{
    const auto folder = listModel.getCurrentDirectory();
    const auto target = library.newPresetFile (folder, text);
    // A failed name lookup skips writing and is reported the same way as a failed write.
    const auto result = target.ok() ? writePreset (target.file, true) : target;
    if (! result.ok())
    {
        report ("Save Preset", result, "Couldn't write the preset file.");
        return;
    }

    listModel.setDirectory (folder);
    list.updateContent();
    selectFileRow (target.file, true);
    setPMVisibility (false);
    saveAsPanel.setVisible (false);
    resized();
}

void MPresetManager::newFolderClicked()
{
    const auto result = library.createFolder (listModel.getCurrentDirectory());
    if (! result.ok())
    {
        report ("New Folder", result, "Couldn't create the folder.");
        return;
    }

    // The list and tree move into the new folder and the folder callback is told. Rename then
    // opens so the folder can be named at once.
    listModel.setDirectory (result.file);
    list.updateContent();
    rebuildTree (result.file);
    resized();
    if (folderClicked)
        folderClicked (result.file);

    beginRenameSelectedFile();
}

void MPresetManager::renameClicked()
{
    const auto row = firstSelectedRow();
    if (row < 0)
    {
        const auto directory = listModel.getCurrentDirectory();
        // With no row selected, only a library folder other than the presets folder is checked for
        // writability before renaming starts.
        if (library.contains (directory) && directory != presetsFolder && refusedHere ("Rename Folder", directory))
            return;

        beginRenameSelectedFile();
        return;
    }

    const auto file = listModel.getFile (row);
    if (! file.existsAsFile())
        return;

    // The default preset cannot be renamed; its warning only informs.
    if (library.isDefaultPreset (file))
    {
        showWarning (renameWarningPanel, true, "Cannot rename the Default Preset!");
    }
    else if (! refusedHere ("Rename Preset", file))
    {
        // Clearing infoOnly resets a warning panel left in info mode by an earlier default-preset
        // warning.
        renameWarningPanel.infoOnly = false;
        renameWarningPanel.resized();
        beginRenameSelectedFile();
    }
}

void MPresetManager::renameConfirmed (const juce::String& text)
{
    const auto row = firstSelectedRow();
    const auto directory = listModel.getCurrentDirectory();
    // The panel closes first, so it closes even when the rename fails or finds nothing to rename.
    renamePanel.setVisible (false);

    if (row >= 0)
    {
        const auto file = listModel.getFile (row);
        if (! file.existsAsFile())
            return;

        const auto result = library.rename (file, text);
        // An unchanged name does nothing, and an empty name (noName) is ignored without a message.
        if (result.ok() && result.file != file)
            presetRenamed (file, result.file);
        else if (! result.ok() && result.code != Code::noName)
            report ("Rename Preset", result, "Could not rename preset.", "A file with that name already exists.");
    }
    else if (! directory.getFullPathName().equalsIgnoreCase (presetsFolder.getFullPathName()) && directory.isDirectory())
    {
        const auto result = library.rename (directory, text);
        if (result.ok() && result.file != directory)
        {
            // Favourites are reloaded because stars under the renamed folder now have new paths;
            // the list and tree follow the new path.
            listModel.loadFavoritesFromSettings();
            listModel.setDirectory (result.file);
            list.updateContent();
            rebuildTree (result.file);
            resized();
        }
        else if (! result.ok() && result.code != Code::noName)
        {
            report ("Rename Folder", result, "Could not rename folder.", "A folder with that name already exists.");
        }
    }
}

void MPresetManager::presetRenamed (const juce::File& from, const juce::File& to)
{
    listModel.loadFavoritesFromSettings(); // its star went with it
    // In favourites mode the list is rebuilt from the favourites rather than from the directory.
    if (listModel.isFavoritesMode())
        listModel.setFavoritesMode (true);
    else
        listModel.setDirectory (listModel.getCurrentDirectory());

    list.updateContent();
    repaint();

    // If the loaded preset was renamed, its new path is saved to the state so it stays the current
    // preset.
    if (currentPresetFile.getFullPathName() == from.getFullPathName())
        saveToState (to);

    selectFileRow (to, false);
}

void MPresetManager::deleteClicked()
{
    const auto row = firstSelectedRow();
    const auto directory = listModel.getCurrentDirectory();

    if (row >= 0 && listModel.getFile (row).existsAsFile())
    {
        const auto file = listModel.getFile (row);
        // The default preset cannot be deleted; any other preset is confirmed only if it is
        // writable.
        if (library.isDefaultPreset (file))
            showWarning (deletePanel, true, "Cannot delete the Default Preset!");
        else if (! refusedHere ("Delete Preset", file))
            showWarning (deletePanel, false, "Delete preset '" + file.getFileNameWithoutExtension() + "'?");
    }
    else if (row < 0 && ! directory.getFullPathName().equalsIgnoreCase (presetsFolder.getFullPathName())
             && directory.isDirectory() && ! refusedHere ("Delete Folder", directory))
    {
        // Counting files and folders with "*" decides whether the prompt warns that the folder is
        // not empty.
        const bool hasContent = directory.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") > 0;
        showWarning (deletePanel, false,
                     hasContent ? "Delete folder '" + directory.getFileName() + "'? \r It is not empty"
                                : "Delete folder '" + directory.getFileName() + "'?");
    }
}

void MPresetManager::deleteConfirmed()
{
    deletePanel.setVisible (false);

    // The second question: the trash refused, and the user agreed to lose it.
    if (const auto item = std::exchange (askedToDeletePermanently, juce::File()); item != juce::File())
    {
        const bool isFolder = item.isDirectory();
        deleteDone (item, isFolder, library.deletePermanently (item));
        return;
    }

    const auto row = firstSelectedRow();
    const auto directory = listModel.getCurrentDirectory();
    juce::File item;

    // A selected row whose file has gone leaves the item empty, so nothing is deleted.
    if (row >= 0)
        item = listModel.getFile (row).existsAsFile() ? listModel.getFile (row) : juce::File();
    else if (! directory.getFullPathName().equalsIgnoreCase (presetsFolder.getFullPathName()) && directory.isDirectory())
        item = directory;

    if (item != juce::File())
    {
        // isFolder is read before the move, since a moved folder no longer reports as a directory.
        const bool isFolder = item.isDirectory();
        deleteDone (item, isFolder, library.moveToTrash (item));
    }
}

void MPresetManager::deleteDone (const juce::File& item, bool isFolder, const PresetLibrary::Result& result)
{
    const bool isPreset = ! isFolder;
    const auto name = isPreset ? item.getFileNameWithoutExtension() : item.getFileName();

    // The item is remembered, and the next confirmation takes the permanent-delete branch of
    // deleteConfirmed.
    if (result.code == Code::notTrashed)
    {
        // Never lost without a word: ask before deleting for good.
        askedToDeletePermanently = item;
        showWarning (deletePanel, false, "'" + name + "' could not be moved to the trash (" + result.reason + "). Delete it permanently?");
        return;
    }

    if (! result.ok())
    {
        report (isPreset ? "Delete Preset" : "Delete Folder", result, "Could not delete '" + name + "'.");
        return;
    }

    listModel.loadFavoritesFromSettings(); // its stars went with it
    // After a preset is deleted the list is reread and its selection cleared; the tree is left as
    // it is.
    if (isPreset)
    {
        listModel.setDirectory (listModel.getCurrentDirectory());
        list.updateContent();
        list.deselectAllRows();
        return;
    }

    // After a folder is deleted the list and tree move to its parent.
    const auto parent = item.getParentDirectory();
    listModel.setDirectory (parent);
    list.updateContent();
    rebuildTree (parent);
    resized();
}

//==============================================================================
void MPresetManager::folderWasClicked (const juce::File& folder)
{
    // Clicking a folder leaves favourites mode and enables new folder and delete again.
    listModel.loadFavoritesFromSettings(); // a drop may have moved stars
    listModel.setFavoritesMode (false);
    listModel.setDirectory (folder);
    newFolderButton.setEnabled (true);
    deleteButton.setEnabled (true);
    list.updateContent();
    list.deselectAllRows();
    resized();
    repaint();
}

void MPresetManager::favoritesClicked()
{
    listModel.loadFavoritesFromSettings();
    listModel.setFavoritesMode (true);
    // In favourites, new folder and delete are disabled; clicking a row re-enables delete.
    newFolderButton.setEnabled (false);
    deleteButton.setEnabled (false);
    list.updateContent();
    list.deselectAllRows();
    resized();
    repaint();
}

void MPresetManager::listClicked (const juce::File& file)
{
    loadPresetIntoProcessor (file);
    if (listModel.isFavoritesMode())
        deleteButton.setEnabled (true);
}

void MPresetManager::listDoubleClicked (const juce::File& file)
{
    loadPresetIntoProcessor (file);
    setPMVisibility (false);
}

void MPresetManager::favoriteToggled (const juce::File&)
{
    if (! listModel.isFavoritesMode())
        return;

    // In favourites a row stays selected (row 0 if none was), the tree is rebuilt and the
    // favourites row reselected.
    list.selectRow (std::max (0, list.getSelectedRow (0)));
    list.repaint();
    listModel.setDirectory (listModel.getCurrentDirectory());
    rebuildTree ({});
    if (favoritesItem != nullptr)
        favoritesItem->setSelected (true, true);
}

bool MPresetManager::listKeyPressed (const juce::KeyPress& key)
{
    // The list takes every key; the save shortcut is the panel's.
    if (isSaveShortcut (key))
        return keyPressed (key);

    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey)
    {
        setPMVisibility (false);
        repaint();
        return true;
    }

    if (code == juce::KeyPress::leftKey)
    {
        // Left moves focus to the tree and clears the list selection; in favourites, delete is
        // disabled again since no row remains selected.
        tree.grabKeyboardFocus();
        list.deselectAllRows();
        if (listModel.isFavoritesMode())
            deleteButton.setEnabled (false);
        return true;
    }

    if (code != juce::KeyPress::upKey && code != juce::KeyPress::downKey)
        return false;

    const auto last = list.getLastRowSelected();
    // Up and Down clamp at the ends. With no selection the last row is -1, so either key selects
    // row 0.
    const auto row = code == juce::KeyPress::upKey ? std::max (0, last - 1) : std::min (last + 1, listModel.getNumRows() - 1);
    list.selectRow (row);

    // Outside favourites, an offset of 0 loads the row just selected; in favourites that row's
    // file is loaded directly after a range check.
    if (! listModel.isFavoritesMode())
        loadPresetWithOffset (0);
    else if (juce::isPositiveAndBelow (row, listModel.getNumRows()))
        loadPresetIntoProcessor (listModel.getFile (row));
    return true;
}

bool MPresetManager::treeKeyPressed (const juce::KeyPress& key)
{
    if (isSaveShortcut (key))
        return keyPressed (key);

    // The tree's own navigation runs first; only a Right key it leaves unhandled moves into the
    // list.
    if (tree.navigate (key))
        return true;

    if (key != juce::KeyPress (juce::KeyPress::rightKey) || tree.getRootItem() == nullptr)
        return false;

    // Right: into the list, loading its selected (or first) row.
    const auto last = list.getLastRowSelected();
    // With no selected row, isRowSelected(-1) is false, so the first row is taken.
    const auto row = list.isRowSelected (last) ? last : 0;
    list.selectRow (row);

    if (! listModel.isFavoritesMode())
        loadPresetWithOffset (0);
    else if (juce::isPositiveAndBelow (row, listModel.getNumRows()))
        loadPresetIntoProcessor (listModel.getFile (row));

    if (listModel.isFavoritesMode())
        deleteButton.setEnabled (true);

    list.grabKeyboardFocus();
    return true;
}
