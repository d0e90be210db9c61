#include "presets/VXUtils.h"
#include "presets/StateBlob.h"
#include "processor/Globals.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <optional>

namespace
{
std::filesystem::path toPath (const juce::File& file)
{
#if JUCE_WINDOWS
    return std::filesystem::path (file.getFullPathName().toWideCharPointer());
#else
    return std::filesystem::path (file.getFullPathName().toStdString());
#endif
}

/** The physical path an absolute path leads to, following every link the
    way the file system would, including a link that is the last component
    or whose target does not exist yet (creating a file through it would
    create the target). Nothing when links loop. */
std::optional<std::filesystem::path> resolveLinks (const std::filesystem::path& absolute)
{
    namespace fs = std::filesystem;

    fs::path current = absolute.root_path();
    const auto relativePart = absolute.relative_path();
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
            current = current.parent_path();
            continue;
        }

        const auto next = current / part;
        std::error_code ec;
        if (fs::is_symlink (fs::symlink_status (next, ec)))
        {
            auto target = fs::read_symlink (next, ec);
            if (ec || ++linksFollowed > 40)
                return std::nullopt;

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

/** True when `inner` lies strictly below `outer` (or is `outer`, when
    that counts), both resolved. */
bool isBelow (const std::filesystem::path& inner, const std::filesystem::path& outer, bool sameCounts = false)
{
    auto i = inner.begin();
    for (const auto& part : outer)
    {
        if (part.empty())
            continue; // a trailing separator

        if (i == inner.end() || *i != part)
            return false;

        ++i;
    }

    return sameCounts || i != inner.end();
}

constexpr juce::int64 kMaxPresetFileBytes = (juce::int64) StateBlob::kMaxXmlBytes + 9;
} // namespace

//==============================================================================
juce::File VXUtils::getSharedDocumentsFolder()
{
#if JUCE_LINUX || JUCE_BSD
    // The XDG rules ignore a relative value.
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    if (dataHome.startsWithChar ('/'))
        return juce::File (dataHome);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
#else
    return juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
#endif
}

juce::File VXUtils::getDefaultPresetsFolder()
{
    return getSharedDocumentsFolder()
        .getChildFile (Globals::MakerFolderName)
        .getChildFile (Globals::PluginFolderName)
        .getChildFile ("Presets");
}

juce::String VXUtils::getDefaultPresetFileName()
{
    return "Default" + Globals::PresetExtention;
}

//==============================================================================
juce::Array<juce::File> VXUtils::findDefaultPresets() const
{
    juce::Array<juce::File> found;
    if (! presetsFolder.isDirectory())
        return found;

    const auto wanted = getDefaultPresetFileName();
    for (const auto& file : presetsFolder.findChildFiles (juce::File::findFiles, false, "*"))
        if (file.getFileName().equalsIgnoreCase (wanted))
            found.add (file);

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

void VXUtils::createDefaultPreset()
{
    if (parameterState == nullptr || presetsFolder == juce::File())
        return;

    presetsFolder.createDirectory();

    auto root = parameterState->state;
    const juce::Identifier extraType (Globals::pEXTRATree);
    const auto addExtra = [&] (const juce::String& key, const juce::var& value) {
        juce::ValueTree child (extraType);
        child.setProperty ("id", key, undoManager);
        child.setProperty ("value", value, undoManager);
        root.appendChild (child, undoManager);
    };

    addExtra (Globals::pPresetName, "Default");
    addExtra (Globals::pWindowWidth, 780.0);
    addExtra (Globals::pWindowHeight, 577.0);

    if (auto xml = parameterState->copyState().createXml())
    {
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        writeFileAtomically (presetsFolder.getChildFile (getDefaultPresetFileName()), blob);
    }
}

bool VXUtils::loadDefaultPreset (juce::AudioProcessor& processor)
{
    auto candidates = findDefaultPresets();
    if (candidates.isEmpty())
    {
        createDefaultPreset();
        candidates = findDefaultPresets();
    }

    for (const auto& file : candidates)
    {
        juce::MemoryBlock data;
        juce::String ignored;
        if (readPresetBytes (file, data, ignored) && StateBlob::isReadable (data.getData(), data.getSize()))
        {
            processor.setStateInformation (data.getData(), (int) data.getSize());
            return true;
        }
    }

    return false;
}

//==============================================================================
bool VXUtils::readPresetBytes (const juce::File& file, juce::MemoryBlock& data, juce::String& error)
{
    data.reset();
    const auto path = file.getFullPathName();

    if (file == juce::File())
    {
        error = "No preset file given";
        return false;
    }

    if (file.isDirectory())
    {
        error = "Not a preset file but a folder: " + path;
        return false;
    }

    if (! file.existsAsFile())
    {
        error = "Preset file not found: " + path;
        return false;
    }

    // Pipes and devices would block or never end.
    std::error_code ec;
    if (! std::filesystem::is_regular_file (toPath (file), ec))
    {
        error = "Not a regular file: " + path;
        return false;
    }

    const auto size = file.getSize();
    if (size == 0)
    {
        error = "Preset file is empty: " + path;
        return false;
    }

    if (size > kMaxPresetFileBytes)
    {
        error = "Preset file is too large: " + path;
        return false;
    }

    if (! file.loadFileAsData (data))
    {
        data.reset();
        error = "Cannot read preset file: " + path;
        return false;
    }

    if (data.isEmpty())
    {
        error = "Preset file is empty: " + path;
        return false;
    }

    return true;
}

bool VXUtils::loadPresetFile (const juce::File& file, juce::AudioProcessor& processor, juce::String& error)
{
    error.clear();

    juce::MemoryBlock data;
    if (! readPresetBytes (file, data, error))
        return false;

    // The processor ignores what it cannot read without saying so; check
    // first, so such a file is reported rather than "loaded".
    if (! StateBlob::readTree (data.getData(), data.getSize()).isValid())
    {
        error = "Not a valid " + Globals::ProjectName + " preset: " + file.getFullPathName();
        return false;
    }

    processor.setStateInformation (data.getData(), (int) data.getSize());
    return true;
}

bool VXUtils::writeFileAtomically (const juce::File& target, const juce::MemoryBlock& data)
{
    if (target == juce::File() || data.isEmpty())
        return false;

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        // Unbuffered: a buffered stream's flush does not report a short
        // write (a full disk), which would put a truncated file in place.
        juce::FileOutputStream out (temp.getFile(), 0);
        if (! out.openedOk() || ! out.write (data.getData(), data.getSize()))
            return false;

        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    if (temp.getFile().getSize() != (juce::int64) data.getSize())
        return false;

    // rename() replaces the target in one step; the temporary file's
    // destructor removes it if the rename failed.
    std::error_code ec;
    std::filesystem::rename (toPath (temp.getFile()), toPath (target), ec);
    return ! ec;
}

bool VXUtils::isPresetFile (const juce::File& file)
{
    return file.existsAsFile()
           && file.hasFileExtension (Globals::PresetExtention)
           && ! file.getFileName().startsWithChar ('.');
}

//==============================================================================
juce::String VXUtils::makeLegalName (const juce::String& name)
{
    return juce::File::createLegalFileName (name.trim()).trimCharactersAtEnd (". ");
}

juce::String VXUtils::presetNameFromFile (const juce::File& presetsFolder, const juce::File& file)
{
    auto name = file.getRelativePathFrom (presetsFolder);

#if JUCE_WINDOWS
    name = name.replaceCharacter ('\\', '/');
#endif

    if (name.endsWithIgnoreCase (Globals::PresetExtention))
        name = name.dropLastCharacters (Globals::PresetExtention.length());

    return name;
}

juce::File VXUtils::presetFileFromName (const juce::File& presetsFolder, const juce::String& presetName)
{
    if (presetsFolder == juce::File() || presetName.isEmpty())
        return {};

    // Names use "/" only; "~" and a leading separator make an absolute path.
    if (presetName.containsChar ('\\') || presetName.startsWithChar ('~')
        || juce::File::isAbsolutePath (presetName))
        return {};

#if JUCE_WINDOWS
    if (presetName.containsChar (':'))
        return {};
#endif

    for (const auto& part : juce::StringArray::fromTokens (presetName, "/", ""))
        if (part.isEmpty() || part == "." || part == "..")
            return {};

    const auto file = presetsFolder.getChildFile (presetName + Globals::PresetExtention);
    if (! file.isAChildOf (presetsFolder) || ! isInsideFolder (presetsFolder, file))
        return {};

    return file;
}

bool VXUtils::isInsideFolder (const juce::File& folder, const juce::File& file)
{
    if (folder == juce::File() || file == juce::File())
        return false;

    // A link inside the folder may still point outside it.
    const auto root = resolveLinks (toPath (folder));
    const auto resolved = resolveLinks (toPath (file));
    return root && resolved && isBelow (*resolved, *root);
}

bool VXUtils::isFolderOrInside (const juce::File& folder, const juce::File& file)
{
    if (folder == juce::File() || file == juce::File())
        return false;

    const auto root = resolveLinks (toPath (folder));
    const auto resolved = resolveLinks (toPath (file));
    return root && resolved && isBelow (*resolved, *root, true);
}

juce::File VXUtils::childForUserName (const juce::File& root, const juce::File& parent,
                                      const juce::String& name, const juce::String& extension)
{
    if (parent == juce::File() || name.isEmpty() || name == "." || name == ".."
        || name.containsAnyOf ("/\\"))
        return {};

    const auto child = parent.getChildFile (name + extension);
    if (child.getParentDirectory() != parent || ! isInsideFolder (root, child))
        return {};

    return child;
}
