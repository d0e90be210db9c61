#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    The per-user settings file that keeps the favourite presets, in the
    framework's properties format (XML: PROPERTIES with VALUE elements), one
    key, "favoritePresets": the full paths joined with "\n".

    Every instance of the plug-in shares the file, so a change is applied to
    what is on disk at that moment, under a lock, and the file is written at
    once through a checked temporary file; an instance never writes back a
    list it read earlier. A file that exists but cannot be read or
    understood is never replaced: the change is refused and the file kept
    for the user to mend or remove.
*/
namespace FavoritesStore
{
inline constexpr const char* key = "favoritePresets";

/** $XDG_CONFIG_HOME (else ~/.config)/Corvane/K19 Varn/K19 Varn_Presets.settings
    on Linux; the framework's per-user application-data place elsewhere. */
juce::File getSettingsFile();

/** The favourites text split into paths: blank lines dropped, the first of
    entries equal but for case kept. */
juce::StringArray parse (const juce::String& text);

/** The stored paths (none when there is no file yet). False, with the
    reason, when the file exists but cannot be read or understood. */
bool read (const juce::File& settings, juce::StringArray& paths, juce::String& reason);

/** The stored paths, or none when the file cannot be read. */
juce::StringArray read (const juce::File& settings);

/** Re-reads the file, lets `change` edit the list and writes the result,
    holding the file's lock throughout; `paths` gets the list as stored.
    Returns false and leaves the file as it was when it cannot be read or
    understood (reason empty) or cannot be written (reason set). */
bool update (const juce::File& settings, const std::function<void (juce::StringArray&)>& change,
             juce::StringArray& paths, juce::String& reason);
} // namespace FavoritesStore
