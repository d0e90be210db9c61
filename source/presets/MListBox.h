#pragma once

#include "look/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The rows of the preset list: one folder's presets, or the favourites. */
class MListBoxModel : public juce::ListBoxModel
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
    juce::PropertiesFile* settings = nullptr;
    juce::ListBox* listBox = nullptr;
    PhosphorTheme* theme = nullptr;

private:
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
