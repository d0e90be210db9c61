// The default preset and loading preset files.
#include "StateTestHelpers.h"
#include "presets/StateBlob.h"

#include <cstdlib>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/stat.h>
#endif

using namespace StateTest;

namespace
{
// Returns a file's whole contents so tests can compare a preset file byte for byte before and
// after a load.
juce::MemoryBlock bytesOfFile (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

/** A processor whose default preset comes from a folder of the test's own. */
class DefaultPreset : public ::testing::Test
{
protected:
    // The utility is pointed at this test's own folder and at the processor's parameter state and
    // undo manager before any load happens.
    DefaultPreset()
    {
        utils.setPresetsFolder (presetsFolder);
        utils.setState (&processor.parameterState, &processor.undoManager);
        // Start from the parameters' defaults and no extras, as a new instance does.
        loadState (processor, blobOf ("<K19Varn/>"));
    }

    // This is the exact spelling that loadDefaultPreset creates; other tests write other spellings
    // directly to check how lookup matches names.
    juce::File defaultFile() const { return presetsFolder.getChildFile ("Default.K19Preset"); }

    // Lists files and folders directly under the presets folder, without recursing, and sorts them
    // case-sensitively so tests can compare the exact set.
    juce::StringArray namesInFolder() const
    {
        juce::StringArray names;
        for (const auto& f : presetsFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    ScratchFolder scratch;
    // Declared after scratch because its initializer uses it. The path lies below the scratch
    // folder and is not created here, so tests see it missing until they or the loader create it.
    juce::File presetsFolder = scratch.get().getChildFile ("Corvane/K19 Varn/Presets");
    PluginProcessor processor;
    VXUtils utils;
};
} // namespace

//==============================================================================
TEST_F (DefaultPreset, CreatedWhenMissingWithDefaultsAndItsExtras)
{
    // With no folder at all, the loader must create it and write a Default file holding the
    // parameter defaults (drive 0, flavor 1), and it must also set the name and window size extras
    // in the live state.
    ASSERT_FALSE (presetsFolder.exists());

    EXPECT_TRUE (utils.loadDefaultPreset (processor));

    ASSERT_TRUE (defaultFile().existsAsFile());
    // With the factory presets' folders the new folder gets; no temporary file left behind.
    EXPECT_TRUE (namesInFolder().contains ("Default.K19Preset"));
    // A name starting with a dot would be a temporary file left over from writing the preset.
    for (const auto& name : namesInFolder())
        EXPECT_FALSE (name.startsWithChar ('.')) << name;

    auto xml = xmlOf (bytesOfFile (defaultFile()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "K19Varn");
    EXPECT_EQ (paramElement (*xml, pDriveSldr)->getDoubleAttribute ("value", -1), 0.0);
    EXPECT_EQ (paramElement (*xml, pFlavorSldr)->getDoubleAttribute ("value", -1), 1.0);

    EXPECT_EQ (processor.getEXTRAState (Globals::pPresetName, Globals::pEXTRATree).toString(), "Default");
    EXPECT_EQ ((double) processor.getEXTRAState (Globals::pWindowWidth, Globals::pEXTRATree), 780.0);
    EXPECT_EQ ((double) processor.getEXTRAState (Globals::pWindowHeight, Globals::pEXTRATree), 577.0);
    // The width is stored as a double, so its text form is "780.0" rather than "780".
    EXPECT_EQ (processor.getEXTRAState (Globals::pWindowWidth, Globals::pEXTRATree).toString(), "780.0");
}

// The existing file is loaded, not rewritten, so its bytes stay identical. Because that file
// carries no window width extra and the constructor's reset removed all extras, width stays
// absent: no default extras are added when a file is found.
TEST_F (DefaultPreset, ExistingOneIsLoadedAndNotRecreated)
{
    presetsFolder.createDirectory();
    const auto stored = blobOf (stateXml (11.0f, 0.0f, 3.0f, 0.0f, 0.0f,
                                          "<EXTRA id=\"vx_k19_presetname\" value=\"Default\"/>"));
    ASSERT_TRUE (defaultFile().replaceWithData (stored.getData(), stored.getSize()));

    EXPECT_TRUE (utils.loadDefaultPreset (processor));

    EXPECT_FLOAT_EQ (parameterValue (processor, pDriveSldr), 11.0f);
    EXPECT_FLOAT_EQ (processor.driveValue.get(), 11.0f);
    EXPECT_EQ (bytesOfFile (defaultFile()), stored);
    EXPECT_FALSE (processor.valueTreeHasExtra (Globals::pWindowWidth, Globals::pEXTRATree));
}

// The name is matched without regard to case. The folder still holds only the lower-case file,
// which proves no second Default file was created next to it.
TEST_F (DefaultPreset, AnyCaseOfTheNameCounts)
{
    presetsFolder.createDirectory();
    const auto lower = blobOf (stateXml (7.0f, 1.0f, 0.0f, 0.0f, 0.0f));
    presetsFolder.getChildFile ("default.K19Preset").replaceWithData (lower.getData(), lower.getSize());

    EXPECT_TRUE (utils.loadDefaultPreset (processor));

    EXPECT_FLOAT_EQ (parameterValue (processor, pDriveSldr), 7.0f);
    EXPECT_EQ (namesInFolder(), juce::StringArray ("default.K19Preset"));
}

// Three spellings exist, and only the exactly spelled one holds drive 3 while the others hold 7.
// Reading 3 shows the exact name is preferred, whatever order the files were written in.
TEST_F (DefaultPreset, ExactSpellingWinsWhenSeveralExist)
{
    presetsFolder.createDirectory();
    const auto exact = blobOf (stateXml (3.0f, 1.0f, 0.0f, 0.0f, 0.0f));
    const auto other = blobOf (stateXml (7.0f, 1.0f, 0.0f, 0.0f, 0.0f));
    presetsFolder.getChildFile ("DEFAULT.K19PRESET").replaceWithData (other.getData(), other.getSize());
    presetsFolder.getChildFile ("Default.K19Preset").replaceWithData (exact.getData(), exact.getSize());
    presetsFolder.getChildFile ("default.K19Preset").replaceWithData (other.getData(), other.getSize());

    EXPECT_TRUE (utils.loadDefaultPreset (processor));
    EXPECT_FLOAT_EQ (parameterValue (processor, pDriveSldr), 3.0f);
}

// A file that is not a preset makes the load return false. Drive stays at 2 and the file keeps its
// bytes, so an unreadable default is never overwritten.
TEST_F (DefaultPreset, UnusableFilesLoadNothingAndAreNotReplaced)
{
    presetsFolder.createDirectory();
    setParameter (processor, pDriveSldr, 2.0f);
    const auto garbage = bytesOf ({ 'n', 'o', 't', ' ', 'a', ' ', 'p', 'r', 'e', 's', 'e', 't' });
    defaultFile().replaceWithData (garbage.getData(), garbage.getSize());

    EXPECT_FALSE (utils.loadDefaultPreset (processor));
    EXPECT_FLOAT_EQ (parameterValue (processor, pDriveSldr), 2.0f);
    EXPECT_EQ (bytesOfFile (defaultFile()), garbage);
}

// A plain file stands where a parent folder is needed, so creating the presets folder fails. The
// load returns false without throwing and leaves the parameters alone.
TEST_F (DefaultPreset, FolderThatCannotBeCreatedIsSilent)
{
    // A file where a parent folder should be.
    const auto blocker = scratch.get().getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    utils.setPresetsFolder (blocker.getChildFile ("Presets"));
    setParameter (processor, pDriveSldr, 2.0f);

    EXPECT_FALSE (utils.loadDefaultPreset (processor));

    EXPECT_FLOAT_EQ (parameterValue (processor, pDriveSldr), 2.0f);
    // The extras are part of the live state all the same.
    EXPECT_EQ (processor.getEXTRAState (Globals::pPresetName, Globals::pEXTRATree).toString(), "Default");
    // The blocking file is not removed or replaced while the load tries to make the folder.
    EXPECT_TRUE (blocker.existsAsFile());
}

#if JUCE_LINUX || JUCE_MAC
// Opening a FIFO for reading waits for a writer. The test only finishes if both loaders refuse or
// bypass the pipe, and the direct loader must also report an error text.
TEST_F (DefaultPreset, PipeNamedLikeTheDefaultDoesNotBlock)
{
    presetsFolder.createDirectory();
    ASSERT_EQ (::mkfifo (defaultFile().getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_FALSE (utils.loadDefaultPreset (processor));

    juce::String error;
    EXPECT_FALSE (VXUtils::loadPresetFile (defaultFile(), processor, error));
    EXPECT_TRUE (error.isNotEmpty());
}
#endif

// The saved value of the variable is put back after the Linux-only checks so later tests see the
// original environment.
TEST (PresetLocations, FollowTheDataHomeAndFallBackToTheHomeFolder)
{
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    EXPECT_EQ (VXUtils::getDefaultPresetsFolder(), juce::File (saved).getChildFile ("Corvane/K19 Varn/Presets"));

#if JUCE_LINUX
    // On Linux an empty or relative data-home value is ignored, and the folder falls back to
    // .local/share under the home folder.
    for (const char* ignored : { "", "relative/path" })
    {
        setenv ("XDG_DATA_HOME", ignored, 1);
        EXPECT_EQ (VXUtils::getDefaultPresetsFolder(), home.getChildFile (".local/share/Corvane/K19 Varn/Presets")) << ignored;
    }
    setenv ("XDG_DATA_HOME", saved.toRawUTF8(), 1);
#endif

    // A new instance finds or creates its default preset there.
    PluginProcessor processor;
    EXPECT_TRUE (VXUtils::getDefaultPresetsFolder().getChildFile ("Default.K19Preset").existsAsFile());
}

//==============================================================================
TEST (PresetFileLoading, ReportsEveryFailureAndChangesNothing)
{
    // A known state (drive 6) is loaded first, and its saved bytes become the reference that every
    // failed load must leave untouched.
    ScratchFolder scratch;
    const auto folder = scratch.get();
    PluginProcessor processor;
    loadState (processor, blobOf (stateXml (6.0f, 1.0f, 0.0f, 0.0f, 0.0f)));
    const auto before = saveState (processor);

    auto write = [&folder] (const char* name, const juce::MemoryBlock& data) {
        const auto file = folder.getChildFile (name);
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    };
    const auto empty = folder.getChildFile ("Empty.K19Preset");
    empty.create();
    folder.getChildFile ("Folder.K19Preset").createDirectory();

    // The failing inputs are a default-constructed File, a missing file, a directory, an empty
    // file, plain text, a blob with one header byte changed, malformed XML, and a bare eight-byte
    // header with no body.
    const juce::File failing[] = {
        juce::File(),
        folder.getChildFile ("Missing.K19Preset"),
        folder.getChildFile ("Folder.K19Preset"),
        empty,
        write ("Garbage.K19Preset", bytesOf ({ 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd' })),
        write ("WrongMagic.K19Preset", [] { auto b = blobOf ("<K19Varn/>"); static_cast<char*> (b.getData())[1] = 'X'; return b; }()),
        write ("BrokenXml.K19Preset", blobOf ("<K19Varn><PARAM></K19Varn>")),
        write ("Header.K19Preset", bytesOf ({ 0x56, 0x43, 0x32, 0x21, 0, 0, 0, 0 })),
    };

    for (const auto& file : failing)
    {
        // The error text starts as "stale", so the test proves the loader overwrites it on every
        // failure and clears it on success.
        juce::String error = "stale";
        EXPECT_FALSE (VXUtils::loadPresetFile (file, processor, error)) << file.getFullPathName();
        EXPECT_TRUE (error.isNotEmpty() && error != "stale") << file.getFullPathName();
        EXPECT_EQ (saveState (processor), before) << file.getFullPathName();
    }

    // The good file, with drive 14 and flavor 2, must load, leave an empty error, and update both
    // the parameter and the flavorValue mirror.
    const auto good = write ("Good.K19Preset", blobOf (stateXml (14.0f, 2.0f, 0.0f, 0.0f, 0.0f)));
    juce::String error = "stale";
    EXPECT_TRUE (VXUtils::loadPresetFile (good, processor, error));
    EXPECT_TRUE (error.isEmpty());
    EXPECT_FLOAT_EQ (parameterValue (processor, pDriveSldr), 14.0f);
    EXPECT_FLOAT_EQ (processor.flavorValue.get(), 2.0f);
}
