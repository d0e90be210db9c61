// The preset browser driven through its buttons, inline panels, list rows,
// tree rows and keys.

#include "PresetTestSupport.h"
#include "ScopedFileSizeLimit.h"

#include "presets/DesktopTrash.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace
{
using namespace PresetTest;
using Varn::Testing::pumpMessagesUntil;
using Varn::Testing::runPendingMessages;

/** A presets folder with a few presets of known DRIVE, then a browser on it. */
struct CommandTest : public BrowserFixture
{
    // Builds the Drums folder that every test here uses: four presets whose DRIVE values tell
    // apart which one was loaded, one hidden preset and one text file that the list must skip, and
    // an empty Vocals folder beside it. Drums therefore holds exactly six files, and later tests
    // count on that number to prove that nothing extra was written.
    void SetUp() override
    {
        // The base SetUp runs first because the writes below go through its processor.
        BrowserFixture::SetUp();
        root = presetsFolder();
        drums = root.getChildFile ("Drums");
        // The names use mixed case and numbers (Take 10, take 2, Take 1) so that the list order
        // shows natural, case-blind sorting: 2 comes before 10, and "take 2" falls between "Take
        // 1" and "Take 10".
        writePreset (*processor, drums.getChildFile ("Take 10.K19Preset"), 10.0f);
        writePreset (*processor, drums.getChildFile ("take 2.K19Preset"), 2.0f);
        writePreset (*processor, drums.getChildFile ("Take 1.K19Preset"), 1.0f);
        writePreset (*processor, drums.getChildFile ("Default.K19Preset"), 0.5f);
        // A dot-named preset and a non-preset file sit among real presets; neither may show up in
        // the list, yet both count toward the six files in Drums.
        drums.getChildFile (".Hidden.K19Preset").replaceWithText ("x");
        drums.getChildFile ("notes.txt").replaceWithText ("x");
        root.getChildFile ("Vocals").createDirectory();
        // The browser is made only after the folders exist, so its tree is built with Drums and
        // Vocals already in it.
        makeBrowser(); // sees the folders
    }

    // Each preset written above carries its own DRIVE value, so this one number shows which file,
    // if any, the last action loaded.
    float drive() { return parameterValue (*processor, pDriveSldr); }

    // Opens the browser and shows the folder in the list. An ASSERT inside a void helper only
    // leaves the helper, so a failure here is reported but the test keeps running.
    void showFolder (const juce::File& folder)
    {
        openBrowser();
        clickFolder (folder);
        ASSERT_EQ (pm().listModel.getCurrentDirectory(), folder);
    }

    // Returns -1 when the name is not listed. The match is case-sensitive, so "take 2" and "Take
    // 2" are different rows.
    int rowOf (const juce::String& name)
    {
        return listedNames().indexOf (name);
    }

    // root is the presets folder itself; drums is its Drums subfolder, filled in SetUp.
    juce::File root, drums;
};

//==============================================================================
TEST_F (CommandTest, NameBoxOpensAndClosesTheBrowserOnTheCurrentPreset)
{
    // isOpen holds only while all eight parts of the open browser are visible; one hidden part
    // means the browser counts as closed.
    auto& p = pm();
    const auto isOpen = [&p] {
        return p.tree.isVisible() && p.list.isVisible() && p.closeButton.isVisible() && p.saveButton.isVisible()
               && p.saveAsButton.isVisible() && p.renameButton.isVisible() && p.deleteButton.isVisible()
               && p.newFolderButton.isVisible();
    };

    // When closed, only the bar shows: the name box and the two chevrons, with a fully clear
    // background.
    EXPECT_FALSE (p.tree.isVisible() || p.list.isVisible() || p.closeButton.isVisible() || p.saveButton.isVisible());
    EXPECT_TRUE (p.presetNameBox.isVisible() && p.previousButton.isVisible() && p.nextButton.isVisible());
    EXPECT_EQ (p.backgroundAlpha, 0.0f);
    // A new browser with no preset loaded shows the name "Default".
    EXPECT_EQ (p.presetNameBox.getButtonText(), "Default");

    // Load a preset in a subfolder, close, and reopen from the name box.
    showFolder (drums);
    clickRow (rowOf ("take 2"));
    click (p.closeButton);
    EXPECT_FALSE (isOpen());

    // The tree is hidden here, yet clicking a folder still moves the list. Reopening must then
    // bring the list back to the loaded preset's folder, not leave it at the last folder clicked.
    clickFolder (root); // hidden tree: the list moves away from the preset
    click (p.presetNameBox);
    EXPECT_TRUE (isOpen());
    // The background goes from 0 when closed to 0.7 when open.
    EXPECT_EQ (p.backgroundAlpha, 0.7f);
    EXPECT_EQ (p.listModel.getCurrentDirectory(), drums);
    EXPECT_EQ (selectedFile(), drums.getChildFile ("take 2.K19Preset"));
    // Reopening from the name box shows only the tree and list; every inline panel starts hidden.
    for (auto* panel : { (juce::Component*) &p.saveAsPanel, (juce::Component*) &p.overwritePanel,
                         (juce::Component*) &p.renamePanel, (juce::Component*) &p.deletePanel,
                         (juce::Component*) &p.renameWarningPanel })
        EXPECT_FALSE (panel->isVisible());

    // The name box toggles: a second click closes what the first one opened.
    click (p.presetNameBox);
    EXPECT_FALSE (isOpen());
}

TEST_F (CommandTest, BarIsLaidOutOnTheWindowCanvas)
{
    // At 780 by 577, the name box is centred: 240 + 300 / 2 = 390, which is half of 780. The
    // chevrons sit just beside it, at 208..238 and 543..573. The close button fills the
    // bottom-right corner: 650 + 130 = 780 and 533 + 44 = 577.
    pm().setBounds (0, 0, 780, 577);
    EXPECT_EQ (pm().presetNameBox.getBounds(), juce::Rectangle<int> (240, 0, 300, 44));
    EXPECT_EQ (pm().previousButton.getBounds(), juce::Rectangle<int> (208, 0, 30, 44));
    EXPECT_EQ (pm().nextButton.getBounds(), juce::Rectangle<int> (543, 0, 30, 44));
    EXPECT_EQ (pm().closeButton.getBounds(), juce::Rectangle<int> (650, 533, 130, 44));
}

TEST_F (CommandTest, ListShowsDefaultFirstThenPresetsInNaturalOrder)
{
    showFolder (drums);
    // Default leads and the rest follow in natural order. The hidden preset and notes.txt do not
    // appear.
    EXPECT_EQ (listedNames(), juce::StringArray ("Default", "Take 1", "take 2", "Take 10"));

    // The tree lists folders in the same order, favourites first.
    root.getChildFile ("B10").createDirectory();
    root.getChildFile ("B2").createDirectory();
    root.getChildFile ("a1").createDirectory();
    // rebuildTree is called by hand because the folders were made after the browser was built.
    pm().rebuildTree (root);
    juce::StringArray folders;
    for (int i = 0; i < pm().presetsItem->getNumSubItems(); ++i)
        folders.add (pm().presetsItem->getSubItem (i)->getFile().getFileName());
    EXPECT_EQ (folders, juce::StringArray ("a1", "B2", "B10", "Drums", "Vocals"));
    // The favourites item is the first child of the tree root, ahead of the presets item whose
    // children were checked above.
    EXPECT_EQ (pm().tree.getRootItem()->getSubItem (0), pm().favoritesItem);
}

TEST_F (CommandTest, ClickingARowLoadsItAndNamesItInTheState)
{
    showFolder (drums);
    clickRow (rowOf ("Take 10"));

    EXPECT_FLOAT_EQ (drive(), 10.0f);
    // The stored name is the path relative to the presets folder, without the extension. The name
    // box shows only the file name.
    EXPECT_EQ (storedName(), "Drums/Take 10");
    EXPECT_EQ (pm().presetNameBox.getButtonText(), "Take 10");
    EXPECT_EQ (pm().presetStoredFlag, 1);
    // A single click loads the preset but leaves the browser open.
    EXPECT_TRUE (pm().list.isVisible());

    // A double-click loads and closes.
    clickRow (rowOf ("Take 1"), 2);
    EXPECT_FLOAT_EQ (drive(), 1.0f);
    EXPECT_FALSE (pm().list.isVisible());
}

TEST_F (CommandTest, ChevronsStepThroughTheFolderAndStopAtItsEnds)
{
    showFolder (drums);
    clickRow (rowOf ("Take 1"));
    click (pm().closeButton);

    // clang-format off
    const struct { bool next; const char* expected; float drive; } steps[] = {
        { true,  "take 2",   2.0f  },
        { true,  "Take 10", 10.0f },
        { true,  "Take 10", 10.0f }, // last: nothing loads
        { false, "take 2",   2.0f  },
        { false, "Take 1",  1.0f  },
        { false, "Default", 0.5f  },
        { false, "Default", 0.5f  }, // first: nothing loads
    };
    // clang-format on

    for (const auto& s : steps)
    {
        // DRIVE is set to 17 before each step, a value no preset holds, so if it is still 17 after
        // the click, nothing was loaded.
        setParameter (*processor, pDriveSldr, 17.0f);
        // The current file is kept from before the click. Comparing it afterwards decides which
        // DRIVE to expect: at Take 10, "next" leaves the file unchanged, so 17 is expected, not
        // 10.
        const auto loaded = pm().currentPresetFile;
        click (s.next ? pm().nextButton : pm().previousButton);
        // At both ends the name and the selection stay on the end preset instead of wrapping
        // around.
        EXPECT_EQ (pm().presetNameBox.getButtonText(), s.expected) << (s.next ? "next" : "previous");
        EXPECT_EQ (selectedFile().getFileNameWithoutExtension(), s.expected);
        const auto expectedDrive = pm().currentPresetFile != loaded ? s.drive : 17.0f;
        EXPECT_FLOAT_EQ (drive(), expectedDrive) << s.expected;
    }
}

TEST_F (CommandTest, StepFromADeletedPresetStartsAtTheTop)
{
    showFolder (drums);
    clickRow (rowOf ("take 2"));
    // The loaded preset is deleted on disk while it is still current, so it is no longer in the
    // folder the chevrons step through.
    drums.getChildFile ("take 2.K19Preset").deleteFile();

    // With the current file gone, "previous" leaves the name as it was. "Next" below starts from
    // the top and lands on the first row, Default.
    click (pm().previousButton);
    EXPECT_EQ (pm().presetNameBox.getButtonText(), "take 2");

    click (pm().nextButton);
    EXPECT_EQ (pm().presetNameBox.getButtonText(), "Default");
}

TEST_F (CommandTest, AStateNamingAPlaceOutsideReachesNothingThere)
{
    // The Outside folder is a sibling of the presets folder, reached from the stored name by "..".
    const auto outside = root.getParentDirectory().getChildFile ("Outside");
    writePreset (*processor, outside.getChildFile ("Evil.K19Preset"), 13.0f);
    writePreset (*processor, outside.getChildFile ("Next.K19Preset"), 14.0f);
    // The state names a preset by a relative path that climbs out of the presets folder.
    processor->setEXTRAState ("../Outside/Evil", Globals::pPresetName, Globals::pEXTRATree);
    makeBrowser();
    // The name box still shows the last part of the stored name.
    EXPECT_EQ (pm().presetNameBox.getButtonText(), "Evil");

    click (pm().nextButton);
    click (pm().previousButton);
    // DRIVE stays at its starting 0: neither Evil (13) nor Next (14) was loaded by stepping in
    // either direction.
    EXPECT_FLOAT_EQ (drive(), 0.0f);

    click (pm().presetNameBox);
    // Opening the browser does not show the outside folder in the list.
    EXPECT_NE (pm().listModel.getCurrentDirectory(), outside);
}

//==============================================================================
TEST_F (CommandTest, SaveAsksThenOverwritesOnlyTheSelectedPreset)
{
    showFolder (drums);
    // With no row selected, Save shows an info-only panel with only an OK button, and it writes
    // nothing.
    click (pm().saveButton);
    EXPECT_TRUE (pm().overwritePanel.isVisible());
    EXPECT_TRUE (pm().overwritePanel.infoOnly);
    EXPECT_EQ (pm().overwritePanel.message, "Pick a preset to save!");
    EXPECT_FALSE (pm().overwritePanel.cancelButton.isVisible());
    click (pm().overwritePanel.okButton);
    EXPECT_FALSE (pm().overwritePanel.isVisible());

    clickRow (rowOf ("take 2"));
    // The other preset's bytes are kept so the test can prove afterwards that only the selected
    // file was overwritten.
    const auto other = drums.getChildFile ("Take 1.K19Preset").loadFileAsString();
    setParameter (*processor, pDriveSldr, 7.5f);

    click (pm().saveButton);
    EXPECT_FALSE (pm().overwritePanel.infoOnly);
    EXPECT_EQ (pm().overwritePanel.message, "Overwrite the preset 'take 2'?");
    // Cancel must not write. Resetting DRIVE to 0 and reloading the file shows the stored 2.0
    // unchanged.
    click (pm().overwritePanel.cancelButton);
    EXPECT_FALSE (pm().overwritePanel.isVisible());
    setParameter (*processor, pDriveSldr, 0.0f);
    pm().loadPresetIntoProcessor (drums.getChildFile ("take 2.K19Preset"));
    EXPECT_FLOAT_EQ (drive(), 2.0f) << "cancel wrote";

    setParameter (*processor, pDriveSldr, 7.5f);
    click (pm().saveButton);
    click (pm().overwritePanel.okButton);
    // A confirmed save closes the browser.
    EXPECT_FALSE (pm().list.isVisible());
    EXPECT_EQ (drums.getChildFile ("Take 1.K19Preset").loadFileAsString(), other);

    setParameter (*processor, pDriveSldr, 0.0f);
    pm().loadPresetIntoProcessor (drums.getChildFile ("take 2.K19Preset"));
    EXPECT_FLOAT_EQ (drive(), 7.5f);
    // Overwriting keeps the preset's stored name.
    EXPECT_EQ (storedName(), "Drums/take 2");
}

TEST_F (CommandTest, CommandSOverwritesWithoutAskingAndIgnoresNoSelection)
{
    showFolder (drums);
    const auto before = drums.getChildFile ("Take 10.K19Preset").loadFileAsString();
    const juce::KeyPress commandS ('s', juce::ModifierKeys::commandModifier, 's');

    // Cmd+S is consumed even with no selection, but it writes nothing and shows no panel. A plain
    // 's' is not consumed.
    EXPECT_TRUE (pm().keyPressed (commandS)); // nothing selected
    EXPECT_FALSE (pm().overwritePanel.isVisible());
    EXPECT_EQ (drums.getChildFile ("Take 10.K19Preset").loadFileAsString(), before);
    EXPECT_FALSE (pm().keyPressed (juce::KeyPress ('s')));

    clickRow (rowOf ("Take 10"));
    setParameter (*processor, pDriveSldr, 4.0f);
    // Upper-case 'S' with Cmd also saves, at once and without the overwrite question.
    EXPECT_TRUE (pm().keyPressed (juce::KeyPress ('S', juce::ModifierKeys::commandModifier, 'S')));
    EXPECT_FALSE (pm().overwritePanel.isVisible());

    setParameter (*processor, pDriveSldr, 0.0f);
    pm().loadPresetIntoProcessor (drums.getChildFile ("Take 10.K19Preset"));
    EXPECT_FLOAT_EQ (drive(), 4.0f);
}

TEST_F (CommandTest, AFailedWriteKeepsTheOldPresetAndTheOldName)
{
    showFolder (drums);
    clickRow (rowOf ("take 2"));
    const auto preset = drums.getChildFile ("take 2.K19Preset");
    const auto before = preset.loadFileAsString();
    setParameter (*processor, pDriveSldr, 9.0f);

    {
        // The size limit lasts only for this block, so it covers the two save clicks and nothing
        // else; the reads and checks below run without it.
        const ScopedFileSizeLimit full (64);
        click (pm().saveButton);
        click (pm().overwritePanel.okButton);
    }

    // The message is a title and a line separated by " / ", then a newline and further detail,
    // which is why only its start is compared.
    EXPECT_TRUE (lastMessage().startsWith ("Error whilst saving / Couldn't overwrite the selected preset!\n")) << lastMessage();
    EXPECT_EQ (preset.loadFileAsString(), before);
    // Drums still holds exactly its six files from SetUp, so a failed overwrite left no extra file
    // behind.
    EXPECT_EQ (drums.findChildFiles (juce::File::findFiles, false, "*").size(), 6) << "a temporary file was left";
    // Unlike a successful save, a failed one leaves the browser open.
    EXPECT_TRUE (pm().list.isVisible());

    // Save as into a full disk leaves no new file and keeps naming take 2.
    click (pm().saveAsButton);
    {
        const ScopedFileSizeLimit full (64);
        enterName (pm().saveAsPanel, "Fresh");
    }
    // A failed save-as keeps the name of the preset that was current before: the stored name and
    // the name box still say take 2.
    EXPECT_TRUE (lastMessage().startsWith ("Save Preset / Couldn't write the preset file.\n")) << lastMessage();
    EXPECT_FALSE (drums.getChildFile ("Fresh.K19Preset").exists());
    EXPECT_EQ (storedName(), "Drums/take 2");
    EXPECT_EQ (pm().presetNameBox.getButtonText(), "take 2");
}

//==============================================================================
TEST_F (CommandTest, SaveAsWritesANewPresetAndNeverOverwrites)
{
    showFolder (drums);
    click (pm().saveAsButton);
    // The editor is filled with "New Preset", and the button toggles its panel.
    EXPECT_EQ (pm().saveAsPanel.editor.getText(), "New Preset");
    click (pm().saveAsButton); // toggles
    EXPECT_FALSE (pm().saveAsPanel.isVisible());

    const auto take1 = drums.getChildFile ("Take 1.K19Preset").loadFileAsString();
    setParameter (*processor, pDriveSldr, 6.0f);
    click (pm().saveAsButton);
    // The typed name is trimmed to "Take 1", which is taken. The new file gets a numbered name,
    // and the existing Take 1 is left unchanged.
    enterName (pm().saveAsPanel, "  Take 1 ");

    const auto numbered = drums.getChildFile ("Take 1(2).K19Preset"); // the framework's numbering
    ASSERT_TRUE (numbered.existsAsFile());
    EXPECT_EQ (drums.getChildFile ("Take 1.K19Preset").loadFileAsString(), take1);
    EXPECT_EQ (storedName(), "Drums/Take 1(2)");
    EXPECT_EQ (pm().presetNameBox.getButtonText(), "Take 1(2)");
    // A successful save-as closes both the panel and the browser, and makes the new file the
    // current preset.
    EXPECT_FALSE (pm().list.isVisible());
    EXPECT_FALSE (pm().saveAsPanel.isVisible());

    // Reopening selects the file just written.
    click (pm().presetNameBox);
    EXPECT_EQ (selectedFile(), numbered);
    setParameter (*processor, pDriveSldr, 0.0f);
    pm().loadPresetIntoProcessor (numbered);
    EXPECT_FLOAT_EQ (drive(), 6.0f);

    // The written preset names itself and carries no marker.
    juce::MemoryBlock bytes;
    // The raw file bytes are read into a fresh processor, so the check sees what is in the file,
    // not the live state of the processor that saved it.
    numbered.loadFileAsData (bytes);
    PluginProcessor reader;
    reader.setStateInformation (bytes.getData(), (int) bytes.getSize());
    EXPECT_EQ (reader.getEXTRAState (Globals::pPresetName, Globals::pEXTRATree).toString(), "Drums/Take 1(2)");
    // The marker state stored in the file is 0.
    EXPECT_EQ ((int) reader.getEXTRAState (Globals::pRedDotState, Globals::pEXTRATree), 0);
}

// Names that would be empty, hidden (and so lost to "Set Default Size"),
// read as the home folder, or longer than a file name can be, are refused
// with a word; nothing is written anywhere.
TEST_F (CommandTest, SaveAsRefusesNamesThatNameNothingHideOrAreTooLong)
{
    showFolder (drums);
    // The count covers everything in Drums, recursively, so a refused name that made a folder or
    // file anywhere inside would change it.
    const auto before = drums.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size();
    const juce::String noName = "Save Preset / Please enter a name.";
    const juce::String hidden = "Save Preset / A name cannot start with \".\" or \"~\".";
    // The length cases are measured in bytes: 201 'x' is refused, and so is 101 two-byte 'ü' (101
    // × 2 = 202 bytes), while 200 'y' is accepted further down.
    const juce::String tooLong = "Save Preset / That name is too long. Please shorten it.";

    // clang-format off
    const struct { juce::String typed; juce::String message; } cases[] = {
        { "", noName }, { "   ", noName }, { ".", noName }, { "..", noName }, { "...", noName },
        { "?:*|", noName }, { "../..", noName }, { "/", noName }, { "\t\x01", noName },
        { ".Lead", hidden }, { "../Escaped", hidden }, { " .x", hidden }, { "~Draft", hidden }, { "~root", hidden },
        { juce::String::repeatedString ("x", 201), tooLong },
        { juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xbc"), 101), tooLong }, // 202 bytes
    };
    // clang-format on

    for (const auto& c : cases)
    {
        // Messages are cleared so that lastMessage belongs to this case alone.
        messages.clear();
        // A refused name leaves the panel open, so only the first case has to click Save As.
        if (! pm().saveAsPanel.isVisible())
            click (pm().saveAsButton);
        enterName (pm().saveAsPanel, c.typed);
        EXPECT_EQ (lastMessage(), c.message) << "'" << c.typed << "'";
        EXPECT_TRUE (pm().saveAsPanel.isVisible()) << c.typed;
    }

    // None of the refused names changed anything inside Drums.
    EXPECT_EQ (drums.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), before);
    // The presets folder must still be the only thing in its parent, so a name with ".." wrote
    // nothing beside it.
    EXPECT_EQ (root.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "something was written beside the presets folder";
    // A name beginning with "~" wrote nothing into the working directory either.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("Draft.K19Preset").exists());

    // The longest name that fits is taken whole, not cut short.
    enterName (pm().saveAsPanel, juce::String::repeatedString ("y", 200));
    EXPECT_TRUE (drums.getChildFile (juce::String::repeatedString ("y", 200) + ".K19Preset").existsAsFile());

    // The folder is deleted after the list has been pointed at it, so the save-as target no longer
    // exists when the name is entered.
    drums.deleteRecursively();
    pm().rebuildTree (drums);
    pm().listModel.setDirectory (drums);
    click (pm().saveAsButton);
    enterName (pm().saveAsPanel, "Fine");
    EXPECT_EQ (lastMessage(), "Save Preset / Destination folder is invalid.");
}

//==============================================================================
TEST_F (CommandTest, NewFolderTakesTheNextFreeNameAndOffersItForRenaming)
{
    showFolder (drums);
    // "New Folder" and "New Folder (2)" are taken, so the next free name is "New Folder (3)".
    drums.getChildFile ("New Folder").createDirectory();
    drums.getChildFile ("New Folder (2)").createDirectory();

    click (pm().newFolderButton);
    const auto made = drums.getChildFile ("New Folder (3)");
    ASSERT_TRUE (made.isDirectory());
    // The new folder is shown in the list, selected in the tree, and offered at once for renaming
    // under its own name.
    EXPECT_EQ (pm().listModel.getCurrentDirectory(), made);
    ASSERT_NE (pm().tree.getSelectedItem (0), nullptr);
    EXPECT_EQ (dynamic_cast<MTreeViewItem&> (*pm().tree.getSelectedItem (0)).getFile(), made);
    EXPECT_TRUE (pm().renamePanel.isVisible());
    EXPECT_EQ (pm().renamePanel.editor.getText(), "New Folder (3)");

    enterName (pm().renamePanel, "Snares");
    EXPECT_TRUE (drums.getChildFile ("Snares").isDirectory());
    EXPECT_FALSE (made.exists());
    // The tree selection follows the renamed folder.
    EXPECT_EQ (dynamic_cast<MTreeViewItem&> (*pm().tree.getSelectedItem (0)).getFile(), drums.getChildFile ("Snares"));
    EXPECT_FALSE (pm().renamePanel.isVisible());
}

TEST_F (CommandTest, RenamingAPresetMovesItsStarAndTheCurrentName)
{
    showFolder (drums);
    clickRow (rowOf ("take 2"));
    // The preset is starred before the rename, so the test can check that the star moves with the
    // file.
    clickStar (rowOf ("take 2"));
    const auto old = drums.getChildFile ("take 2.K19Preset");
    ASSERT_TRUE (pm().listModel.isFavorite (old));

    click (pm().renameButton);
    EXPECT_EQ (pm().renamePanel.editor.getText(), "take 2");
    // This is a case-only rename. It must give a file with the new case and no file under the old
    // name.
    enterName (pm().renamePanel, "Take 2");

    const auto renamed = drums.getChildFile ("Take 2.K19Preset");
    EXPECT_TRUE (renamed.existsAsFile());
    EXPECT_FALSE (old.exists());
    EXPECT_TRUE (pm().listModel.isFavorite (renamed));
    EXPECT_FALSE (pm().listModel.isFavorite (old));
    // The stored favourites are full paths, and the list now holds only the new one.
    EXPECT_EQ (storedFavorites(), juce::StringArray (renamed.getFullPathName()));
    EXPECT_EQ (storedName(), "Drums/Take 2");
    EXPECT_EQ (pm().presetNameBox.getButtonText(), "Take 2");
    EXPECT_EQ (selectedFile(), renamed);
}

TEST_F (CommandTest, RenameRefusesTakenNamesTheDefaultAndEscapes)
{
    showFolder (drums);
    clickRow (rowOf ("Take 1"));
    const auto take1 = drums.getChildFile ("Take 1.K19Preset");

    click (pm().renameButton);
    enterName (pm().renamePanel, "take 2");
    // The rename to an existing name is refused with a message, and both files are kept.
    EXPECT_EQ (lastMessage(), "Rename Preset / A file with that name already exists.");
    EXPECT_TRUE (take1.existsAsFile());
    EXPECT_TRUE (drums.getChildFile ("take 2.K19Preset").existsAsFile());

    // Empty and dot-only names close the panel with nothing renamed.
    for (const auto* typed : { "", "..", "...", " . . " })
    {
        clickRow (rowOf ("Take 1"));
        click (pm().renameButton);
        enterName (pm().renamePanel, typed);
        EXPECT_TRUE (take1.existsAsFile()) << "'" << typed << "'";
        EXPECT_FALSE (pm().renamePanel.isVisible());
    }

    // Separators are dropped; what is left would hide the preset.
    for (const auto* typed : { "../Escaped", ".x", "~Draft" })
    {
        messages.clear();
        clickRow (rowOf ("Take 1"));
        click (pm().renameButton);
        enterName (pm().renamePanel, typed);
        EXPECT_EQ (lastMessage(), "Rename Preset / A name cannot start with \".\" or \"~\".") << typed;
        EXPECT_TRUE (take1.existsAsFile()) << typed;
    }
    // Still the six files from SetUp: no refused rename made or moved anything.
    EXPECT_EQ (drums.findChildFiles (juce::File::findFiles, false, "*").size(), 6);
    EXPECT_FALSE (root.getParentDirectory().getChildFile ("Escaped.K19Preset").exists());

    // The default preset every instance starts from keeps its name.
    showFolder (root);
    clickRow (rowOf ("Default"));
    click (pm().renameButton);
    // The Default preset gets its own info-only warning panel instead of the rename panel.
    EXPECT_TRUE (pm().renameWarningPanel.isVisible());
    EXPECT_TRUE (pm().renameWarningPanel.infoOnly);
    EXPECT_EQ (pm().renameWarningPanel.message, "Cannot rename the Default Preset!");
    EXPECT_FALSE (pm().renamePanel.isVisible());
    click (pm().renameWarningPanel.okButton);
    EXPECT_FALSE (pm().renameWarningPanel.isVisible());
    EXPECT_TRUE (root.getChildFile ("Default.K19Preset").existsAsFile());
}

TEST_F (CommandTest, RenamingAFolderWithNoRowSelected)
{
    showFolder (drums);
    // With no row selected, Rename acts on the folder shown in the list, and the editor is filled
    // with its name.
    click (pm().renameButton);
    EXPECT_EQ (pm().renamePanel.editor.getText(), "Drums");
    enterName (pm().renamePanel, "Vocals");
    // A folder name that is already taken by a sibling is refused, and Drums stays where it was.
    EXPECT_EQ (lastMessage(), "Rename Folder / A folder with that name already exists.");
    EXPECT_TRUE (drums.isDirectory());

    // A hidden folder would hide every preset in it.
    click (pm().renameButton);
    enterName (pm().renamePanel, ".x");
    EXPECT_EQ (lastMessage(), "Rename Folder / A name cannot start with \".\" or \"~\".");
    EXPECT_TRUE (drums.isDirectory());
    EXPECT_FALSE (root.getChildFile (".x").exists());

    click (pm().renameButton);
    enterName (pm().renamePanel, "Beats");
    const auto beats = root.getChildFile ("Beats");
    // Renaming the folder moves its presets along with it, and the list follows it to the new
    // name.
    EXPECT_TRUE (beats.getChildFile ("Take 1.K19Preset").existsAsFile());
    EXPECT_FALSE (drums.exists());
    EXPECT_EQ (pm().listModel.getCurrentDirectory(), beats);

    // The presets folder itself is never offered.
    clickFolder (root);
    click (pm().renameButton);
    // With the presets folder itself shown and no row selected, Rename offers no panel.
    EXPECT_FALSE (pm().renamePanel.isVisible());
}

//==============================================================================
TEST_F (CommandTest, DeletingAPresetAsksThenMovesItToTheTrash)
{
    showFolder (drums);
    clickRow (rowOf ("Take 10"));
    clickStar (rowOf ("Take 10"));
    const auto preset = drums.getChildFile ("Take 10.K19Preset");

    click (pm().deleteButton);
    // The question names the preset. Cancel keeps the file.
    EXPECT_EQ (pm().deletePanel.message, "Delete preset 'Take 10'?");
    EXPECT_FALSE (pm().deletePanel.infoOnly);
    click (pm().deletePanel.cancelButton);
    EXPECT_TRUE (preset.existsAsFile());

    click (pm().deleteButton);
    click (pm().deletePanel.okButton);
    EXPECT_FALSE (preset.exists());
    EXPECT_FALSE (pm().deletePanel.isVisible());
    // After deleting, the list drops the row at once.
    EXPECT_EQ (listedNames(), juce::StringArray ("Default", "Take 1", "take 2"));
    // The file goes into the home trash: its bytes under files/ and a matching .trashinfo under
    // info/, as in the desktop trash layout.
    EXPECT_TRUE (DesktopTrash::getHomeTrashFolder().getChildFile ("files/Take 10.K19Preset").existsAsFile());
    EXPECT_TRUE (DesktopTrash::getHomeTrashFolder().getChildFile ("info/Take 10.K19Preset.trashinfo").existsAsFile());
    // The deleted preset's star is removed from the stored favourites.
    EXPECT_TRUE (storedFavorites().isEmpty());

    showFolder (root);
    clickRow (rowOf ("Default"));
    click (pm().deleteButton);
    // Default cannot be deleted: an info-only panel says so, and OK just closes it.
    EXPECT_TRUE (pm().deletePanel.infoOnly);
    EXPECT_EQ (pm().deletePanel.message, "Cannot delete the Default Preset!");
    click (pm().deletePanel.okButton);
    EXPECT_TRUE (root.getChildFile ("Default.K19Preset").existsAsFile());
}

TEST_F (CommandTest, DeletingAFolderSaysWhetherItHoldsAnything)
{
    showFolder (root.getChildFile ("Vocals"));
    click (pm().deleteButton);
    // An empty folder gets a plain question. A folder with contents gets an extra line, joined
    // with "\r", saying it is not empty.
    EXPECT_EQ (pm().deletePanel.message, "Delete folder 'Vocals'?");
    click (pm().deletePanel.cancelButton);

    showFolder (drums);
    click (pm().deleteButton);
    EXPECT_EQ (pm().deletePanel.message, juce::String ("Delete folder 'Drums'? \r It is not empty"));
    click (pm().deletePanel.okButton);

    EXPECT_FALSE (drums.exists());
    // The whole folder, with its contents, goes to the trash.
    EXPECT_TRUE (DesktopTrash::getHomeTrashFolder().getChildFile ("files/Drums/Take 1.K19Preset").existsAsFile());
    // After the shown folder is deleted, both the list and the tree selection fall back to the
    // presets folder.
    EXPECT_EQ (pm().listModel.getCurrentDirectory(), root);
    ASSERT_NE (pm().tree.getSelectedItem (0), nullptr);
    EXPECT_EQ (dynamic_cast<MTreeViewItem&> (*pm().tree.getSelectedItem (0)).getFile(), root);

    // The presets folder itself offers nothing to delete.
    click (pm().deleteButton);
    EXPECT_FALSE (pm().deletePanel.isVisible());
}

//==============================================================================
TEST_F (CommandTest, StarsAndTheFavouritesView)
{
    showFolder (drums);
    clickStar (rowOf ("Take 10"));
    clickStar (rowOf ("Take 1"));
    const auto take10 = drums.getChildFile ("Take 10.K19Preset");
    const auto take1 = drums.getChildFile ("Take 1.K19Preset");
    // The stored favourites keep the order the stars were clicked, Take 10 then Take 1.
    EXPECT_EQ (storedFavorites(), juce::StringArray (take10.getFullPathName(), take1.getFullPathName()));
    // A star click neither selects nor loads a row; DRIVE stays at 0.
    EXPECT_EQ (pm().list.getNumSelectedRows(), 0) << "a star click is no choice of preset";
    EXPECT_FLOAT_EQ (drive(), 0.0f) << "a star click loaded";

    clickFavorites();
    EXPECT_TRUE (pm().listModel.isFavoritesMode());
    // The favourites view sorts by name, not by the order starred.
    EXPECT_EQ (listedNames(), juce::StringArray ("Take 1", "Take 10"));
    // In the favourites view, New Folder is off. Delete is off until a row is chosen, and it turns
    // on once one is.
    EXPECT_FALSE (pm().newFolderButton.isEnabled());
    EXPECT_FALSE (pm().deleteButton.isEnabled());

    clickRow (0);
    EXPECT_FLOAT_EQ (drive(), 1.0f);
    EXPECT_TRUE (pm().deleteButton.isEnabled());

    // Un-starring inside the view removes the row at once, without leaving the view.
    clickStar (0); // un-star: it leaves the view at once
    EXPECT_TRUE (pm().listModel.isFavoritesMode());
    EXPECT_EQ (listedNames(), juce::StringArray ("Take 10"));
    EXPECT_EQ (storedFavorites(), juce::StringArray (take10.getFullPathName()));

    // Save as from the favourites view writes into the last folder shown.
    click (pm().saveAsButton);
    // The favourites view has no folder of its own, so Save As writes into Drums, the last folder
    // shown.
    enterName (pm().saveAsPanel, "From Favourites");
    EXPECT_TRUE (drums.getChildFile ("From Favourites.K19Preset").existsAsFile());

    clickFolder (drums);
    // Clicking a folder leaves the favourites view and turns New Folder back on.
    EXPECT_FALSE (pm().listModel.isFavoritesMode());
    EXPECT_TRUE (pm().newFolderButton.isEnabled());
}

TEST_F (CommandTest, AStarSurvivesASecondBrowserStarringAnother)
{
    // A second processor and browser stand for another instance. The favourites they store are the
    // same ones the first browser reads.
    auto secondProcessor = std::make_unique<PluginProcessor>();
    auto second = std::make_unique<MPresetManager> (*secondProcessor);
    second->setBounds (0, 0, 468, 323);

    showFolder (drums);
    clickStar (rowOf ("Take 10"));

    second->listModel.setDirectory (drums);
    second->list.updateContent();
    // The second browser stars a different preset after the first browser has starred its own.
    second->listModel.setFavorite (drums.getChildFile ("Take 1.K19Preset"));

    const auto stored = storedFavorites();
    EXPECT_TRUE (stored.contains (drums.getChildFile ("Take 10.K19Preset").getFullPathName()));
    EXPECT_TRUE (stored.contains (drums.getChildFile ("Take 1.K19Preset").getFullPathName()));

    // Destroying the second browser must still leave both stars stored.
    second.reset(); // flushing on destruction must not drop the first star
    EXPECT_EQ (storedFavorites().size(), 2);
}

//==============================================================================
TEST_F (CommandTest, ListAndTreeKeys)
{
    showFolder (drums);
    auto& list = pm().list;

    // With no row selected, the first Down selects and loads row 0, Default. The next Down moves
    // to Take 1.
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (pm().presetNameBox.getButtonText(), "Default");
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (pm().presetNameBox.getButtonText(), "Take 1");
    EXPECT_FLOAT_EQ (drive(), 1.0f);
    // From row 1, four more presses would reach row 5, but the list has only four rows, so the
    // selection stops at the last one, Take 10.
    for (int i = 0; i < 4; ++i)
        list.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (pm().presetNameBox.getButtonText(), "Take 10");
    list.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (pm().presetNameBox.getButtonText(), "take 2");
    EXPECT_FLOAT_EQ (drive(), 2.0f);

    // Left is consumed and clears the list selection.
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (list.getNumSelectedRows(), 0);

    // The tree: Up / Down walk the folders and show them in the list.
    auto& tree = pm().tree;
    // The tree starts on Drums, the folder shown, so Down moves to Vocals and shows it in the
    // list.
    EXPECT_TRUE (tree.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (pm().listModel.getCurrentDirectory(), root.getChildFile ("Vocals"));
    // Home goes to the first tree item, favourites, and End goes to the last folder, Vocals.
    tree.keyPressed (juce::KeyPress (juce::KeyPress::homeKey));
    EXPECT_TRUE (pm().listModel.isFavoritesMode());
    tree.keyPressed (juce::KeyPress (juce::KeyPress::endKey));
    EXPECT_EQ (pm().listModel.getCurrentDirectory(), root.getChildFile ("Vocals"));
    tree.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (pm().listModel.getCurrentDirectory(), drums);

    // With a modifier the tree leaves the key alone.
    tree.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (pm().listModel.getCurrentDirectory(), drums);

    // Right: into the list, loading its first row.
    tree.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (list.getSelectedRow (0), 0);
    EXPECT_EQ (pm().presetNameBox.getButtonText(), "Default");

    // Return on the list is consumed and closes the browser.
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (list.isVisible());
}

//==============================================================================
TEST_F (CommandTest, MarkerAppearsAfterAChangeAndClearsOnLoadAndSave)
{
    // A new panel on unchanged settings shows no marker.
    setParameter (*processor, pFlavorSldr, 2.0f);
    // FLAVOR is changed before this browser exists, so the new browser takes it as its starting
    // point. The test pumps messages before checking, because the marker is set only while
    // messages are pumped.
    makeBrowser();
    Varn::Testing::pumpMessagesFor (2600);
    EXPECT_EQ (processor->redDotState, 0);

    showFolder (drums);
    clickRow (rowOf ("Take 1"));
    EXPECT_EQ (processor->redDotState, 0);

    // Untouched, the loaded preset stays unmarked.
    Varn::Testing::pumpMessagesFor (2600);
    EXPECT_EQ (processor->redDotState, 0);

    setParameter (*processor, pDriveSldr, 3.0f);
    // A change after a load raises the marker once messages are pumped. The test waits for it, up
    // to the given limit, instead of checking at once.
    EXPECT_TRUE (pumpMessagesUntil ([this] { return processor->redDotState == 1; }, 6000));
    // The marker is also written into the processor's extra state.
    EXPECT_EQ ((int) processor->getEXTRAState (Globals::pRedDotState, Globals::pEXTRATree), 1);

    // Reloading the same preset clears the marker in both places.
    clickRow (rowOf ("Take 1"));
    EXPECT_EQ (processor->redDotState, 0);
    EXPECT_EQ ((int) processor->getEXTRAState (Globals::pRedDotState, Globals::pEXTRATree), 0);

    setParameter (*processor, pDriveSldr, 5.0f);
    EXPECT_TRUE (pumpMessagesUntil ([this] { return processor->redDotState == 1; }, 6000));
    click (pm().saveButton);
    click (pm().overwritePanel.okButton);
    // An overwrite of the current preset also clears the marker and sets the stored flag.
    EXPECT_EQ (processor->redDotState, 0);
    EXPECT_EQ (pm().presetStoredFlag, 1);
}

TEST_F (CommandTest, MarkerSavedInTheStateShowsAtOnce)
{
    // The marker is set in the state before the browser is made, and it must show at construction
    // without waiting for messages.
    processor->setEXTRAState (1, Globals::pRedDotState, Globals::pEXTRATree);
    makeBrowser();
    EXPECT_EQ (processor->redDotState, 1);

    // The whole browser is painted into a clear image so that one pixel of the marker can be read
    // back.
    juce::Image image (juce::Image::ARGB, pm().getWidth(), pm().getHeight(), true);
    {
        juce::Graphics g (image);
        pm().paintEntireComponent (g, false);
    }
    // H is scaled from the browser's height by 22 / 288.5 and truncated to an int. The marker
    // pixel is sampled H / 5 to the right of the name box's left edge and H / 5 down from the top.
    const auto H = (int) (22.0 * pm().getHeight() / 288.5);
    const auto dot = image.getPixelAt (pm().presetNameBox.getX() + (int) (H / 5.0), (int) (H / 5.0));
    // Alpha is ignored on both sides, so only the colour is compared with the theme's colour for
    // 0.7.
    EXPECT_EQ (dot.withAlpha (1.0f), theme.getColor (0.7f).withAlpha (1.0f));
}
} // namespace
