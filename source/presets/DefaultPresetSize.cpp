/*
 * Sets the window size stored in the default preset. A walk of the presets folder finds the
 * regular preset files, and the last default found is read and parsed. Its extra-value elements
 * for width and height are set or added, and the XML is wrapped in a fresh blob that replaces
 * every default file. Hidden presets found by the same walk can be deleted.
 */
#include "DefaultPresetSize.h"

#include "StateBlob.h"
#include "VXUtils.h"
#include "processor/Globals.h"

#include <filesystem>

namespace DefaultPresetSize
{
namespace
{
namespace fs = std::filesystem;

/** Regular files with the preset extension below the folder. Directory links
    are not descended into and file links are skipped, so nothing outside the
    folder is reached. */
juce::Array<juce::File> presetFilesBelow (const juce::File& folder)
{
    // The walk ends at the first error the iterator reports, so a failing folder can leave the
    // list short; an entry whose status cannot be read is only skipped.
    juce::Array<juce::File> found;
    std::error_code error;
    fs::recursive_directory_iterator it (folder.getFullPathName().toStdString(), fs::directory_options::skip_permission_denied, error);

    for (const fs::recursive_directory_iterator end; ! error && it != end; it.increment (error))
    {
        const auto status = it->symlink_status (error);
        if (error || ! fs::is_regular_file (status))
            continue;

        const juce::File file (juce::String (it->path().string()));
        if (file.getFileExtension().equalsIgnoreCase (Globals::PresetExtention))
            found.add (file);
    }
    return found;
}

void setSizeAttribute (juce::XmlElement& xml, const juce::String& key, int value)
{
    // Every matching child is set, so duplicates all get the same value; the tag compares without
    // case, the id exactly. Only when none matches is one appended.
    bool found = false;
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
} // namespace

int deleteHiddenPresets (const juce::File& presetsFolder)
{
    int deleted = 0;
    for (const auto& file : presetFilesBelow (presetsFolder))
        if (file.getFileName().startsWithChar ('.') && file.deleteFile())
            ++deleted;
    return deleted;
}

juce::Array<juce::File> findDefaultPresets (const juce::File& presetsFolder)
{
    juce::Array<juce::File> defaults;
    for (const auto& file : presetFilesBelow (presetsFolder))
        if (file.getFileName().equalsIgnoreCase (VXUtils::getDefaultPresetFileName()))
            defaults.add (file);
    return defaults;
}

bool writeWindowSize (const juce::File& presetsFolder, int width, int height)
{
    const auto defaults = findDefaultPresets (presetsFolder);
    if (defaults.isEmpty())
        return false;

    juce::MemoryBlock content;
    juce::String error;
    if (! VXUtils::readPresetBytes (defaults.getLast(), content, error))
        return false;

    auto xml = StateBlob::readXml (content.getData(), content.getSize());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (Globals::PluginNameInPresetFile))
        return false;

    setSizeAttribute (*xml, Globals::pWindowWidth, width);
    setSizeAttribute (*xml, Globals::pWindowHeight, height);

    // The blob as the processor writes it (magic, length, XML, zero byte),
    // with the XML laid out on lines like a hand-edited preset.
    juce::MemoryBlock blob;
    {
        juce::MemoryOutputStream out (blob, false);
        out.writeInt (0x21324356);
        out.writeInt (0);
        xml->writeTo (out);
        out.writeByte (0);
    }
    // The second 32-bit word gets the size of the XML part: the blob less the 8 header bytes and
    // the trailing zero, in little-endian order. A 300-byte XML text gives a 309-byte blob and
    // stores 300.
    static_cast<juce::uint32*> (blob.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) blob.getSize() - 9);

    auto allWritten = true;
    for (const auto& file : defaults)
        allWritten = VXUtils::writeFileAtomically (file, blob) && allWritten;
    return allWritten;
}
} // namespace DefaultPresetSize
