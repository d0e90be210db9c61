#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

/**
    The per-user settings file that keeps the favourite presets: one key,
    "favoritePresets", the full paths joined with "\n".

    Every instance of the plug-in shares the file, so a change is applied to
    what is on disk at that moment, under a lock, and written at once; an
    instance never writes back a list it read earlier.
*/
namespace FavoritesStore
{
inline constexpr const char* key = "favoritePresets";

/** The options of the settings file. The file is written by `update` only,
    never by a delayed automatic save that could carry an older list. */
juce::PropertiesFile::Options makeOptions();

/** Where the settings file lives: the per-user application-data folder
    ($XDG_CONFIG_HOME, else ~/.config, on Linux). */
juce::File getSettingsFile();

/** Creates the settings file object (the file appears with the first change). */
std::unique_ptr<juce::PropertiesFile> createSettingsFile();

/** The favourites text split into paths: blank lines dropped, the first of
    entries equal but for case kept. */
juce::StringArray parse (const juce::String& text);

/** Re-reads the file, lets `change` edit the list, writes the result and
    returns it. Holds the settings file's lock throughout. */
juce::StringArray update (juce::PropertiesFile& settings, const std::function<void (juce::StringArray&)>& change);

/** The list as the file holds it now. */
juce::StringArray read (juce::PropertiesFile& settings);
} // namespace FavoritesStore
