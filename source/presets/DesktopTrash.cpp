#include "presets/DesktopTrash.h"
#include "presets/PresetLibrary.h"
#include "presets/VXUtils.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <cstdio>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <system_error>
 #include <unistd.h>
#endif

namespace DesktopTrash
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
bool makePrivateFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    if (! folder.getParentDirectory().isDirectory() && ! folder.getParentDirectory().createDirectory())
        return false;

    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
}

/** Creates the info file exclusively, which reserves the name in the trash
    against another process trashing an item of the same name. */
bool reserveInfoFile (const juce::File& infoFile, const juce::String& content)
{
    const int fd = ::open (infoFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;

    const auto* bytes = content.toRawUTF8();
    const auto size = (ssize_t) content.getNumBytesAsUTF8();
    const bool written = ::write (fd, bytes, (size_t) size) == size;
    const bool closed = ::close (fd) == 0;

    if (! (written && closed))
    {
        infoFile.deleteFile();
        return false;
    }

    return true;
}

/** The name in the trash: the item's own, numbered when taken, and cut
    short where the info file's name (name + ".trashinfo") would pass the
    255 bytes a file name can have; the info file keeps the whole path. */
juce::String trashedName (const juce::File& item, int attempt)
{
    const bool folder = item.isDirectory();
    auto stem = folder ? item.getFileName() : item.getFileNameWithoutExtension();
    const auto extension = folder ? juce::String() : item.getFileExtension();
    const auto suffix = attempt == 0 ? juce::String() : " (" + juce::String (attempt + 1) + ")";

    const auto fixedBytes = (int) (suffix + extension + ".trashinfo").getNumBytesAsUTF8();
    while (stem.isNotEmpty() && (int) stem.getNumBytesAsUTF8() + fixedBytes > 255)
        stem = stem.dropLastCharacters (1);

    return stem + suffix + extension;
}
} // namespace

juce::File getHomeTrashFolder()
{
    // The home trash lives in the XDG data home, which on Linux is also the
    // shared-documents folder the presets live in.
    return VXUtils::getSharedDocumentsFolder().getChildFile ("Trash");
}

juce::String encodePath (const juce::String& path)
{
    static const char* const hex = "0123456789ABCDEF";
    juce::String result;

    for (const auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                           || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain)
        {
            result << (char) c;
        }
        else
        {
            result << '%' << hex[c >> 4] << hex[c & 15];
        }
    }

    return result;
}

bool moveToTrash (const juce::File& item, juce::String& reason)
{
    const auto fail = [&reason] (int error) {
        reason = std::generic_category().message (error);
        return false;
    };

    // A dangling link still counts: it is the link that goes to the trash.
    if (item == juce::File() || (! item.exists() && ! item.isSymbolicLink()))
        return fail (ENOENT);

    const auto trash = getHomeTrashFolder();
    const auto filesFolder = trash.getChildFile ("files");
    const auto infoFolder = trash.getChildFile ("info");

    errno = 0;
    if (! makePrivateFolder (trash) || ! makePrivateFolder (filesFolder) || ! makePrivateFolder (infoFolder))
        return fail (errno != 0 ? errno : ENOTDIR);

    const auto content = "[Trash Info]\nPath=" + encodePath (item.getFullPathName())
                         + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";

    for (int attempt = 0; attempt < 10000; ++attempt)
    {
        // Names from the disk are taken literally ("~Draft" is no home folder).
        const auto name = trashedName (item, attempt);
        const auto destination = PresetLibrary::childOf (filesFolder, name);
        const auto infoFile = PresetLibrary::childOf (infoFolder, name + ".trashinfo");

        if (destination.exists() || destination.isSymbolicLink())
            continue;

        if (! reserveInfoFile (infoFile, content))
        {
            if (errno == EEXIST)
                continue;

            return fail (errno);
        }

        if (std::rename (item.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) == 0)
            return true;

        // Another file system or no permission: leave no info behind.
        const auto error = errno;
        infoFile.deleteFile();
        return fail (error);
    }

    return fail (EEXIST);
}
#else
bool moveToTrash (const juce::File& item, juce::String& reason)
{
    if (item.exists() && item.moveToTrash() && ! item.exists())
        return true;

    reason = "The trash refused it";
    return false;
}
#endif
} // namespace DesktopTrash
