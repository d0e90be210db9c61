#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/**
    The presets folder and every file operation on it: listing, reading and
    writing presets, naming, new folders, deleting, moving and copying, the
    favourites, the default preset and "Set Default Size". The browser and
    the menu only show what these report.

    The rules live here and nowhere else:
    - A name that comes from the user or from the disk is one path component,
      taken literally ("~Draft" is a file called that, never the home folder).
    - A name the user types is made legal (makeLegalName) and must then not
      be empty, start with "." (it would be hidden, and lost by "Set Default
      Size") or "~", nor be longer than the file system and the trash accept.
    - Reading reaches whatever lies below the presets folder by its path,
      following links: a linked folder can be browsed and loaded from.
    - Writing (saving, renaming, deleting, new folders, moving and copying
      into, out of or within) happens only where the path, with every link
      resolved, lies inside the real presets folder. Elsewhere it is refused
      with Code::linkedOutside or Code::outside; nothing is written there.
    - Nothing that exists is overwritten except by overwrite() and
      setDefaultSize(), and nothing is deleted for good except by
      deletePermanently().
*/
class PresetLibrary
{
public:
    /** What an operation did, or why it did nothing. */
    struct Result
    {
        enum class Code
        {
            ok,
            noName,           ///< the name is empty once made legal
            hiddenName,       ///< the name starts with "." or "~"
            nameTooLong,      ///< longer than the file system and the trash accept
            badName,          ///< a name on disk that cannot be stored (a line break in a favourite)
            exists,           ///< something of that name is already there
            missing,          ///< the item is not there (any more)
            notAFolder,       ///< the destination is not an existing folder
            outside,          ///< not below the presets folder at all
            linkedOutside,    ///< below it by its path, but through a link to a place outside: read only
            protectedDefault, ///< the default preset is neither renamed nor deleted
            presetsFolder,    ///< the presets folder itself is neither renamed nor deleted
            intoItself,       ///< a folder cannot move into itself
            notTrashed,       ///< the trash refused the item; it is untouched
            unreadable,       ///< the file cannot be read or understood
            failed            ///< the file system refused; `reason` says why
        };

        Code code = Code::ok;

        /** What was made or changed; for a refusal, what it is about (for
            linkedOutside: the link on the way). */
        juce::File file;

        /** The system's own words for a failure ("Permission denied"). */
        juce::String reason;

        bool ok() const noexcept { return code == Code::ok; }

        /** One sentence for the user saying why nothing was done. */
        juce::String describe() const;
    };

    /** A library on a presets folder; the favourites live in the per-user
        settings file unless another file is given. */
    explicit PresetLibrary (const juce::File& presetsFolder, const juce::File& favoritesFile = {});

    const juce::File& getFolder() const noexcept { return folder; }

    /** The path the favourites row of the browser stands for. */
    juce::File getFavoritesFolder() const;

    //==============================================================================
    // Names

    /** Trims the typed text, removes the characters " # @ , ; : < > * ^ | ?
        \ / and control characters, then dots and spaces at the end. Nothing
        is shortened; the result may be empty. */
    static juce::String makeLegalName (const juce::String& typed);

    /** ok for a legal name that can be used, else why not. */
    static Result checkName (const juce::String& legalName);

    /** The longest name in UTF-8 bytes: with the extension, a number the
        trash may add and the trash's info suffix it stays within the 255
        bytes a file name can have. */
    static constexpr int maxNameBytes = 200;

    /** `name` as one component below `parent`, literally; juce::File() when
        the name is empty, "." or "..", or holds a separator. */
    static juce::File childOf (const juce::File& parent, const juce::String& name);

    /** A preset's name: its path below the presets folder, "/" between
        folders, without the preset extension ("Drums/Punchy"). */
    juce::String presetNameOf (const juce::File& preset) const;

    /** The file a preset name from saved state stands for, or juce::File()
        when the name is empty, absolute, or has an empty, "." or ".." part.
        The file need not exist. */
    juce::File fileForName (const juce::String& presetName) const;

    //==============================================================================
    // Where things are

    /** The presets folder itself or anything below it, by its path. */
    bool contains (const juce::File& file) const;

    /** Below the presets folder (or the folder itself) with every link on
        the way resolved: a place that may be written. */
    bool isWritable (const juce::File& file) const;

    /** ok when `file` may be written, else outside or linkedOutside. */
    Result checkWritable (const juce::File& file) const;

    /** "Default" with the preset extension, in any case, directly in the
        presets folder: the preset every new instance starts from. A preset
        named so in a subfolder is an ordinary one. */
    bool isDefaultPreset (const juce::File& file) const;

    /** A file name with the preset extension that does not start with ".". */
    static bool isPresetFile (const juce::File& file);

    //==============================================================================
    // Listing

    /** A folder's presets as the list shows them: a default-named preset
        first, then the others in natural order of their names. */
    juce::Array<juce::File> listPresets (const juce::File& folder) const;

    /** The natural order of preset names (equal names by their bytes). */
    static void sortPresets (juce::Array<juce::File>& presets);

    /** A subfolder, and whether it is a link (to a folder). */
    struct Subfolder
    {
        juce::File folder;
        bool isLink = false;
    };

    /** The subfolders the tree shows, in the file system's order: no hidden
        folders, none starting with ".". The folder is read once, without a
        look at each file in it. */
    static std::vector<Subfolder> listSubfolders (const juce::File& folder);
    static bool hasSubfolders (const juce::File& folder);

    //==============================================================================
    // Presets

    /** Reads a preset file whole, refusing what cannot be one (folders,
        devices and pipes, empty or oversized files). */
    static Result read (const juce::File& preset, juce::MemoryBlock& bytes);

    /** Replaces an existing preset's content. */
    Result overwrite (const juce::File& preset, const juce::MemoryBlock& bytes) const;

    /** The file "Save as" writes: the typed name in the folder, numbered
        ("Name(2)") when the name is taken. Nothing is written yet. */
    Result newPresetFile (const juce::File& folder, const juce::String& typedName) const;

    /** Writes a new preset; refuses (exists) when the file appeared since. */
    Result writeNew (const juce::File& preset, const juce::MemoryBlock& bytes) const;

    /** Renames a preset or a folder in its own folder. Stars on it, or on
        presets inside it, move with it. */
    Result rename (const juce::File& item, const juce::String& typedName) const;

    /** Makes "New Folder" (or "New Folder (2)", ...) in the folder. */
    Result createFolder (const juce::File& parent) const;

    /** Moves a preset or a folder to the desktop's trash; its stars go. */
    Result moveToTrash (const juce::File& item) const;

    /** Deletes for good: only after the user was asked. */
    Result deletePermanently (const juce::File& item) const;

    /** Moves or copies a preset or a folder into a folder under its own
        name. A copy creates a missing target folder; a copy of a folder into
        its own subtree holds the folder as it was. A failed copy leaves
        nothing behind. Stars move with what is moved. */
    Result transfer (const juce::File& item, const juce::File& targetFolder, bool copy) const;

    /** Copies a file from anywhere (dragged in from outside) into a folder. */
    Result import (const juce::File& file, const juce::File& targetFolder) const;

    //==============================================================================
    // The default preset

    /** The default preset's files in the presets folder: any spelling of
        the name, the exact one first, then by name, so that every instance
        picks the same one. */
    juce::Array<juce::File> findDefaultPresets() const;

    /** Creates the default preset (and the folder) from a state blob. */
    Result createDefaultPreset (const juce::MemoryBlock& bytes) const;

    /** "Set Default Size": removes hidden preset files (".name") below the
        folder, then writes the size into every default-named preset below
        it; each keeps its own settings. Links are not followed. Fails with
        the first file that could not be read or written. */
    Result setDefaultSize (int width, int height) const;

    //==============================================================================
    // Factory presets

    /** Creates the presets folder when it is missing; a folder made now gets
        the factory presets the plug-in carries. */
    Result createFolderIfMissing() const;

    /** Writes the presets of a factory bank into the presets folder, in the
        subfolders it names, never over a file that is there. Fails with the
        first preset that could not be written; the others are written. */
    Result installFactoryPresets (const juce::String& bank) const;

    /** The factory bank the plug-in carries: FACTORY_PRESETS with a PRESET
        per preset, its "path" below the presets folder and its settings. */
    static juce::String getFactoryBank();

    /** A factory preset's file content: the state blob of its settings. */
    static juce::MemoryBlock makeFactoryPreset (const juce::XmlElement& preset);

    //==============================================================================
    // Favourites

    /** The favourite presets' paths as stored; unreadable when the file
        cannot be read or understood. */
    Result readFavorites (juce::StringArray& paths) const;

    /** Stars or un-stars a preset. The stored list is re-read, changed and
        written whole; an unreadable file is kept as it is and the change
        refused. `paths` gets the list as stored afterwards. */
    Result setFavorite (const juce::File& preset, bool favorite, juce::StringArray& paths) const;

    /** The stored favourites that are presets below the presets folder, in
        natural order. */
    juce::Array<juce::File> favoritePresets (const juce::StringArray& paths) const;

    //==============================================================================
    /** Writes a file through a temporary file beside it and renames it into
        place, so that a reader sees the old or the whole new content; every
        short write (a full disk) is noticed and leaves the old file. */
    static Result writeFile (const juce::File& target, const juce::MemoryBlock& bytes, bool replace);

private:
    Result checkChangeable (const juce::File& item) const;

    /** Stars on `from` or below it now point at `to` (or go, when `to` is
        juce::File()). An unreadable favourites file is left alone. */
    void followFavorites (const juce::File& from, const juce::File& to) const;

    juce::File folder;
    juce::File favoritesFile;
};
