#include "presets/FavoritesStore.h"
#include "processor/Globals.h"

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
        locked = processLock->enter (5000);
#else
        fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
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

    bool isLocked() const noexcept { return locked; }

private:
#if JUCE_WINDOWS
    std::unique_ptr<juce::InterProcessLock> processLock;
#else
    int fd = -1;
#endif
    bool locked = false;
};

juce::String applicationName()
{
    return Globals::PluginFolderName + "_Presets";
}

juce::String folderName()
{
    return Globals::MakerFolderName + "/" + Globals::PluginFolderName;
}
} // namespace

juce::PropertiesFile::Options makeOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName();
    options.filenameSuffix = "settings";
    options.folderName = folderName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    return options;
}

juce::File getSettingsFile()
{
#if JUCE_LINUX || JUCE_BSD
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto base = configHome.startsWithChar ('/')
                          ? juce::File (configHome)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return base.getChildFile (folderName()).getChildFile (applicationName() + ".settings");
#else
    return makeOptions().getDefaultFile();
#endif
}

std::unique_ptr<juce::PropertiesFile> createSettingsFile()
{
    return std::make_unique<juce::PropertiesFile> (getSettingsFile(), makeOptions());
}

juce::StringArray parse (const juce::String& text)
{
    juce::StringArray result;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line.trim().isEmpty())
            continue;

        if (! result.contains (line, true))
            result.add (line);
    }

    return result;
}

juce::StringArray read (juce::PropertiesFile& settings)
{
    settings.reload();
    return parse (settings.getValue (key));
}

juce::StringArray update (juce::PropertiesFile& settings, const std::function<void (juce::StringArray&)>& change)
{
    const ScopedFileLock lock (settings.getFile());

    // Start from the file, not from this instance's memory: another
    // instance may have changed it since.
    settings.removeValue (key);
    settings.reload();
    auto list = parse (settings.getValue (key));

    if (change)
        change (list);

    settings.setValue (key, list.joinIntoString ("\n"));
    settings.save();
    return list;
}
} // namespace FavoritesStore
