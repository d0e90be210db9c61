#pragma once

#include <juce_core/juce_core.h>

/**
    Moving files and folders to the desktop's trash, so a deleted preset can
    be restored. On Linux the framework only moves into a trash folder that
    already exists and records nothing about where the item came from; this
    follows the freedesktop.org trash layout instead.
*/
namespace DesktopTrash
{
/** Moves a file or folder to the user's trash. Returns false, with the
    system's reason, when it could not be moved (the item is then untouched). */
bool moveToTrash (const juce::File& item, juce::String& reason);

#if JUCE_LINUX || JUCE_BSD
/** $XDG_DATA_HOME/Trash, else ~/.local/share/Trash. */
juce::File getHomeTrashFolder();

/** A path percent-encoded as trash info files store it ("/" kept). */
juce::String encodePath (const juce::String& path);
#endif
} // namespace DesktopTrash
