/*
 * Manages the preset library on disk: naming, listing, reading, writing, renaming, moving,
 * copying, deleting, installing factory presets and keeping the favorites list in step. Each
 * changing operation first checks that its target lies in the presets folder as the path reads. It
 * also checks that, with every link resolved, the target still lies below the resolved folder;
 * checkWritable names the link that leads away when it does not. Writes go to a hidden temporary
 * file that is synced and then renamed into place, and renames refuse to replace anything. Each
 * operation returns a Result whose code and reason describe() turns into user text. Operations
 * that rename, move or remove an item pass its old and new paths to followFavorites.
 */
#include "presets/PresetLibrary.h"

#include "presets/DesktopTrash.h"
#include "presets/FavoritesStore.h"
#include "presets/NaturalOrder.h"
#include "presets/StateBlob.h"
#include "processor/Globals.h"

#include "K19VarnBinaryData.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Code = PresetLibrary::Result::Code;

namespace
{
PresetLibrary::Result made (Code code, const juce::File& file = {}, const juce::String& reason = {})
{
    return { code, file, reason };
}

juce::String describe (int error)
{
    // Text for a raw errno value, as set by rename, open, write or mkdir.
    return std::generic_category().message (error);
}

juce::String describe (const std::error_code& ec)
{
    return ec.message();
}

fs::path toPath (const juce::File& file)
{
    // A narrow path from the UTF-8 form of the full name, the same bytes the POSIX calls below
    // receive.
    return fs::path (file.getFullPathName().toStdString());
}

/** The physical path an absolute path leads to, following every link the
    way the file system would, including a last component that is a link
    and a link whose target does not exist yet (creating a file through it
    would create the target). Nothing when links loop. */
std::optional<fs::path> resolveLinks (const fs::path& absolute)
{
    // Builds the result one component at a time from the root, so each prefix is already physical
    // when the next component is checked.
    fs::path current = absolute.root_path();
    const auto relativePart = absolute.relative_path();
    // Components still to visit; a link's target components are pushed to the front, e.g. /a/l/b
    // with l -> ../c visits .., c, b next and ends at /c/b.
    std::deque<fs::path> rest (relativePart.begin(), relativePart.end());
    int linksFollowed = 0;

    while (! rest.empty())
    {
        const auto part = rest.front();
        rest.pop_front();

        if (part.empty() || part == ".")
            continue;

        if (part == "..")
        {
            // '..' steps back from the physical path built so far, not from the path as written,
            // as the file system does.
            current = current.parent_path();
            continue;
        }

        const auto next = current / part;
        std::error_code ec;
        // symlink_status does not follow the link; a component that does not exist is not a link,
        // so the path continues as written.
        if (fs::is_symlink (fs::symlink_status (next, ec)))
        {
            auto target = fs::read_symlink (next, ec);
            // More than 40 links followed on one path is taken as a loop.
            if (ec || ++linksFollowed > 40)
                return std::nullopt;

            // An absolute target restarts from its root; a relative one continues from the link's
            // parent, which current still is.
            if (target.is_absolute())
                current = target.root_path();

            const auto relative = target.relative_path();
            rest.insert (rest.begin(), relative.begin(), relative.end());
            continue;
        }

        current = next;
    }

    return current;
}

/** True when `inner` is `outer` or lies below it, both resolved. */
bool isAtOrBelow (const fs::path& inner, const fs::path& outer)
{
    // Compares component by component, so /p/presets2 is not below /p/presets although its string
    // starts with it.
    auto i = inner.begin();
    for (const auto& part : outer)
    {
        if (part.empty())
            continue; // a trailing separator

        if (i == inner.end() || *i != part)
            return false;

        ++i;
    }

    // All of outer matched; inner may hold further components (below) or none (equal).
    return true;
}

bool existsOrIsLink (const juce::File& file)
{
    // exists follows links, so a dangling link is caught only by isSymbolicLink.
    return file.exists() || file.isSymbolicLink();
}

bool hasPresetExtension (const juce::File& file)
{
    return file.hasFileExtension (Globals::PresetExtention);
}

bool isDefaultName (const juce::File& file)
{
    return file.getFileNameWithoutExtension().equalsIgnoreCase ("Default");
}

// Renames without replacing: a destination that appears between the check
// and the rename makes the rename fail instead of being lost.
int renameNoReplace (const juce::File& from, const juce::File& to)
{
    const auto* src = from.getFullPathName().toRawUTF8();
    const auto* dst = to.getFullPathName().toRawUTF8();

#if JUCE_LINUX && defined(RENAME_NOREPLACE)
    if (::renameat2 (AT_FDCWD, src, AT_FDCWD, dst, RENAME_NOREPLACE) == 0)
        return 0;

    // EINVAL or ENOSYS means the flag or the call is unsupported; only then does the
    // check-then-rename fallback run, and any other error is returned as is.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif

    if (existsOrIsLink (to))
        return EEXIST;

    // Returns 0 on success or an errno value; EEXIST marks a taken destination, which callers turn
    // into Code::exists.
    return std::rename (src, dst) == 0 ? 0 : errno;
}

/** Removes what a failed copy created. */
void removeCreated (const fs::path& path)
{
    std::error_code ignored;
    fs::remove_all (path, ignored);
}

// The whole tree below `from` is listed before anything is created, so a
// copy placed inside its own source is never copied again. Links inside are
// copied as links, never followed.
std::error_code copyTree (const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    std::vector<fs::directory_entry> entries;

    for (fs::recursive_directory_iterator it (from, fs::directory_options::none, ec), end; ! ec && it != end; it.increment (ec))
        entries.push_back (*it);

    if (ec)
        return ec;

    // create_directory returns false without an error when the folder already exists; that case is
    // reported as file_exists so callers can map it to Code::exists.
    if (! fs::create_directory (to, ec))
        return ec ? ec : std::make_error_code (std::errc::file_exists);

    for (const auto& entry : entries)
    {
        const auto target = to / fs::relative (entry.path(), from, ec);
        if (ec)
            break;

        const auto status = entry.symlink_status (ec);
        if (ec)
            break;

        if (fs::is_symlink (status))
            fs::copy_symlink (entry.path(), target, ec);
        else if (fs::is_directory (status))
            fs::create_directory (target, ec);
        else if (fs::is_regular_file (status))
            fs::copy_file (entry.path(), target, fs::copy_options::none, ec);
        // devices and pipes are no preset content

        if (ec)
            break;
    }

    // Any failure removes the whole partial copy, so the copy is either complete or gone.
    if (ec)
        removeCreated (to);

    return ec;
}

std::error_code copyOneFile (const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    // An existing destination is left alone: file_exists means this call created nothing there.
    fs::copy_file (from, to, fs::copy_options::none, ec);

    // A copy cut short (a full disk) would look like a preset.
    if (ec && ec != std::errc::file_exists)
        removeCreated (to);

    return ec;
}

/** Calls `visit (file, isFolder, isLink)` for each entry of a folder, in
    the file system's order, until it returns false. The type comes with the
    listing where the file system gives it, so most entries cost no further
    look at the disk; a link is followed to tell whether it leads to a folder. */
template <typename Visitor>
void forEachEntry (const juce::File& folder, Visitor&& visit)
{
    // An empty File yields no entries at all.
    if (folder == juce::File())
        return;

    std::error_code ec;
    // Entries are named from the folder's own spelling plus the listed file name, not from a
    // resolved path.
    const auto base = juce::File::addTrailingSeparator (folder.getFullPathName());
    for (fs::directory_iterator it (toPath (folder), fs::directory_options::skip_permission_denied, ec), end; ! ec && it != end; it.increment (ec))
    {
        std::error_code typeError;
        const bool isLink = it->is_symlink (typeError);
        // For a link, status follows it; a broken link or an error gives false, so such an entry
        // counts as a file.
        const bool isFolder = isLink ? fs::is_directory (fs::status (it->path(), typeError)) : it->is_directory (typeError);
        const auto file = juce::File::createFileWithoutCheckingPath (base + juce::String::fromUTF8 (it->path().filename().c_str()));

        // A false return from the visitor stops the listing early.
        if (! visit (file, isFolder, isLink))
            return;
    }
}

bool isHiddenFolder (const juce::File& folder)
{
#if JUCE_MAC || JUCE_WINDOWS
    // Dot names count as hidden everywhere; on macOS and Windows the file system's hidden flag
    // counts too.
    return folder.getFileName().startsWithChar ('.') || folder.isHidden();
#else
    return folder.getFileName().startsWithChar ('.');
#endif
}

// The blob adds 9 bytes around the XML: two 4-byte ints before it and a zero byte after, as
// encodeBlob writes them.
constexpr juce::int64 kMaxPresetFileBytes = (juce::int64) StateBlob::kMaxXmlBytes + 9;

void setSizeAttribute (juce::XmlElement& xml, const juce::String& key, int value)
{
    bool found = false;
    // Every matching child is updated, so duplicates all get the same value; a new child is added
    // only when none matched.
    for (auto* child : xml.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase (Globals::pEXTRATree) && child->getStringAttribute ("id") == key)
        {
            child->setAttribute ("value", (double) value);
            found = true;
        }
    }

    if (! found)
    {
        auto* child = xml.createNewChildElement (Globals::pEXTRATree);
        child->setAttribute ("id", key);
        child->setAttribute ("value", (double) value);
    }
}

/** The blob as the processor writes it (magic, length, XML, zero byte),
    with the XML laid out on lines like a hand-edited preset. */
juce::MemoryBlock encodeBlob (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    {
        juce::MemoryOutputStream out (blob, false);
        // The length is first written as 0 and patched below once the XML size is known.
        out.writeInt (0x21324356);
        out.writeInt (0);
        xml.writeTo (out);
        out.writeByte (0);
    }
    // The second 32-bit word becomes the XML length, the total minus the 9 framing bytes: a
    // 100-byte XML gives a 109-byte blob and length 100. writeInt writes little-endian, so the
    // patch is swapped on big-endian hosts to match.
    static_cast<juce::uint32*> (blob.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) blob.getSize() - 9);
    return blob;
}

/** Regular files with the preset extension below a folder; links are not
    followed, so nothing outside it is reached. */
juce::Array<juce::File> presetFilesBelow (const juce::File& folder)
{
    juce::Array<juce::File> found;
    std::error_code ec;
    fs::recursive_directory_iterator it (toPath (folder), fs::directory_options::skip_permission_denied, ec);

    for (const fs::recursive_directory_iterator end; ! ec && it != end; it.increment (ec))
    {
        std::error_code statusError;
        // symlink_status keeps links out, links to regular files included.
        const auto status = it->symlink_status (statusError);
        if (statusError || ! fs::is_regular_file (status))
            continue;

        const auto file = juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (it->path().c_str()));
        if (hasPresetExtension (file))
            found.add (file);
    }

    return found;
}
} // namespace

//==============================================================================
juce::String PresetLibrary::Result::describe() const
{
    // Each code maps to fixed user text; linkedOutside names the file and notTrashed embeds the
    // reason.
    switch (code)
    {
        case Code::ok: return {};
        case Code::noName: return "Please enter a name.";
        case Code::hiddenName: return "A name cannot start with \".\" or \"~\".";
        case Code::nameTooLong: return "That name is too long. Please shorten it.";
        case Code::badName: return "Its name holds a line break.";
        case Code::exists: return "Something of that name is already there.";
        case Code::missing: return "It is no longer there.";
        case Code::notAFolder: return "Destination folder is invalid.";
        case Code::outside: return "It lies outside the presets folder.";
        case Code::linkedOutside:
            return "'" + file.getFileName() + "' is a link to a folder outside the presets folder: "
                   + "its presets can be loaded here, not changed.";
        case Code::protectedDefault: return "The Default preset stays where it is.";
        case Code::presetsFolder: return "The presets folder itself stays where it is.";
        case Code::intoItself: return "A folder cannot go into itself.";
        case Code::notTrashed: return "It could not be moved to the trash (" + reason + ").";
        case Code::unreadable: return "It cannot be read.";
        case Code::failed: break;
    }

    // Code::failed shows its reason with a full stop, or a generic text when it carries none.
    return reason.isNotEmpty() ? reason + "." : juce::String ("The file system refused.");
}

// An empty favorites File selects FavoritesStore's settings file.
PresetLibrary::PresetLibrary (const juce::File& presetsFolder, const juce::File& favorites)
    : folder (presetsFolder), favoritesFile (favorites != juce::File() ? favorites : FavoritesStore::getSettingsFile())
{
}

juce::File PresetLibrary::getFavoritesFolder() const
{
    // childOf gives an empty File when the presets folder is empty.
    return childOf (folder, "FAV");
}

//==============================================================================
juce::String PresetLibrary::makeLegalName (const juce::String& typed)
{
    juce::String legal;
    // After trimming, keeps only characters at 0x20 or above, not 0x7f and not in the listed set,
    // then drops trailing dots and spaces, e.g. '  My:Preset. ' becomes 'MyPreset'.
    for (const auto c : typed.trim())
        if (c >= 0x20 && c != 0x7f && ! juce::String ("\"#@,;:<>*^|?\\/").containsChar (c))
            legal += juce::String::charToString (c);

    return legal.trimCharactersAtEnd (". ");
}

PresetLibrary::Result PresetLibrary::checkName (const juce::String& legalName)
{
    if (legalName.isEmpty())
        return made (Code::noName);

    if (legalName.startsWithChar ('.') || legalName.startsWithChar ('~'))
        return made (Code::hiddenName);

    // The limit counts UTF-8 bytes, not characters, so a name of multi-byte characters reaches it
    // sooner.
    if ((int) legalName.getNumBytesAsUTF8() > maxNameBytes)
        return made (Code::nameTooLong);

    return {};
}

juce::File PresetLibrary::childOf (const juce::File& parent, const juce::String& name)
{
    // Any name that could leave the parent ('.', '..', a separator) yields an empty File, which
    // every caller treats as invalid.
    if (parent == juce::File() || name.isEmpty() || name == "." || name == ".."
        || name.containsChar (juce::File::getSeparatorChar()) || name.containsChar ('/'))
        return {};

    // Plain string concatenation, so no path normalisation can alter the name.
    return juce::File::createFileWithoutCheckingPath (juce::File::addTrailingSeparator (parent.getFullPathName()) + name);
}

juce::String PresetLibrary::presetNameOf (const juce::File& preset) const
{
    juce::String name;
    // The presets folder itself is '.'; a file inside it is its path below the folder with '/'
    // separators and no preset extension, e.g. Rock/Loud; anything else gets a relative path that
    // may start with '..'.
    if (preset == folder)
        name = ".";
    else if (contains (preset))
        name = preset.getFullPathName().substring (juce::File::addTrailingSeparator (folder.getFullPathName()).length());
    else
        name = preset.getRelativePathFrom (folder);

#if JUCE_WINDOWS
    name = name.replaceCharacter ('\\', '/');
#endif

    if (name.endsWithIgnoreCase (Globals::PresetExtention))
        name = name.dropLastCharacters (Globals::PresetExtention.length());

    return name;
}

juce::File PresetLibrary::fileForName (const juce::String& presetName) const
{
    if (folder == juce::File() || presetName.isEmpty())
        return {};

    // The inverse of presetNameOf: each part becomes a child, and the last gets the extension, so
    // 'Rock/Loud' maps to the Loud preset file in the Rock child folder.
    const auto parts = juce::StringArray::fromTokens (presetName, "/", "");
    auto file = folder;

    for (int i = 0; i < parts.size(); ++i)
    {
        const auto part = i == parts.size() - 1 ? parts[i] + Globals::PresetExtention : parts[i];
        // A part that is empty, '.', '..' or holds a backslash makes the whole name invalid, so a
        // name cannot point outside the folder.
        if (parts[i].isEmpty() || parts[i] == "." || parts[i] == ".." || parts[i].containsChar ('\\'))
            return {};

        file = childOf (file, part);
        if (file == juce::File())
            return {};
    }

    return file;
}

//==============================================================================
bool PresetLibrary::contains (const juce::File& file) const
{
    // A purely textual test on the paths as given; links are resolved only by isWritable.
    return folder != juce::File() && file != juce::File() && (file == folder || file.isAChildOf (folder));
}

bool PresetLibrary::isWritable (const juce::File& file) const
{
    if (! contains (file))
        return false;

    // Both sides are resolved, so a presets folder reached through a link still contains its own
    // files, while a link inside it that leads elsewhere does not.
    const auto root = resolveLinks (toPath (folder));
    const auto resolved = resolveLinks (toPath (file));
    // A path that cannot be resolved (looping links) is never writable.
    return root && resolved && isAtOrBelow (*resolved, *root);
}

PresetLibrary::Result PresetLibrary::checkWritable (const juce::File& file) const
{
    if (! contains (file))
        return made (Code::outside, file);

    if (isWritable (file))
        return {};

    // Name the link that leads away, the one the user sees in the tree.
    const auto root = resolveLinks (toPath (folder));
    // Walks from the presets folder toward the file one component at a time, resolving each link
    // met on the way.
    const auto relative = file.getFullPathName().substring (juce::File::addTrailingSeparator (folder.getFullPathName()).length());
    auto step = folder;

    for (const auto& part : juce::StringArray::fromTokens (relative, juce::File::getSeparatorString(), ""))
    {
        step = childOf (step, part);
        if (step == juce::File())
            break;

        if (step.isSymbolicLink())
        {
            const auto resolved = resolveLinks (toPath (step));
            if (! root || ! resolved || ! isAtOrBelow (*resolved, *root))
                return made (Code::linkedOutside, step);
        }
    }

    // No single link was found to blame, so the file itself is named.
    return made (Code::linkedOutside, file);
}

bool PresetLibrary::isDefaultPreset (const juce::File& file) const
{
    // Only a Default preset directly in the presets folder is protected, in any letter case of
    // 'Default'.
    return file.getParentDirectory() == folder && isDefaultName (file) && hasPresetExtension (file);
}

bool PresetLibrary::isPresetFile (const juce::File& file)
{
    return hasPresetExtension (file) && ! file.getFileName().startsWithChar ('.');
}

//==============================================================================
void PresetLibrary::sortPresets (juce::Array<juce::File>& presets)
{
    std::stable_sort (presets.begin(), presets.end(), [] (const juce::File& a, const juce::File& b) {
        const auto order = Varn::compareNatural (a.getFileNameWithoutExtension(), b.getFileNameWithoutExtension());
        if (order != 0)
            return order < 0;

        // Names equal in natural order still get one fixed order.
        return a.getFileName().compare (b.getFileName()) < 0;
    });
}

juce::Array<juce::File> PresetLibrary::listPresets (const juce::File& presetFolder) const
{
    juce::Array<juce::File> presets, defaults;
    forEachEntry (presetFolder, [&] (const juce::File& file, bool isFolder, bool) {
        // Dot-named files fail isPresetFile; Default presets are kept apart so they can go first.
        if (! isFolder && isPresetFile (file))
            (isDefaultName (file) ? defaults : presets).add (file);
        return true;
    });

    sortPresets (presets);
    // Each default is inserted at index 0, ahead of the sorted list, so several defaults end up in
    // reverse of their listing order.
    for (const auto& file : defaults)
        presets.insert (0, file);

    return presets;
}

std::vector<PresetLibrary::Subfolder> PresetLibrary::listSubfolders (const juce::File& parent)
{
    std::vector<Subfolder> result;
    forEachEntry (parent, [&] (const juce::File& file, bool isFolder, bool isLink) {
        // Linked folders are listed too, with isLink set.
        if (isFolder && ! isHiddenFolder (file))
            result.push_back ({ file, isLink });
        return true;
    });
    return result;
}

bool PresetLibrary::hasSubfolders (const juce::File& parent)
{
    bool found = false;
    forEachEntry (parent, [&] (const juce::File& file, bool isFolder, bool) {
        // Stops at the first visible folder.
        found = isFolder && ! isHiddenFolder (file);
        return ! found;
    });
    return found;
}

//==============================================================================
PresetLibrary::Result PresetLibrary::read (const juce::File& preset, juce::MemoryBlock& bytes)
{
    // Emptied first so bytes is empty after every failure.
    bytes.reset();
    const auto path = preset.getFullPathName();

    if (preset == juce::File())
        return made (Code::missing, preset, "No preset file given");

    if (preset.isDirectory())
        return made (Code::unreadable, preset, "Not a preset file but a folder: " + path);

    if (! preset.existsAsFile())
        return made (Code::missing, preset, "Preset file not found: " + path);

    // Pipes and devices would block or never end.
    std::error_code ec;
    // is_regular_file follows a link to its target, so a link to a regular file passes.
    if (! fs::is_regular_file (toPath (preset), ec))
        return made (Code::unreadable, preset, "Not a regular file: " + path);

    const auto size = preset.getSize();
    if (size == 0)
        return made (Code::unreadable, preset, "Preset file is empty: " + path);

    // The size is checked before loading, so an oversized file is never read into memory.
    if (size > kMaxPresetFileBytes)
        return made (Code::unreadable, preset, "Preset file is too large: " + path);

    if (! preset.loadFileAsData (bytes) || bytes.isEmpty())
    {
        bytes.reset();
        return made (Code::unreadable, preset, "Cannot read preset file: " + path);
    }

    return made (Code::ok, preset);
}

PresetLibrary::Result PresetLibrary::writeFile (const juce::File& target, const juce::MemoryBlock& bytes, bool replace)
{
    if (target == juce::File() || bytes.isEmpty())
        return made (Code::failed, target, "Nothing to write");

    const auto parent = target.getParentDirectory();
    if (! parent.isDirectory())
        return made (Code::notAFolder, parent);

    // A short name of its own: the target's may be as long as a name can be.
    juce::File temp;
    int fd = -1;
    // Random names opened with O_EXCL: an existing file gives EEXIST and another name is tried, up
    // to 100 times; any other open error ends at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        // Dot-named and without the preset extension, so no listing shows the temporary file.
        temp = childOf (parent, ".k19varn-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".tmp");
        fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            return made (Code::failed, target, describe (errno));
    }

    if (fd < 0)
        return made (Code::failed, target, describe (EEXIST));

    int error = 0;
    const auto* data = static_cast<const char*> (bytes.getData());
    // write may take only part of the data, and the loop resumes at the next byte, e.g. 1000 bytes
    // written as 600 then 400. EINTR retries, and a zero return is treated as a full disk.
    for (size_t left = bytes.getSize(); left > 0 && error == 0;)
    {
        const auto n = ::write (fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
        {
            error = n < 0 ? errno : ENOSPC;
            break;
        }

        data += n;
        left -= (size_t) n;
    }

    // Synced before the rename, so the target never names a file whose data is not yet on disk.
    if (error == 0 && ::fsync (fd) != 0)
        error = errno;

    // A close error counts only when nothing failed before it.
    if (::close (fd) != 0 && error == 0)
        error = errno;

    // replace uses a plain rename, which swaps the new file in over the old; otherwise
    // renameNoReplace refuses an existing target with EEXIST.
    if (error == 0)
        error = replace ? (std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0 ? 0 : errno)
                        : renameNoReplace (temp, target);

    if (error != 0)
    {
        // The temporary file is removed on any failure, and the target is left untouched.
        temp.deleteFile();
        return made (error == EEXIST ? Code::exists : Code::failed, target, describe (error));
    }

    return made (Code::ok, target);
}

PresetLibrary::Result PresetLibrary::overwrite (const juce::File& preset, const juce::MemoryBlock& bytes) const
{
    // Overwriting needs an existing file; writeNew handles new ones.
    if (! preset.existsAsFile())
        return made (Code::missing, preset);

    if (auto writable = checkWritable (preset); ! writable.ok())
        return writable;

    return writeFile (preset, bytes, true);
}

PresetLibrary::Result PresetLibrary::newPresetFile (const juce::File& presetFolder, const juce::String& typedName) const
{
    // The folder must already exist; nothing is created here.
    if (! presetFolder.isDirectory())
        return made (Code::notAFolder, presetFolder);

    auto name = makeLegalName (typedName);
    if (auto check = checkName (name); ! check.ok())
        return check;

    // The folder, not the file, is checked here, because the file name is not final yet.
    if (auto writable = checkWritable (presetFolder); ! writable.ok())
        return writable;

    auto target = childOf (presetFolder, name + Globals::PresetExtention);
    // A free name is returned unwritten; the caller writes it later, and writeNew still refuses if
    // a file of that name appeared meanwhile.
    if (! existsOrIsLink (target))
        return made (Code::ok, target);

    // Numbered as the framework numbers: "Name(2)", and "Name(3)" after "Name(2)".
    int number = 1;
    const auto open = name.lastIndexOfChar ('(');
    // A trailing '(digits)' with something before it continues the count, so 'Name(2)' taken gives
    // 'Name(3)'. '(2)' alone or 'Name()' is kept whole, so 'Name()' goes on to 'Name()(2)'.
    if (name.endsWithChar (')') && open > 0 && name.substring (open + 1, name.length() - 1).containsOnly ("0123456789")
        && name.length() - open > 2)
    {
        number = name.substring (open + 1, name.length() - 1).getIntValue();
        name = name.substring (0, open);
    }

    // A plain 'Name' starts from 1, so its first try is 'Name(2)'.
    do
    {
        target = childOf (presetFolder, name + "(" + juce::String (++number) + ")" + Globals::PresetExtention);
    } while (existsOrIsLink (target));

    return made (Code::ok, target);
}

PresetLibrary::Result PresetLibrary::writeNew (const juce::File& preset, const juce::MemoryBlock& bytes) const
{
    if (auto writable = checkWritable (preset); ! writable.ok())
        return writable;

    // writeFile then refuses to replace anything, so a file that appeared since newPresetFile
    // gives Code::exists.
    return writeFile (preset, bytes, false);
}

PresetLibrary::Result PresetLibrary::checkChangeable (const juce::File& item) const
{
    // existsOrIsLink lets a dangling link be renamed or removed too.
    if (item == juce::File() || ! existsOrIsLink (item))
        return made (Code::missing, item);

    if (item == folder)
        return made (Code::presetsFolder, item);

    if (isDefaultPreset (item))
        return made (Code::protectedDefault, item);

    return checkWritable (item);
}

PresetLibrary::Result PresetLibrary::rename (const juce::File& item, const juce::String& typedName) const
{
    if (auto changeable = checkChangeable (item); ! changeable.ok())
        return changeable;

    const auto name = makeLegalName (typedName);
    if (auto check = checkName (name); ! check.ok())
        return check;

    // A folder takes the bare name; a file gets the preset extension added.
    const bool isFolder = item.isDirectory();
    const auto target = childOf (item.getParentDirectory(), isFolder ? name : name + Globals::PresetExtention);

    // Nothing to do when the name is unchanged.
    if (target.getFullPathName() == item.getFullPathName())
        return made (Code::ok, item);

    if (auto writable = checkWritable (target); ! writable.ok())
        return writable;

    auto error = renameNoReplace (item, target);

    // Only the case changes on a file system that ignores case: the same file.
    std::error_code ec;
    // e.g. 'loud' to 'Loud' where case is ignored: the target 'exists' but is the same file, so a
    // plain rename changes only the case.
    if (error == EEXIST && fs::equivalent (toPath (item), toPath (target), ec))
        error = std::rename (item.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0 ? 0 : errno;

    if (error != 0)
        return made (error == EEXIST ? Code::exists : Code::failed, target, describe (error));

    // Favorites that named the old path, or lay below it, move with it.
    followFavorites (item, target);
    return made (Code::ok, target);
}

PresetLibrary::Result PresetLibrary::createFolder (const juce::File& parent) const
{
    // A missing parent is created only after it passes the writable check.
    if (auto writable = checkWritable (parent); ! writable.ok())
        return writable;

    if (! parent.isDirectory() && ! parent.createDirectory())
        return made (Code::notAFolder, parent);

    // Tries 'New Folder', then 'New Folder (2)' and so on up to 9999; EEXIST from mkdir, for a
    // folder made meanwhile, moves on to the next number.
    for (int n = 1; n < 10000; ++n)
    {
        const auto candidate = childOf (parent, n == 1 ? juce::String ("New Folder") : "New Folder (" + juce::String (n) + ")");
        if (existsOrIsLink (candidate))
            continue;

        if (::mkdir (candidate.getFullPathName().toRawUTF8(), 0755) == 0)
            return made (Code::ok, candidate);

        if (errno != EEXIST)
            return made (Code::failed, candidate, describe (errno));
    }

    // Every number is taken.
    return made (Code::exists, parent);
}

PresetLibrary::Result PresetLibrary::moveToTrash (const juce::File& item) const
{
    if (auto changeable = checkChangeable (item); ! changeable.ok())
        return changeable;

    juce::String reason;
    // DesktopTrash fills reason on failure, and describe() shows it.
    if (! DesktopTrash::moveToTrash (item, reason))
        return made (Code::notTrashed, item, reason);

    // An empty destination drops the item's favorites.
    followFavorites (item, {});
    return made (Code::ok, item);
}

PresetLibrary::Result PresetLibrary::deletePermanently (const juce::File& item) const
{
    if (auto changeable = checkChangeable (item); ! changeable.ok())
        return changeable;

    std::error_code ec;
    // A link to a folder is removed as a link, never the tree it leads to.
    if (item.isDirectory() && ! item.isSymbolicLink())
        fs::remove_all (toPath (item), ec);
    else
        fs::remove (toPath (item), ec);

    // Checked again afterwards: a removal that reported no error but left the item still counts as
    // failed.
    if (ec || existsOrIsLink (item))
        return made (Code::failed, item, ec ? describe (ec) : juce::String ("Permission denied"));

    followFavorites (item, {});
    return made (Code::ok, item);
}

PresetLibrary::Result PresetLibrary::transfer (const juce::File& item, const juce::File& targetFolder, bool copy) const
{
    // exists follows links, so a dangling link is reported as missing here.
    if (item == juce::File() || ! item.exists())
        return made (Code::missing, item);

    if (! contains (item))
        return made (Code::outside, item);

    // Decided before anything changes; a link to a folder counts as a folder. A single file copy
    // skips the writable check on its source, so a preset reached through an outside link can
    // still be copied in.
    const bool isFolder = item.isDirectory();

    // A move changes the place it leaves; a folder copied through a link
    // would take in whatever the link leads to (a link to "/": the disk).
    if (! copy || isFolder)
        if (auto writable = checkWritable (item); ! writable.ok())
            return writable;

    // Copying the Default preset is allowed; only moving it is refused.
    if (! copy && isDefaultPreset (item))
        return made (Code::protectedDefault, item);

    const auto destination = childOf (targetFolder, item.getFileName());
    // An empty targetFolder gives an empty childOf.
    if (destination == juce::File())
        return made (Code::notAFolder, targetFolder);

    if (existsOrIsLink (destination))
        return made (Code::exists, destination);

    if (auto writable = checkWritable (destination); ! writable.ok())
        return writable;

    if (! copy && isFolder)
    {
        // Compared after resolving links, so moving a folder into a link that leads back inside it
        // is also caught.
        const auto from = resolveLinks (toPath (item));
        const auto to = resolveLinks (toPath (destination));
        if (from && to && isAtOrBelow (*to, *from))
            return made (Code::intoItself, destination);
    }

    if (! targetFolder.isDirectory())
    {
        // A copy creates a missing target folder; a move requires it.
        if (! copy)
            return made (Code::notAFolder, targetFolder);

        if (! targetFolder.createDirectory())
            return made (Code::failed, targetFolder, describe (errno));
    }

    const auto from = toPath (item);
    const auto to = toPath (destination);

    if (copy)
    {
        // A failed copy removes what it created.
        const auto ec = isFolder ? copyTree (from, to) : copyOneFile (from, to);
        if (ec)
            return made (ec == std::errc::file_exists ? Code::exists : Code::failed, destination, describe (ec));

        return made (Code::ok, destination);
    }

    // A rename keeps the item in one piece; on success its favorites follow it.
    const auto error = renameNoReplace (item, destination);
    if (error == 0)
    {
        followFavorites (item, destination);
        return made (Code::ok, destination);
    }

    // Only a cross-device failure falls back to copying.
    if (error != EXDEV)
        return made (error == EEXIST ? Code::exists : Code::failed, destination, describe (error));

    // Another disk below the presets folder: copy, then remove the original
    // only when the whole copy is there.
    if (const auto ec = isFolder ? copyTree (from, to) : copyOneFile (from, to))
        return made (Code::failed, destination, describe (ec));

    std::error_code ec;
    // A removal error is reported after the copy is complete, so the copy and what is left of the
    // original may both remain.
    fs::remove_all (from, ec);
    if (ec)
        return made (Code::failed, item, describe (ec));

    followFavorites (item, destination);
    return made (Code::ok, destination);
}

PresetLibrary::Result PresetLibrary::import (const juce::File& file, const juce::File& targetFolder) const
{
    std::error_code ec;
    // The source may lie anywhere, and only the destination must be writable; is_regular_file
    // follows links, so a link to a file imports that file's content.
    if (file == juce::File() || ! fs::is_regular_file (toPath (file), ec))
        return made (Code::missing, file);

    if (! targetFolder.isDirectory())
        return made (Code::notAFolder, targetFolder);

    const auto destination = childOf (targetFolder, file.getFileName());
    if (existsOrIsLink (destination))
        return made (Code::exists, destination);

    if (auto writable = checkWritable (destination); ! writable.ok())
        return writable;

    if (const auto error = copyOneFile (toPath (file), toPath (destination)))
        return made (error == std::errc::file_exists ? Code::exists : Code::failed, destination, describe (error));

    return made (Code::ok, destination);
}

//==============================================================================
juce::Array<juce::File> PresetLibrary::findDefaultPresets() const
{
    juce::Array<juce::File> found;
    // Empty when the folder is missing.
    if (! folder.isDirectory())
        return found;

    const auto wanted = "Default" + Globals::PresetExtention;
    // Lists files only, not recursively, and matches the name in any letter case.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (entry.getFile().getFileName().equalsIgnoreCase (wanted))
            found.add (entry.getFile());

    // On a case-sensitive file system several spellings can exist side by
    // side; the exact one wins, then the first by name, so every instance
    // picks the same file whatever order the folder lists them in.
    std::sort (found.begin(), found.end(), [&wanted] (const juce::File& a, const juce::File& b) {
        const bool aExact = a.getFileName() == wanted;
        const bool bExact = b.getFileName() == wanted;
        if (aExact != bExact)
            return aExact;

        return a.getFileName().compare (b.getFileName()) < 0;
    });

    return found;
}

PresetLibrary::Result PresetLibrary::createDefaultPreset (const juce::MemoryBlock& bytes) const
{
    // A failed factory install still lets the default be written as long as the folder exists.
    if (auto created = createFolderIfMissing(); ! created.ok() && ! folder.isDirectory())
        return created;

    // No replace: an existing Default preset is never overwritten.
    return writeFile (childOf (folder, "Default" + Globals::PresetExtention), bytes, false);
}

//==============================================================================
PresetLibrary::Result PresetLibrary::createFolderIfMissing() const
{
    if (folder == juce::File())
        return made (Code::notAFolder, folder);

    // An existing folder, even an empty one, gets no factory presets.
    if (folder.isDirectory())
        return {};

    if (! folder.createDirectory())
        return made (Code::failed, folder, describe (errno));

    // A new user's library: the factory presets to start from. An existing
    // one (or one the user emptied) is left as it is.
    return installFactoryPresets (getFactoryBank());
}

juce::String PresetLibrary::getFactoryBank()
{
    // The factory bank is embedded binary data read as UTF-8 text.
    return juce::String::fromUTF8 (K19VarnBinaryData::FactoryPresets_xml, K19VarnBinaryData::FactoryPresets_xmlSize);
}

juce::MemoryBlock PresetLibrary::makeFactoryPreset (const juce::XmlElement& preset)
{
    juce::XmlElement state (Globals::PluginNameInPresetFile);
    // Each parameter id is paired with the attribute that holds its value in the factory bank; a
    // missing attribute becomes 0.0.
    const std::pair<const juce::String&, const char*> parameters[] = {
        { pDriveSldr, "drive" },
        { pFlavorSldr, "flavor" },
        { pTrimSldr, "trim" },
        { pBypassBtn, "bypass" },
        { pMatchBtn, "match" }
    };
    for (const auto& [id, attribute] : parameters)
    {
        // One pJUCETree child per parameter, holding id and value attributes.
        auto* parameter = state.createNewChildElement (Globals::pJUCETree);
        parameter->setAttribute ("id", id);
        parameter->setAttribute ("value", preset.getDoubleAttribute (attribute, 0.0));
    }

    auto* name = state.createNewChildElement (Globals::pEXTRATree);
    name->setAttribute ("id", Globals::pPresetName);
    // The preset's path attribute is stored as the preset name too.
    name->setAttribute ("value", preset.getStringAttribute ("path"));

    juce::MemoryBlock blob;
    // copyXmlToBinary gives the framework's binary state form of the XML.
    juce::AudioProcessor::copyXmlToBinary (state, blob);
    return blob;
}

PresetLibrary::Result PresetLibrary::installFactoryPresets (const juce::String& bank) const
{
    const auto xml = juce::parseXML (bank);
    // An empty or malformed bank, or one with another root tag, is reported unreadable and nothing
    // is written.
    if (xml == nullptr || ! xml->hasTagName ("FACTORY_PRESETS"))
        return made (Code::unreadable);

    Result outcome;
    for (auto* preset : xml->getChildWithTagNameIterator ("PRESET"))
    {
        const auto target = fileForName (preset->getStringAttribute ("path"));
        // Paths that fileForName rejects and presets already present are skipped, so installing
        // twice writes nothing new.
        if (target == juce::File() || existsOrIsLink (target))
            continue;

        // Creates any nested folders a path such as 'Rock/Loud' needs; if that fails, writing the
        // preset fails in turn.
        target.getParentDirectory().createDirectory();
        // The first failure is kept, and later presets are still tried.
        if (const auto written = writeNew (target, makeFactoryPreset (*preset)); ! written.ok() && outcome.ok())
            outcome = written;
    }

    return outcome;
}

PresetLibrary::Result PresetLibrary::setDefaultSize (int width, int height) const
{
    Result outcome;
    // Keeps the first error while the rest of the work goes on.
    const auto note = [&outcome] (const Result& r) {
        if (outcome.ok() && ! r.ok())
            outcome = r;
    };

    // Preset-extension files whose names start with '.', which isPresetFile never lists, are
    // deleted before the defaults are rewritten.
    for (const auto& file : presetFilesBelow (folder))
        if (file.getFileName().startsWithChar ('.') && ! file.deleteFile())
            note (made (Code::failed, file, "Permission denied"));

    // Listed again because the first pass removed files; every Default-named preset at any depth
    // is rewritten.
    for (const auto& file : presetFilesBelow (folder))
    {
        if (! isDefaultName (file))
            continue;

        // Each default preset keeps its own settings: only the size changes.
        juce::MemoryBlock content;
        if (auto readResult = read (file, content); ! readResult.ok())
        {
            note (readResult);
            continue;
        }

        auto xml = StateBlob::readXml (content.getData(), content.getSize());
        // Only XML whose root tag matches the plugin name is changed.
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (Globals::PluginNameInPresetFile))
        {
            note (made (Code::unreadable, file));
            continue;
        }

        // Width and height go into pEXTRATree children keyed by their id.
        setSizeAttribute (*xml, Globals::pWindowWidth, width);
        setSizeAttribute (*xml, Globals::pWindowHeight, height);
        // Written back through the temporary file, replacing the original.
        note (writeFile (file, encodeBlob (*xml), true));
    }

    return outcome;
}

//==============================================================================
PresetLibrary::Result PresetLibrary::readFavorites (juce::StringArray& paths) const
{
    juce::String reason;
    if (! FavoritesStore::read (favoritesFile, paths, reason))
        return made (Code::unreadable, favoritesFile, reason);

    return {};
}

PresetLibrary::Result PresetLibrary::setFavorite (const juce::File& preset, bool favorite, juce::StringArray& paths) const
{
    // Favorites are stored as full path strings and compared exactly.
    const auto path = preset.getFullPathName();

    // Only adding is checked; removing works for any path, so entries outside the folder can still
    // be cleared.
    if (favorite)
    {
        if (! contains (preset))
            return made (Code::outside, preset);

        // One path a line: a name with a line break cannot be stored.
        if (path.containsAnyOf ("\r\n"))
            return made (Code::badName, preset);
    }

    juce::String reason;
    const bool stored = FavoritesStore::update (
        favoritesFile, [&] (juce::StringArray& list) {
            // Adding a path already there, or removing one that is absent, leaves the list as it
            // was.
            if (favorite)
                list.addIfNotAlreadyThere (path);
            else
                list.removeString (path, true);
        },
        paths, reason);

    // An empty reason maps to unreadable, any other to failed.
    if (! stored)
        return made (reason.isEmpty() ? Code::unreadable : Code::failed, favoritesFile, reason);

    return made (Code::ok, preset);
}

void PresetLibrary::followFavorites (const juce::File& from, const juce::File& to) const
{
    const auto old = from.getFullPathName();
    const auto below = juce::File::addTrailingSeparator (old);

    juce::StringArray stored;
    // Returns without writing when no favorite is the item or lies below it; the trailing
    // separator keeps /P/AB from matching /P/A.
    if (! readFavorites (stored).ok()
        || std::none_of (stored.begin(), stored.end(), [&] (const juce::String& p) { return p == old || p.startsWith (below); }))
        return;

    juce::StringArray ignored;
    juce::String reason;
    FavoritesStore::update (
        favoritesFile, [&] (juce::StringArray& list) {
            juce::StringArray moved;
            // Each affected path keeps its tail under the new prefix, e.g. /P/A/x after moving
            // /P/A to /P/B becomes /P/B/x; with an empty destination it is dropped.
            // addIfNotAlreadyThere removes duplicates the move creates.
            for (const auto& path : list)
            {
                if (path != old && ! path.startsWith (below))
                    moved.addIfNotAlreadyThere (path);
                else if (to != juce::File())
                    moved.addIfNotAlreadyThere (to.getFullPathName() + path.substring (old.length()));
            }
            list = moved;
        },
        ignored, reason);
}

juce::Array<juce::File> PresetLibrary::favoritePresets (const juce::StringArray& paths) const
{
    juce::Array<juce::File> found;
    for (const auto& path : paths)
    {
        // Only plain absolute paths that name a place below the presets
        // folder as they stand: no "~", no "..".
        if (! path.startsWithChar ('/'))
            continue;

        const juce::File file (path);
        // Comparing with the File's own full name rejects any string the constructor rewrites, and
        // contains keeps to the presets folder.
        if (file.getFullPathName() != path || ! contains (file))
            continue;

        // Missing files and non-presets are left out of the result but stay stored.
        if (file.existsAsFile() && hasPresetExtension (file))
            found.add (file);
    }

    // Sorted like any preset list, in natural name order.
    sortPresets (found);
    return found;
}
