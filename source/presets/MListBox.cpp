#include "presets/MListBox.h"
#include "presets/FavoritesStore.h"
#include "presets/NaturalOrder.h"
#include "presets/VXUtils.h"

#include "look/JuceCompat.h"
#include "look/VarnDraw.h"
#include "processor/Globals.h"

#include <algorithm>

namespace
{
bool isDefaultName (const juce::File& file)
{
    return file.getFileNameWithoutExtension().equalsIgnoreCase ("Default");
}

bool isListedPreset (const juce::File& file)
{
    return ! file.getFileName().startsWithChar ('.') && file.hasFileExtension (Globals::PresetExtention);
}

juce::Colour textColour (const PhosphorTheme* theme)
{
    return theme != nullptr ? theme->getColor (0.85f) : juce::Colours::white;
}
} // namespace

juce::Array<juce::File> MListBoxModel::sortThePresetsAlphabetically (juce::Array<juce::File> list)
{
    std::stable_sort (list.begin(), list.end(), [] (const juce::File& a, const juce::File& b) {
        const auto order = Varn::compareNatural (a.getFileNameWithoutExtension(), b.getFileNameWithoutExtension());
        if (order != 0)
            return order < 0;

        // Names equal in natural order still get one fixed order.
        return a.getFileName().compare (b.getFileName()) < 0;
    });
    return list;
}

void MListBoxModel::setDirectory (const juce::File& folder)
{
    favoritesMode = false;
    currentDirectory = folder;
    files.clearQuick();

    if (! folder.isDirectory())
        return;

    juce::Array<juce::File> presets, defaults;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto& file = entry.getFile();
        if (isListedPreset (file))
            (isDefaultName (file) ? defaults : presets).add (file);
    }

    files = sortThePresetsAlphabetically (presets);
    for (const auto& file : defaults)
        files.insert (0, file);
}

void MListBoxModel::setFavoritesMode (bool on)
{
    favoritesMode = on;
    files.clearQuick();

    if (! on)
    {
        setDirectory (currentDirectory);
        return;
    }

    juce::Array<juce::File> found;
    for (const auto& path : favorites)
    {
        const juce::File file (path);
        if (file.existsAsFile() && file.hasFileExtension (Globals::PresetExtention))
            found.add (file);
    }

    files = sortThePresetsAlphabetically (found);
    favoritesMode = true;

    if (listBox != nullptr)
        listBox->updateContent();
}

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

    const auto file = files.getReference (row);
    const auto star = starArea (height);
    const bool favourite = favorites.contains (file.getFullPathName());

    g.setColour (favourite ? juce::Colours::yellow : colour);
    g.setFont (Varn::makeDefaultFont (1.1f * (float) height));
    VarnDraw::drawText (g, favourite ? juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85")) : juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x86")),
                        star.toFloat(), juce::Justification::centred);

    auto gap = height / 6;
    if (gap < 7)
        gap = 6;

    const auto x = star.getRight() + gap;
    g.setColour (colour);
    g.setFont (Varn::makeDefaultFont (0.8f * (float) height));
    g.drawText (file.getFileNameWithoutExtension(), x, 0, std::max (0, width - x - 4), height,
                juce::Justification::centredLeft, true);
}

void MListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (! juce::isPositiveAndBelow (row, files.size()) || listBox == nullptr)
        return;

    const auto file = files[row];
    const auto h = listBox->getRowHeight();
    const auto star = starArea (h);
    auto* viewport = listBox->getViewport();
    const auto inList = e.getEventRelativeTo (listBox).getPosition();
    const auto px = inList.x - viewport->getX();
    const auto py = inList.y + viewport->getViewPositionY() - (row * h + viewport->getY());

    if (star.contains (px, py))
    {
        if (isFavorite (file))
            clearFavorite (file);
        else
            setFavorite (file);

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

void MListBoxModel::setFavorite (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (settings == nullptr)
    {
        favorites.addIfNotAlreadyThere (path);
        return;
    }

    favorites = FavoritesStore::update (*settings, [&path] (juce::StringArray& list) {
        list.addIfNotAlreadyThere (path);
    });
}

void MListBoxModel::clearFavorite (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (settings == nullptr)
    {
        favorites.removeString (path, true);
        return;
    }

    favorites = FavoritesStore::update (*settings, [&path] (juce::StringArray& list) {
        list.removeString (path, true);
    });
}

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
    favorites = settings != nullptr ? FavoritesStore::read (*settings) : juce::StringArray();
}

//==============================================================================
void MListBox::paintOverChildren (juce::Graphics& g)
{
    const auto colour = theme != nullptr ? theme->getColor (0.7f) : juce::Colours::lightgrey;
    g.setColour (colour.withAlpha ((juce::uint8) 0x80));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, 1.1f * (float) getWidth(), (float) getHeight()), 1.0f);
}

bool MListBox::keyPressed (const juce::KeyPress& key)
{
    if (onKeyPress)
        onKeyPress (key);

    return true;
}
