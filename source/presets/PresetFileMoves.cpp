/*
 * Moves or copies one preset file or folder into a target folder under its own name, never
 * overwriting anything. transferFolder and transferFile check the source's kind and hand over to
 * transfer. transfer refuses an existing destination, one that VXUtils::isInsideFolder does not
 * place in the presets folder, and a folder moving into itself, and only then converts both paths.
 * Copies go straight to copyTree or copyOneFile. Moves go to moveOne, which renames and falls back
 * to copy-then-remove only when the rename failed for crossing devices. showMessage hands text to
 * a replaceable sink, or else to a warning alert.
 */
#include "presets/PresetFileMoves.h"
#include "presets/VXUtils.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Converts through the full path name; on Windows the wide-character form is used, so the path is
// built from UTF-16 text rather than the narrow encoding.
fs::path toPath (const juce::File& file)
{
#if JUCE_WINDOWS
    return fs::path (file.getFullPathName().toWideCharPointer());
#else
    return fs::path (file.getFullPathName().toStdString());
#endif
}

// Renames without replacing: a destination that appears between the check
// and the rename makes the rename fail instead of being lost.
bool renameNoReplace (const fs::path& from, const fs::path& to, bool& crossDevice)
{
    // Reset first so a caller never reads a value left over from an earlier call; only a rename
    // failing with a cross-device error sets it.
    crossDevice = false;

#if JUCE_LINUX && defined(RENAME_NOREPLACE)
    if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;

    // EXDEV is the only error that lets moveOne fall back to copying; any other failure, such as
    // EEXIST from RENAME_NOREPLACE, stays a plain failure.
    crossDevice = (errno == EXDEV);
    return false;
#else
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link at the destination also counts as
    // taken.
    if (fs::exists (fs::symlink_status (to, ec)))
        return false;

    fs::rename (from, to, ec);
    crossDevice = (ec == std::errc::cross_device_link);
    return ! ec;
#endif
}

// The whole tree below `from` is listed before anything is created, so a
// copy placed inside its own source is never copied again.
bool copyTree (const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    std::vector<fs::directory_entry> entries;

    for (fs::recursive_directory_iterator it (from, fs::directory_options::none, ec), end; ! ec && it != end; it.increment (ec))
        entries.push_back (*it);

    // Fails when listing hit an error or when the top folder could not be created;
    // create_directory returns false for a folder that already exists, so that fails too.
    if (ec || ! fs::create_directory (to, ec) || ec)
        return false;

    bool ok = true;

    for (const auto& entry : entries)
    {
        // Each entry's path relative to the source root is rebuilt under the new root, e.g. source
        // /P/A, entry /P/A/x/y and to /P/B give /P/B/x/y.
        const auto target = to / fs::relative (entry.path(), from, ec);
        if (ec)
            return false;

        std::error_code opError;
        const auto status = entry.symlink_status (opError);

        if (fs::is_symlink (status))
            fs::copy_symlink (entry.path(), target, opError);
        else if (fs::is_directory (status))
            fs::create_directory (target, opError);
        else if (fs::is_regular_file (status))
            fs::copy_file (entry.path(), target, fs::copy_options::none, opError);
        else
            continue; // devices and pipes are not preset content

        // An error on one entry does not stop the loop: the remaining entries are still copied and
        // only the overall result becomes false.
        ok = ok && ! opError;
    }

    return ok;
}

bool copyOneFile (const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    // copy_options::none makes an existing destination an error, so nothing is overwritten.
    return fs::copy_file (from, to, fs::copy_options::none, ec) && ! ec;
}

bool moveOne (const fs::path& from, const fs::path& to, bool isFolder)
{
    bool crossDevice = false;
    if (renameNoReplace (from, to, crossDevice))
        return true;

    // Any failure that is not cross-device, such as a taken destination, ends here without
    // copying.
    if (! crossDevice)
        return false;

    // Another disk (a linked folder): copy, then remove the original only
    // when the whole copy is there.
    if (! (isFolder ? copyTree (from, to) : copyOneFile (from, to)))
        return false;

    std::error_code ec;
    // remove_all deletes a folder with all its content, or a single file; the move counts as done
    // only when that removal reported no error.
    fs::remove_all (from, ec);
    return ! ec;
}

PresetFileMoves::Result transfer (const juce::File& source, const juce::File& targetFolder,
                                  const juce::File& presetsFolder, bool copy, bool isFolder)
{
    using PresetFileMoves::Result;

    // The destination keeps the source's file name, e.g. /P/A/x moved into /P/B becomes /P/B/x.
    const auto destination = targetFolder.getChildFile (source.getFileName());

    if (destination.exists() || destination.isSymbolicLink())
        return Result::destinationExists;

    if (! VXUtils::isInsideFolder (presetsFolder, destination))
        return Result::outsidePresetsFolder;

    // A folder cannot move into itself.
    if (! copy && isFolder && VXUtils::isFolderOrInside (source, destination))
        return Result::failed;

    // Only a copy creates a missing target folder; a move into an absent folder fails at the
    // rename with a non-cross-device error and returns failed.
    if (copy && ! targetFolder.isDirectory() && ! targetFolder.createDirectory())
        return Result::failed;

    const auto from = toPath (source);
    const auto to = toPath (destination);

    if (copy)
        return (isFolder ? copyTree (from, to) : copyOneFile (from, to)) ? Result::done : Result::failed;

    return moveOne (from, to, isFolder) ? Result::done : Result::failed;
}
} // namespace

PresetFileMoves::Result PresetFileMoves::transferFolder (const juce::File& folder, const juce::File& targetFolder,
                                                         const juce::File& presetsFolder, bool copy)
{
    if (! folder.isDirectory())
        return Result::failed;

    return transfer (folder, targetFolder, presetsFolder, copy, true);
}

PresetFileMoves::Result PresetFileMoves::transferFile (const juce::File& file, const juce::File& targetFolder,
                                                       const juce::File& presetsFolder, bool copy)
{
    if (! file.existsAsFile())
        return Result::failed;

    return transfer (file, targetFolder, presetsFolder, copy, false);
}

PresetFileMoves::MessageSink& PresetFileMoves::messageSink()
{
    // Function-local static: one sink shared by every caller, created on first use and empty until
    // assigned.
    static MessageSink sink;
    return sink;
}

void PresetFileMoves::showMessage (const juce::String& title, const juce::String& text)
{
    // A sink that has been set (a non-empty std::function) takes the message instead of the alert
    // window.
    if (auto& sink = messageSink())
    {
        sink (title, text);
        return;
    }

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text);
}
