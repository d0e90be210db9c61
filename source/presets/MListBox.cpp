/*
 * Supplies the preset list's rows and drawing, and its handling of clicks, drags, selection and
 * favourites. The model holds the shown files and the favourite paths, and reads both through the
 * `library` pointer, so it lists nothing until that pointer is set. A star click toggles a
 * favourite instead of choosing a preset. To support that, `selectedRowsChanged` records the
 * previous selection, and `listBoxItemClicked` puts it back when the same press had just selected
 * the starred row.
 */
#include "presets/MListBox.h"
#include "look/UserTextFont.h"

#include "look/JuceCompat.h"
#include "look/VarnDraw.h"
#include "processor/Globals.h"

#include <algorithm>

namespace
{
// With no theme yet, rows are drawn in plain white.
juce::Colour textColour (const PhosphorTheme* theme)
{
    return theme != nullptr ? theme->getColor (0.85f) : juce::Colours::white;
}
} // namespace

juce::Array<juce::File> MListBoxModel::sortThePresetsAlphabetically (juce::Array<juce::File> list)
{
    PresetLibrary::sortPresets (list);
    return list;
}

// Leaving favourites mode first, so that the list and later `setFavoritesMode (false)` calls both
// refer to this folder. Without a library the list is empty.
void MListBoxModel::setDirectory (const juce::File& folder)
{
    favoritesMode = false;
    currentDirectory = folder;
    files = library != nullptr ? library->listPresets (folder) : juce::Array<juce::File>();
}

// Turning the mode off lists `currentDirectory` again through `setDirectory`. Turning it on asks
// the library for the favourite presets and refreshes the list box.
void MListBoxModel::setFavoritesMode (bool on)
{
    favoritesMode = on;
    files.clearQuick();

    if (! on)
    {
        setDirectory (currentDirectory);
        return;
    }

    if (library != nullptr)
        files = library->favoritePresets (favorites);

    if (listBox != nullptr)
        listBox->updateContent();
}

// Gives the star's square inset from the row's top-left corner. For a 40 px row, the inset is 5
// and the side is 30. For a 16 px row, the inset becomes 2 and the side is raised from 12 to 14.
juce::Rectangle<int> MListBoxModel::starArea (int rowHeight)
{
    auto starX = rowHeight / 8;
    if (starX < 3)
        starX = 2;

    auto size = rowHeight - 2 * starX;
    if (size < 15)
        size = 14;

    return { starX, starX, size, size };
}

// Rows outside `files` can be asked for during a refresh and are left blank.
void MListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (! juce::isPositiveAndBelow (row, files.size()))
        return;

    const auto colour = textColour (theme);
    if (rowIsSelected)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x66));
        g.fillAll();
    }

    // A favourite gets one glyph in yellow, and any other preset gets a second glyph in the text
    // colour.
    const auto file = files.getReference (row);
    const auto star = starArea (height);
    const bool favourite = favorites.contains (file.getFullPathName());

    g.setColour (favourite ? juce::Colours::yellow : colour);
    g.setFont (Varn::makeDefaultFont (1.1f * (float) height));
    VarnDraw::drawText (g, favourite ? juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85")) : juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x86")),
                        star.toFloat(), juce::Justification::centred);

    // The gap between star and name is a sixth of the height, at least 6. A 48 px row gets 8, and
    // a 40 px row gets 6.
    auto gap = height / 6;
    if (gap < 7)
        gap = 6;

    const auto x = star.getRight() + gap;
    g.setColour (colour);
    g.setFont (Varn::UserTextFont::fromDisplayFont (Varn::makeDefaultFont (0.8f * (float) height)));
    // The name is clipped 4 px before the right edge. Its width is held at zero or more when the
    // row is narrower than the star.
    g.drawText (file.getFileNameWithoutExtension(), x, 0, std::max (0, width - x - 4), height,
                juce::Justification::centredLeft, true);
}

void MListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (! juce::isPositiveAndBelow (row, files.size()) || listBox == nullptr)
        return;

    // Maps the press into the row's own coordinates: it takes away the viewport's origin, adds the
    // scroll offset and takes away the row's top. For example, with 20 px rows, row 3, a scroll of
    // 10 and a press at y 55, py is 55 + 10 − 60 = 5.
    const auto file = files[row];
    const auto h = listBox->getRowHeight();
    const auto star = starArea (h);
    auto* viewport = listBox->getViewport();
    const auto inList = e.getEventRelativeTo (listBox).getPosition();
    const auto px = inList.x - viewport->getX();
    const auto py = inList.y + viewport->getViewPositionY() - (row * h + viewport->getY());

    if (star.contains (px, py))
    {
        // A star is no choice of preset: what Save and Command/Ctrl+S would
        // overwrite stays the preset selected before.
        if (selectedByThisPress && selectedFile == file)
        {
            // With no earlier selection in this list, nothing stays selected.
            if (const auto previous = indexOfFile (selectedBefore); previous >= 0)
                listBox->selectRow (previous, true, true);
            else
                listBox->deselectAllRows();
        }

        if (isFavorite (file))
            clearFavorite (file);
        else
            setFavorite (file);

        // Refreshes the whole list, then repaints the starred row so its glyph changes at once.
        listBox->updateContent();
        listBox->repaintRow (row);

        if (onFavoriteToggled)
            onFavoriteToggled (file);

        return;
    }

    listBox->selectRow (row, true, true);

    if (onClick)
        onClick (file);
}

void MListBoxModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (juce::isPositiveAndBelow (row, files.size()) && onDoubleClick)
        onDoubleClick (files[row]);
}

// Only preset files can be dragged. Any selected row with another extension cancels the whole
// drag. Rows outside the list are skipped, and an empty set gives no drag.
juce::var MListBoxModel::getDragSourceDescription (const juce::SparseSet<int>& selectedRows)
{
    juce::Array<juce::var> paths;
    for (int i = 0; i < selectedRows.size(); ++i)
    {
        const auto row = selectedRows[i];
        if (! juce::isPositiveAndBelow (row, files.size()))
            continue;

        if (! files[row].hasFileExtension (Globals::PresetExtention))
            return {};

        paths.add (files[row].getFullPathName());
    }

    if (paths.isEmpty())
        return {};

    auto* object = new juce::DynamicObject();
    object->setProperty ("kind", "files");
    object->setProperty ("paths", paths);
    return juce::var (object);
}

// Runs only when the selected file actually changes. It keeps the one before, and flags the change
// until the async update clears it once the current event is done.
void MListBoxModel::selectedRowsChanged (int)
{
    const auto row = listBox != nullptr ? listBox->getSelectedRow (0) : -1;
    const auto now = juce::isPositiveAndBelow (row, files.size()) ? files.getReference (row) : juce::File();
    if (now == selectedFile)
        return;

    selectedBefore = selectedFile;
    selectedFile = now;
    selectedByThisPress = true;
    triggerAsyncUpdate();
}

// A failed change is reported through `onFavoriteRefused` when that callback is set. Without a
// library nothing happens.
void MListBoxModel::changeFavorite (const juce::File& file, bool favorite)
{
    if (library == nullptr)
        return;

    const auto result = library->setFavorite (file, favorite, favorites);
    if (! result.ok() && onFavoriteRefused)
        onFavoriteRefused (result);
}

void MListBoxModel::setFavorite (const juce::File& file)
{
    changeFavorite (file, true);
}

void MListBoxModel::clearFavorite (const juce::File& file)
{
    changeFavorite (file, false);
}

// Compares full paths, one row after another. It gives −1 when the file is not listed.
int MListBoxModel::indexOfFile (const juce::File& file) const
{
    const auto path = file.getFullPathName();
    for (int i = 0; i < files.size(); ++i)
        if (files.getReference (i).getFullPathName() == path)
            return i;

    return -1;
}

void MListBoxModel::loadFavoritesFromSettings()
{
    // Emptied first, so with no library there are no favourites at all.
    favorites.clear();
    if (library != nullptr)
        library->readFavorites (favorites);
}

//==============================================================================
void MListBox::paintOverChildren (juce::Graphics& g)
{
    // The frame is drawn 1.1 times the box's width, so its right side falls outside the box (a 200
    // px box gives 220). Only the top, left and bottom edges show.
    const auto colour = theme != nullptr ? theme->getColor (0.7f) : juce::Colours::lightgrey;
    g.setColour (colour.withAlpha ((juce::uint8) 0x80));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, 1.1f * (float) getWidth(), (float) getHeight()), 1.0f);
}

// Every key is taken here. The callback's answer is not used, so no key reaches the parent
// components.
bool MListBox::keyPressed (const juce::KeyPress& key)
{
    if (onKeyPress)
        onKeyPress (key);

    return true;
}
