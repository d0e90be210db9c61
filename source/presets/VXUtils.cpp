/*
 * Finds the shared presets folder for the platform, writes the default preset from the live
 * parameter state, and loads preset files into a processor. loadDefaultPreset creates the default
 * only when the search finds none, then applies the first candidate whose bytes pass StateBlob's
 * checks. loadPresetFile parses the whole blob through StateBlob before calling
 * setStateInformation, so a rejected file never reaches the processor. createDefaultPreset does
 * nothing until setState and setPresetsFolder have supplied a state and a non-empty folder.
 */
#include "presets/VXUtils.h"
#include "presets/PresetLibrary.h"
#include "presets/StateBlob.h"
#include "processor/Globals.h"

//==============================================================================
juce::File VXUtils::getSharedDocumentsFolder()
{
#if JUCE_LINUX || JUCE_BSD
    // The XDG rules ignore a relative value.
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // A value not starting with '/' is relative, so it falls through to ~/.local/share under the
    // home directory.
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
void VXUtils::createDefaultPreset()
{
    if (parameterState == nullptr || presetsFolder == juce::File())
        return;

    // ValueTree copies share their data, so the three extra children are appended to the live
    // state itself, through the undo manager when one is set.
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

    // When createXml yields nothing, no file is written and no error is reported.
    if (auto xml = parameterState->copyState().createXml())
    {
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        PresetLibrary (presetsFolder).createDefaultPreset (blob);
    }
}

bool VXUtils::loadDefaultPreset (juce::AudioProcessor& processor)
{
    const PresetLibrary library (presetsFolder);
    auto candidates = library.findDefaultPresets();
    if (candidates.isEmpty())
    {
        createDefaultPreset();
        // The folder is searched again rather than assuming success, since the write may have
        // failed and left no candidate.
        candidates = library.findDefaultPresets();
    }

    for (const auto& file : candidates)
    {
        juce::MemoryBlock data;
        // isReadable checks the bytes without building a tree; a candidate that fails is skipped
        // and the next one is tried.
        if (PresetLibrary::read (file, data).ok() && StateBlob::isReadable (data.getData(), data.getSize()))
        {
            processor.setStateInformation (data.getData(), (int) data.getSize());
            return true;
        }
    }

    return false;
}

//==============================================================================
bool VXUtils::loadPresetFile (const juce::File& file, juce::AudioProcessor& processor, juce::String& error)
{
    error.clear();

    juce::MemoryBlock data;
    if (const auto read = PresetLibrary::read (file, data); ! read.ok())
    {
        // The library's reason is passed on unchanged as the caller's message.
        error = read.reason;
        return false;
    }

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
