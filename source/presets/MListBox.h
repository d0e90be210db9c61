#pragma once

#include "look/PhosphorTheme.h"
#include "presets/PresetLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The rows of the preset list: one folder's presets, or the favourites. */
class MListBoxModel : public juce::ListBoxModel,
                      private juce::AsyncUpdater
{
public:
    int getNumRows() override { return files.size(); }
    int getNumFiles() const noexcept { return files.size(); }

    /** Shows the presets of a folder, "Default" first, the rest in natural
        order. Leaves favourites mode. */
    void setDirectory (const juce::File& folder);

    /** Shows the favourites that still exist (on), or the last folder (off). */
    void setFavoritesMode (bool on);
    bool isFavoritesMode() const noexcept { return favoritesMode; }

    static juce::Array<juce::File> sortThePresetsAlphabetically (juce::Array<juce::File> list);

    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& selectedRows) override;
    void selectedRowsChanged (int lastRowSelected) override;

    /** Adds one favourite to the shared settings file (and to this list). */
    void setFavorite (const juce::File& file);
    /** Removes one favourite, in any case, from the settings file and this list. */
    void clearFavorite (const juce::File& file);
    bool isFavorite (const juce::File& file) const { return favorites.contains (file.getFullPathName()); }
    int indexOfFile (const juce::File& file) const;
    void loadFavoritesFromSettings();

    juce::File getFile (int row) const { return files[row]; }
    const juce::File& getCurrentDirectory() const noexcept { return currentDirectory; }
    const juce::StringArray& getFavorites() const noexcept { return favorites; }

    /** The star square of a row of the given height. */
    static juce::Rectangle<int> starArea (int rowHeight);

    std::function<void (const juce::File&)> onDoubleClick;
    std::function<void (const juce::File&)> onClick;
    std::function<void (const juce::File&)> onFavoriteToggled;

    /** A star the favourites file did not take (it could not be read or
        written): the list is as stored. */
    std::function<void (const PresetLibrary::Result&)> onFavoriteRefused;

    /** The presets folder's file work, favourites included; set by the
        preset manager. */
    const PresetLibrary* library = nullptr;
    juce::ListBox* listBox = nullptr;
    PhosphorTheme* theme = nullptr;

private:
    void changeFavorite (const juce::File& file, bool favorite);
    void handleAsyncUpdate() override { selectedByThisPress = false; }

    // A press on a row that is not selected selects it before the model
    // hears of the click; a click on a star gives that selection back.
    juce::File selectedFile, selectedBefore;
    bool selectedByThisPress = false;

    juce::Array<juce::File> files;
    juce::File currentDirectory;
    juce::StringArray favorites;
    bool favoritesMode = false;
};

/** The preset list; keys go to `onKeyPress` only. */
class MListBox : public juce::ListBox
{
public:
    MListBox (const juce::String& nameOfList, MListBoxModel* listModel) : juce::ListBox (nameOfList, listModel) {}

    void paint (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

    PhosphorTheme* theme = nullptr;
    std::function<bool (const juce::KeyPress&)> onKeyPress;
};
