// The main menu's result handler: the about overlay, the guides, the presets
// folder and "Set Default Size" with its file work.

#include "ControlTestSupport.h"
#include "EditorSnapshots.h"

#include "editor/PluginEditor.h"
#include "look/VarnMessageBox.h"
#include "presets/PresetLibrary.h"
#include "presets/StateBlob.h"
#include "presets/VXUtils.h"
#include "processor/Globals.h"

namespace
{
// Each test gets a fresh rig and an editor opened on it. The editor's external-open hook and the
// message box sink are redirected into string lists, so tests can count what would have been
// launched or shown without anything reaching the system.
struct MenuFixture : public ::testing::Test
{
    EditorSnapshots::Rig rig;
    // This is initialised after rig because members are built in declaration order, and openEditor
    // is called on the rig.
    std::unique_ptr<PluginEditor> editor = rig.openEditor();
    // This holds every target passed to openExternally by a watched editor, in call order. A test
    // clears it when it wants counts for a single step.
    juce::StringArray opened;

    juce::StringArray dialogs; // title: text of each message box shown

    MenuFixture()
    {
        watch (*editor);
        // The sink is reached through a class-level function, not this fixture, so the destructor
        // resets it. Otherwise a later message box would write into this destroyed fixture's list.
        VarnMessageBox::sink() = [this] (const juce::String& title, const juce::String& text) { dialogs.add (title + ": " + text); };
    }

    ~MenuFixture() override { VarnMessageBox::sink() = nullptr; }

    void watch (PluginEditor& e)
    {
        // Only the given editor is hooked. An editor built later in a test, such as the fresh one
        // in the guide test, needs its own watch call before its opens are counted.
        e.openExternally = [this] (const juce::String& target) { opened.add (target); };
    }

    /** How many missing-guide dialogs were launched since the last call. */
    int takeMissingGuideDialogs()
    {
        // A dialog counts only when both its title and its whole text match, with the text
        // compared against getMissingGuideText.
        const auto title = juce::String (juce::CharPointer_UTF8 ("K19 Varn \xe2\x80\x94 User Guide"));
        int found = 0;
        for (const auto& d : dialogs)
            found += d == title + ": " + PluginEditor::getMissingGuideText() ? 1 : 0;
        // Clearing makes each call count only the dialogs raised since the previous call, which is
        // what lets the guide test expect exactly one per step.
        dialogs.clear();
        return found;
    }

    // The folder is asked of the processor on every call rather than kept in the fixture.
    juce::File presets() const { return rig.processor.presetUtils.getPresetsFolder(); }

    juce::File guidesFolder() const
    {
        // This is the per-user guide location. findUserGuide reports a guide it cannot find
        // anywhere at this path, as the system-wide test checks.
        return VXUtils::getSharedDocumentsFolder().getChildFile ("Corvane/K19 Varn/User Guides");
    }

    // This reads one stored setting back from a preset file. The file is parsed through StateBlob,
    // and the value attribute of the first child under the extra-state tag whose id equals key is
    // returned.
    juce::String attributeOf (const juce::File& preset, const juce::String& key)
    {
        juce::MemoryBlock data;
        preset.loadFileAsData (data);
        const auto xml = StateBlob::readXml (data.getData(), data.getSize());
        // A file that does not parse gives a marker string instead of a crash, so a failing
        // comparison still prints something readable.
        if (xml == nullptr)
            return "<unreadable>";
        for (auto* child : xml->getChildWithTagNameIterator (Globals::pEXTRATree))
            if (child->getStringAttribute ("id") == key)
                return child->getStringAttribute ("value");
        // The file parsed, but no child carried the key.
        return "<absent>";
    }
};
} // namespace

TEST_F (MenuFixture, DismissedMenuDoesNothing)
{
    // 0 is what a juce::PopupMenu result gives when dismissed. The other ids are expected to be
    // ignored the same way: no open, no about overlay and no dialog.
    for (const int id : { 0, 2, 3, 5, 16, -1 })
        editor->handleMenuResult (id);

    EXPECT_TRUE (opened.isEmpty());
    EXPECT_FALSE (editor->aboutWindow.showing);
    EXPECT_EQ (takeMissingGuideDialogs(), 0);
}

TEST_F (MenuFixture, QuickGuideAndPresetFolderOpenWhereTheyShould)
{
    editor->handleMenuResult (PluginEditor::menuQuickGuides);
    ASSERT_EQ (opened.size(), 1);
    // The quick guide goes to a web address, and only its scheme and its ending are checked.
    EXPECT_TRUE (opened[0].startsWith ("https://"));
    EXPECT_TRUE (opened[0].endsWith ("/k19_varn_quick_guide/"));

    editor->handleMenuResult (PluginEditor::menuOpenPresetFolder);
    ASSERT_EQ (opened.size(), 2);
    // The presets folder is opened by its full path, not by a link to it.
    EXPECT_EQ (opened[1], presets().getFullPathName());

    // A presets folder that has gone: nothing happens.
    ASSERT_TRUE (presets().deleteRecursively());
    editor->handleMenuResult (PluginEditor::menuOpenPresetFolder);
    EXPECT_EQ (opened.size(), 2);
}

TEST_F (MenuFixture, GuidesOpenWhenPresentAndExplainWhenNot)
{
    struct Case
    {
        int id;
        const char* suffix;
    };
    // Menu ids 8 to 13 each map to one guide file, named as the common prefix plus this suffix.
    const Case cases[] { { 8, "EN_D.pdf" }, { 9, "EN.pdf" }, { 10, "DE_D.pdf" }, { 11, "DE.pdf" }, { 12, "JA_D.pdf" }, { 13, "JA.pdf" } };

    for (const auto& c : cases)
    {
        const auto guide = guidesFolder().getChildFile (juce::String ("K19 Varn User Guide-") + c.suffix);

        // Absent.
        guide.deleteRecursively();
        opened.clear();
        editor->handleMenuResult (c.id);
        EXPECT_TRUE (opened.isEmpty()) << c.suffix;
        // Each pass expects exactly one missing-guide dialog and no open.
        EXPECT_EQ (takeMissingGuideDialogs(), 1) << c.suffix;

        // A folder in its place.
        ASSERT_TRUE (guide.createDirectory());
        editor->handleMenuResult (c.id);
        EXPECT_TRUE (opened.isEmpty()) << c.suffix;
        EXPECT_EQ (takeMissingGuideDialogs(), 1) << c.suffix;
        guide.deleteRecursively();

        // Present (found by a new editor, which looks them up once).
        ASSERT_TRUE (guide.replaceWithText ("%PDF-1.4"));
        // The fixture's editor looked its guides up before this file was written, so only an
        // editor built afterwards can find it. watch routes that editor's open into opened.
        PluginEditor fresh (rig.processor);
        watch (fresh);
        fresh.handleMenuResult (c.id);
        // The only thing opened is the guide's own full path.
        EXPECT_EQ (opened, juce::StringArray (guide.getFullPathName())) << c.suffix;
        EXPECT_EQ (takeMissingGuideDialogs(), 0) << c.suffix;
        guide.deleteFile();
    }
}

TEST_F (MenuFixture, MissingGuideTextNamesWhereTheGuidesGo)
{
    const auto text = PluginEditor::getMissingGuideText();
    EXPECT_TRUE (text.startsWith ("User Guide PDF not found on this machine.\n\nRun the installer to stage the PDFs, or place the files at:\n"));
    EXPECT_TRUE (text.endsWith ("Corvane/K19 Varn/User Guides/")) << text;
}

TEST_F (MenuFixture, SystemWideGuidesAreFoundBelowTheDataFolders)
{
    // Taking a sibling of a temp file places the folder in the temp directory; the temp file is
    // used only for its location.
    const auto system = juce::File::createTempFile ("").getSiblingFile ("k19varn-system-data");
    const auto guide = system.getChildFile ("Corvane/K19 Varn/User Guides/K19 Varn User Guide-EN.pdf");
    ASSERT_TRUE (guide.create());
    // XDG_DATA_DIRS is a colon-separated list. A missing entry and a relative entry come first, so
    // the search must get past both of them to reach the folder at the end.
    setenv ("XDG_DATA_DIRS", ("/nonexistent:relative/share:" + system.getFullPathName()).toRawUTF8(), 1);

    EXPECT_EQ (PluginEditor::findUserGuide ("EN.pdf"), guide);
    // A guide found in no folder is still reported, at its per-user path.
    EXPECT_EQ (PluginEditor::findUserGuide ("DE.pdf"), guidesFolder().getChildFile ("K19 Varn User Guide-DE.pdf"))
        << "a missing guide is looked for where the user would put it";

    // The variable is unset so that later tests in the same process do not search this folder.
    unsetenv ("XDG_DATA_DIRS");
    system.deleteRecursively();
}

TEST_F (MenuFixture, SetDefaultSizeWritesTheDefaultPresetAndANewInstanceOpensAtIt)
{
    const auto defaultPreset = presets().getChildFile ("Default.K19Preset");
    // The rig is expected to have a default preset in place already.
    ASSERT_TRUE (defaultPreset.existsAsFile());

    editor->setSize (1000, 740);
    editor->handleMenuResult (PluginEditor::menuSetDefaultSize);

    // The file stores the size as floating-point text while the processor's extra state holds
    // whole numbers, so 1000 reads "1000.0" in one and "1000" in the other.
    EXPECT_EQ (attributeOf (defaultPreset, Globals::pWindowWidth), "1000.0");
    EXPECT_EQ (attributeOf (defaultPreset, Globals::pWindowHeight), "740.0");
    EXPECT_EQ (rig.processor.getEXTRAState (Globals::pWindowWidth, Globals::pEXTRATree).toString(), "1000");
    EXPECT_EQ (rig.processor.getEXTRAState (Globals::pWindowHeight, Globals::pEXTRATree).toString(), "740");
    // Setting the default size also marks the host display for an update. The housekeeping timer
    // clears that flag, which the editor tests check.
    EXPECT_EQ (rig.processor.hostDisplayUpdatePending, 1);

    // The new processor shares no state with the rig's, so the width of 1000 it opens at comes
    // from the default preset on disk.
    PluginProcessor next;
    PluginEditor reopened (next);
    // initialSizeFor fits a width to the display; the next check adds that this test display
    // leaves 1000 unchanged.
    EXPECT_EQ (reopened.getWidth(), PluginEditor::initialSizeFor (1000, reopened.findUserArea()).getWidth());
    EXPECT_EQ (reopened.getWidth(), 1000) << "fits the test display";
}

TEST_F (MenuFixture, SetDefaultSizeStaysInsideThePresetsFolder)
{
    // This sets up files outside the presets folder that the clean-up must not touch: a hidden
    // preset and a default preset, both holding marker text.
    const auto outside = juce::File::createTempFile ("").getSiblingFile ("k19varn-outside");
    outside.deleteRecursively();
    ASSERT_TRUE (outside.createDirectory());
    const auto outsideHidden = outside.getChildFile (".old.K19Preset");
    const auto outsideDefault = outside.getChildFile ("Default.K19Preset");
    ASSERT_TRUE (outsideHidden.replaceWithText ("keep"));
    ASSERT_TRUE (outsideDefault.replaceWithText ("keep"));

    // A linked folder and a linked file inside the presets folder lead out.
    ASSERT_TRUE (presets().getChildFile ("Sub").createDirectory());
    // Linked is a directory link out to outside. A clean-up that followed it would delete
    // .old.K19Preset there.
    ASSERT_TRUE (outside.createSymbolicLink (presets().getChildFile ("Linked"), true));
    // This link's name differs from Default.K19Preset only in case and points at the outside
    // default. Writing through it would overwrite the marker.
    ASSERT_TRUE (outsideDefault.createSymbolicLink (presets().getChildFile ("Sub/DEFAULT.K19Preset"), true));
    const auto hiddenInSub = presets().getChildFile ("Sub/.autosave.K19Preset");
    const auto visibleInSub = presets().getChildFile ("Sub/Kept.K19Preset");
    ASSERT_TRUE (hiddenInSub.replaceWithText ("x"));
    ASSERT_TRUE (visibleInSub.replaceWithText ("x"));

    editor->setSize (1000, 740);
    editor->handleMenuResult (PluginEditor::menuSetDefaultSize);

    EXPECT_FALSE (hiddenInSub.exists()) << "hidden presets inside are removed";
    EXPECT_TRUE (visibleInSub.existsAsFile());
    // Both markers unchanged show that nothing reached through either link was deleted or
    // rewritten.
    EXPECT_EQ (outsideHidden.loadFileAsString(), "keep");
    EXPECT_EQ (outsideDefault.loadFileAsString(), "keep");
    // The link itself stays in place as a link and is not replaced by a file.
    EXPECT_TRUE (presets().getChildFile ("Sub/DEFAULT.K19Preset").isSymbolicLink());
    // The real default preset at the top level is still updated.
    EXPECT_EQ (attributeOf (presets().getChildFile ("Default.K19Preset"), Globals::pWindowWidth), "1000.0");

    outside.deleteRecursively();
}

TEST (DefaultPresetSize, NothingIsWrittenWithoutAReadableDefault)
{
    // The folder is deleted and made again empty, so the library starts with no default preset.
    const auto folder = juce::File::createTempFile ("").getSiblingFile ("k19varn-no-default");
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_TRUE (PresetLibrary (folder).setDefaultSize (1000, 740).ok()) << "no default preset: nothing to do";

    // A file with the lower-case name is found as the default, but it cannot be read as a preset,
    // so the call fails.
    const auto broken = folder.getChildFile ("default.K19Preset");
    ASSERT_TRUE (broken.replaceWithText ("not a preset"));
    EXPECT_FALSE (PresetLibrary (folder).setDefaultSize (1000, 740).ok());
    // The failed call leaves the file as it was.
    EXPECT_EQ (broken.loadFileAsString(), "not a preset");
    folder.deleteRecursively();
}
