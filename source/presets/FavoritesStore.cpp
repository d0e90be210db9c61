/*
 * Keeps the favourites list in a properties-format XML file shared by every instance. Each update
 * takes a file lock, loads the document from disk, parses the one value into paths, lets the
 * caller edit them, writes the joined list back and reports what was stored. Reads use the same
 * load and parse without the lock. A missing file reads as an empty document, while one that
 * cannot be read or parsed stops the update before anything is written.
 */
#include "presets/FavoritesStore.h"
#include "presets/PresetLibrary.h"
#include "processor/Globals.h"

#include <juce_data_structures/juce_data_structures.h>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/file.h>
 #include <unistd.h>
#endif

namespace FavoritesStore
{
namespace
{
/** An exclusive lock on a file beside the settings file, held for one
    read-change-write. flock() also excludes other handles of the same
    process, so two panels in one host wait for each other too. */
class ScopedFileLock
{
public:
    explicit ScopedFileLock (const juce::File& settingsFile)
    {
        const auto lockFile = settingsFile.getSiblingFile (settingsFile.getFileName() + ".lock");
        lockFile.getParentDirectory().createDirectory();
#if JUCE_WINDOWS
        processLock = std::make_unique<juce::InterProcessLock> ("K19VarnFavorites");
        // On Windows a named inter-process lock is used instead of the lock file, waited for up to
        // 5000 ms.
        locked = processLock->enter (5000);
#else
        fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // flock blocks until every other holder of the lock has let it go.
        locked = fd >= 0 && ::flock (fd, LOCK_EX) == 0;
#endif
    }

    ~ScopedFileLock()
    {
#if JUCE_WINDOWS
        if (locked)
            processLock->exit();
#else
        if (fd >= 0)
        {
            ::flock (fd, LOCK_UN);
            ::close (fd);
        }
#endif
    }

private:
#if JUCE_WINDOWS
    std::unique_ptr<juce::InterProcessLock> processLock;
#else
    int fd = -1;
#endif
    bool locked = false;
};

const char* const fileTag = "PROPERTIES";
const char* const valueTag = "VALUE";

juce::String applicationName()
{
    return Globals::PluginFolderName + "_Presets";
}

juce::String folderName()
{
    return Globals::MakerFolderName + "/" + Globals::PluginFolderName;
}

/** The settings document as stored (a new one when there is no file), or
    nullptr when the file cannot be read or understood. */
std::unique_ptr<juce::XmlElement> load (const juce::File& settings, juce::String& reason)
{
    // No file yet counts as an empty document, so the first update creates the file.
    if (! settings.exists())
        return std::make_unique<juce::XmlElement> (fileTag);

    juce::MemoryBlock bytes;
    if (settings.isDirectory() || ! settings.loadFileAsData (bytes))
    {
        reason = "cannot be read";
        return nullptr;
    }

    auto xml = juce::parseXML (bytes.toString());
    if (xml == nullptr || ! xml->hasTagName (fileTag))
    {
        reason = "is not a settings file";
        return nullptr;
    }

    return xml;
}

juce::XmlElement* findValue (juce::XmlElement& document)
{
    // The first VALUE whose name matches the key exactly is used; others with the same name are
    // left as they are.
    for (auto* value : document.getChildWithTagNameIterator (valueTag))
        if (value->getStringAttribute ("name") == key)
            return value;

    return nullptr;
}

juce::String textOf (juce::XmlElement& document)
{
    auto* value = findValue (document);
    // No stored value reads as empty text, hence an empty list.
    if (value == nullptr)
        return {};

    // The framework stores text that reads as XML as a child element.
    if (auto* child = value->getFirstChildElement())
        return child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    return value->getStringAttribute ("val");
}
} // namespace

juce::File getSettingsFile()
{
#if JUCE_LINUX || JUCE_BSD
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // XDG_CONFIG_HOME counts only when it is an absolute path; when it is unset, empty or
    // relative, ~/.config is used.
    const auto base = configHome.startsWithChar ('/')
                          ? juce::File (configHome)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return base.getChildFile (folderName()).getChildFile (applicationName() + ".settings");
#else
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName();
    options.filenameSuffix = "settings";
    options.folderName = folderName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    return options.getDefaultFile();
#endif
}

juce::StringArray parse (const juce::String& text)
{
    juce::StringArray result;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line.trim().isEmpty())
            continue;

        // Duplicates are found without case, and the first spelling stays; lines are kept
        // untrimmed. For "A\n\n a\na" the result is "A" and " a": the blank line is dropped, " a"
        // differs by its space, and "a" repeats "A".
        if (! result.contains (line, true))
            result.add (line);
    }

    return result;
}

bool read (const juce::File& settings, juce::StringArray& paths, juce::String& reason)
{
    paths.clear();
    auto document = load (settings, reason);
    if (document == nullptr)
        return false;

    paths = parse (textOf (*document));
    return true;
}

juce::StringArray read (const juce::File& settings)
{
    juce::StringArray paths;
    juce::String ignored;
    read (settings, paths, ignored);
    return paths;
}

bool update (const juce::File& settings, const std::function<void (juce::StringArray&)>& change,
             juce::StringArray& paths, juce::String& reason)
{
    const ScopedFileLock lock (settings);
    reason.clear();

    // Start from the file, not from this instance's memory: another
    // instance may have changed it since.
    juce::String unreadable;
    // The load's reason is dropped and reason stays empty, which tells the caller the file was
    // unreadable rather than unwritable; paths then get whatever a fresh read yields, none while
    // the file stays unreadable.
    auto document = load (settings, unreadable);
    if (document == nullptr)
    {
        read (settings, paths, unreadable);
        return false;
    }

    auto list = parse (textOf (*document));
    // With no change the list is still rewritten in its parsed form, with blanks and case
    // duplicates removed.
    if (change)
        change (list);

    auto* value = findValue (*document);
    if (value == nullptr)
    {
        value = document->createNewChildElement (valueTag);
        value->setAttribute ("name", key);
    }
    // Removing the child-element form leaves the val attribute as the only copy of the text, which
    // textOf would otherwise pass over.
    value->deleteAllChildElements();
    value->setAttribute ("val", list.joinIntoString ("\n"));

    settings.getParentDirectory().createDirectory();
    const auto text = document->toString();
    const auto written = PresetLibrary::writeFile (settings, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), true);
    if (! written.ok())
    {
        reason = written.reason.isNotEmpty() ? written.reason : juce::String ("cannot be written");
        // After a failed write, paths reflect the file as it is on disk, not the edited list.
        paths = read (settings);
        return false;
    }

    paths = list;
    return true;
}
} // namespace FavoritesStore
