// Ways a preset could be lost, hidden or written outside the presets folder,
// and what users hit in the browser, each through the panel's own buttons,
// rows and keys.

#include "PresetTestSupport.h"

#include "editor/NativeWindow.h"
#include "presets/DesktopTrash.h"

#include <filesystem>

namespace
{
using namespace PresetTest;
using Varn::Testing::pumpMessagesUntil;
using Varn::Testing::runPendingMessages;

struct SafetyTest : public BrowserFixture
{
    void SetUp() override
    {
        BrowserFixture::SetUp();
        root = presetsFolder();
        drums = root.getChildFile ("Drums");
        outside = root.getParentDirectory().getChildFile ("Outside");
        writePreset (*processor, drums.getChildFile ("Kick.K19Preset"), 1.0f);
        writePreset (*processor, drums.getChildFile ("Snare.K19Preset"), 2.0f);
        writePreset (*processor, drums.getChildFile ("Default.K19Preset"), 3.0f);
        writePreset (*processor, outside.getChildFile ("Evil.K19Preset"), 13.0f);
        makeBrowser();
    }

    void TearDown() override
    {
        if (parent != nullptr && parent->isOnDesktop())
            parent->removeFromDesktop();
        BrowserFixture::TearDown();
        outside.deleteRecursively();
    }

    float drive() { return parameterValue (*processor, pDriveSldr); }

    float driveIn (const juce::File& preset)
    {
        PluginProcessor reader;
        juce::MemoryBlock bytes;
        preset.loadFileAsData (bytes);
        reader.setStateInformation (bytes.getData(), (int) bytes.getSize());
        return parameterValue (reader, pDriveSldr);
    }

    void showFolder (const juce::File& folder)
    {
        openBrowser();
        clickFolder (folder);
        ASSERT_EQ (pm().listModel.getCurrentDirectory(), folder);
    }

    int rowOf (const juce::String& name) { return listedNames().indexOf (name); }

    void link (const juce::File& at, const juce::File& target)
    {
        std::filesystem::create_symlink (target.getFullPathName().toStdString(), at.getFullPathName().toStdString());
    }

    /** The panel on the screen, as in a host's window. */
    juce::ComponentPeer& putOnDesktop()
    {
        parent->addToDesktop (0);
        parent->setVisible (true);
        // The window manager places the window: events are sent once the
        // framework knows where it really is, and the real pointer is kept
        // off it, so that its own events do not mix with the test's.
        EXPECT_TRUE (pumpMessagesUntil (
            [this] { return parent->isShowing() && NativeWindow::getScreenBounds (*parent) == parent->getScreenBounds(); }, 5000));
        const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
        const auto window = parent->getScreenBounds();
        juce::Desktop::setMousePosition (window.getX() > screen.getX() ? screen.getTopLeft() : screen.getBottomRight() - juce::Point<int> (1, 1));
        runPendingMessages();
        return *parent->getPeer();
    }

    juce::File root, drums, outside;
};

//==============================================================================
// A preset called "Default" in a subfolder is an ordinary preset: only the
// one every instance starts from is protected.
TEST_F (SafetyTest, ADefaultInASubfolderCanBeRenamedAndDeleted)
{
    showFolder (drums);
    clickRow (rowOf ("Default"));
    click (pm().renameButton);
    EXPECT_FALSE (pm().renameWarningPanel.isVisible());
    enterName (pm().renamePanel, "Old Default");
    EXPECT_TRUE (drums.getChildFile ("Old Default.K19Preset").existsAsFile());

    clickRow (rowOf ("Old Default"));
    click (pm().deleteButton);
    EXPECT_EQ (pm().deletePanel.message, "Delete preset 'Old Default'?");
    click (pm().deletePanel.okButton);
    EXPECT_FALSE (drums.getChildFile ("Old Default.K19Preset").exists());
    EXPECT_TRUE (DesktopTrash::getHomeTrashFolder().getChildFile ("files/Old Default.K19Preset").existsAsFile());
}

// A name a file manager can make, "~Draft", is a file of that name: it is
// loaded, renamed and deleted where it is, never read as a home folder.
TEST_F (SafetyTest, ATildeNameOnDiskIsHandledInPlace)
{
    const auto draft = PresetLibrary::childOf (drums, "~Draft.K19Preset");
    writePreset (*processor, draft, 7.0f);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto homeBefore = home.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size();
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    showFolder (drums);
    clickRow (rowOf ("~Draft"));
    EXPECT_FLOAT_EQ (drive(), 7.0f);
    EXPECT_EQ (storedName(), "Drums/~Draft");

    click (pm().deleteButton);
    click (pm().deletePanel.okButton);
    EXPECT_FALSE (draft.exists());
    EXPECT_TRUE (PresetLibrary::childOf (DesktopTrash::getHomeTrashFolder().getChildFile ("files"), "~Draft.K19Preset").existsAsFile());
    EXPECT_TRUE (messages.empty()) << lastMessage();
    EXPECT_FALSE (cwd.getChildFile ("Draft.K19Preset").exists());
    EXPECT_FALSE (cwd.getChildFile ("~Draft.K19Preset").exists());
    EXPECT_EQ (home.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), homeBefore);
}

// Only favourites inside the presets folder are listed; one pointing
// elsewhere is neither shown nor loaded, so Save never writes there.
TEST_F (SafetyTest, FavouritesOutsideTheFolderAreNotShown)
{
    juce::StringArray stored;
    juce::String reason;
    FavoritesStore::update (
        FavoritesStore::getSettingsFile(), [&] (juce::StringArray& list) {
            list = { outside.getChildFile ("Evil.K19Preset").getFullPathName(),
                     root.getFullPathName() + "/../Outside/Evil.K19Preset",
                     drums.getChildFile ("Kick.K19Preset").getFullPathName() };
        },
        stored, reason);
    makeBrowser();

    openBrowser();
    clickFavorites();
    EXPECT_TRUE (pm().listModel.isFavoritesMode());
    EXPECT_EQ (listedNames(), juce::StringArray ("Kick"));
}

// Load one preset, star another: the star is no choice of preset, so
// Command/Ctrl+S still saves the one that was loaded.
TEST_F (SafetyTest, CommandSAfterAStarClickSavesTheLoadedPreset)
{
    showFolder (drums);
    clickRow (rowOf ("Kick"));
    const auto snare = drums.getChildFile ("Snare.K19Preset");
    const auto snareBefore = snare.loadFileAsString();

    clickStar (rowOf ("Snare"));
    EXPECT_TRUE (pm().listModel.isFavorite (snare));
    EXPECT_EQ (selectedFile(), drums.getChildFile ("Kick.K19Preset"));

    setParameter (*processor, pDriveSldr, 9.0f);
    EXPECT_TRUE (pm().list.keyPressed (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 's')));

    EXPECT_EQ (snare.loadFileAsString(), snareBefore);
    EXPECT_FLOAT_EQ (driveIn (drums.getChildFile ("Kick.K19Preset")), 9.0f);
}

// Where the trash refuses (here: a file stands where it should be), the
// user is asked before a preset is deleted for good.
TEST_F (SafetyTest, WhenTheTrashRefusesTheUserIsAsked)
{
    const auto trash = DesktopTrash::getHomeTrashFolder();
    trash.deleteRecursively();
    ASSERT_TRUE (trash.replaceWithText ("not a folder"));
    const auto kick = drums.getChildFile ("Kick.K19Preset");

    showFolder (drums);
    clickRow (rowOf ("Kick"));
    click (pm().deleteButton);
    click (pm().deletePanel.okButton);
    EXPECT_TRUE (kick.existsAsFile()) << "deleted without a word";
    ASSERT_TRUE (pm().deletePanel.isVisible());
    EXPECT_FALSE (pm().deletePanel.infoOnly);
    EXPECT_TRUE (pm().deletePanel.message.startsWith ("'Kick' could not be moved to the trash (")) << pm().deletePanel.message;
    EXPECT_TRUE (pm().deletePanel.message.endsWith ("). Delete it permanently?")) << pm().deletePanel.message;

    click (pm().deletePanel.cancelButton);
    EXPECT_TRUE (kick.existsAsFile());

    clickRow (rowOf ("Kick"));
    click (pm().deleteButton);
    EXPECT_EQ (pm().deletePanel.message, "Delete preset 'Kick'?") << "the question starts again";
    click (pm().deletePanel.okButton);
    click (pm().deletePanel.okButton);
    EXPECT_FALSE (kick.exists());
    EXPECT_EQ (listedNames(), juce::StringArray ("Default", "Snare"));
    trash.deleteFile();
}

// The favourites file is the user's: one that cannot be understood is kept
// as it is, and the star is refused with a word.
TEST_F (SafetyTest, AnUnreadableFavouritesFileIsKept)
{
    const auto settings = FavoritesStore::getSettingsFile();
    settings.getParentDirectory().createDirectory();
    ASSERT_TRUE (settings.replaceWithText ("<PROPERTIES><VALUE name=\"favoritePresets\" val=\"/a/b.K19Preset"));

    showFolder (drums);
    clickStar (rowOf ("Kick"));
    EXPECT_EQ (settings.loadFileAsString(), "<PROPERTIES><VALUE name=\"favoritePresets\" val=\"/a/b.K19Preset");
    EXPECT_TRUE (lastMessage().startsWith ("Favorites / The favorites were left as they are: " + settings.getFullPathName()))
        << lastMessage();
    EXPECT_FALSE (pm().listModel.isFavorite (drums.getChildFile ("Kick.K19Preset")));
}

// A linked folder is browsed and loaded from; every command that would
// change it is refused with a plain word, and nothing outside changes.
TEST_F (SafetyTest, ALinkedFolderIsBrowsedButNotChanged)
{
    const auto away = root.getChildFile ("Away");
    link (away, outside);
    makeBrowser();
    const auto outsideBefore = outside.findChildFiles (juce::File::findFilesAndDirectories, true, "*");
    const auto evilBefore = outside.getChildFile ("Evil.K19Preset").loadFileAsString();
    const juce::String refusal = "'Away' is a link to a folder outside the presets folder: its presets can be loaded here, not changed.";

    showFolder (away);
    EXPECT_EQ (listedNames(), juce::StringArray ("Evil"));
    clickRow (rowOf ("Evil"));
    EXPECT_FLOAT_EQ (drive(), 13.0f);
    setParameter (*processor, pDriveSldr, 4.0f);

    click (pm().saveButton);
    click (pm().overwritePanel.okButton);
    EXPECT_EQ (lastMessage(), "Error whilst saving / " + refusal);

    click (pm().saveAsButton);
    enterName (pm().saveAsPanel, "Fresh");
    EXPECT_EQ (lastMessage(), "Save Preset / " + refusal);

    clickRow (rowOf ("Evil"));
    click (pm().renameButton);
    EXPECT_EQ (lastMessage(), "Rename Preset / " + refusal);
    EXPECT_FALSE (pm().renamePanel.isVisible());

    click (pm().deleteButton);
    EXPECT_EQ (lastMessage(), "Delete Preset / " + refusal);
    EXPECT_FALSE (pm().deletePanel.isVisible());

    pm().list.deselectAllRows();
    click (pm().newFolderButton);
    EXPECT_EQ (lastMessage(), "New Folder / " + refusal);
    click (pm().renameButton);
    EXPECT_EQ (lastMessage(), "Rename Folder / " + refusal);
    click (pm().deleteButton);
    EXPECT_EQ (lastMessage(), "Delete Folder / " + refusal);

    EXPECT_EQ (outside.findChildFiles (juce::File::findFilesAndDirectories, true, "*"), outsideBefore);
    EXPECT_EQ (outside.getChildFile ("Evil.K19Preset").loadFileAsString(), evilBefore);
    EXPECT_TRUE (away.isSymbolicLink());
}

// A real folder named like the favourites row's path is a folder like any.
TEST_F (SafetyTest, ARealFolderNamedFavIsReachable)
{
    writePreset (*processor, root.getChildFile ("FAV/Stored.K19Preset"), 5.0f);
    makeBrowser();

    showFolder (root.getChildFile ("FAV"));
    EXPECT_FALSE (pm().listModel.isFavoritesMode());
    EXPECT_EQ (listedNames(), juce::StringArray ("Stored"));
    clickRow (0);
    EXPECT_FLOAT_EQ (drive(), 5.0f);

    clickFavorites();
    EXPECT_TRUE (pm().listModel.isFavoritesMode());
    EXPECT_TRUE (listedNames().isEmpty());
}

// Links to the whole disk and to the home folder do not make the browser
// read them when it opens.
TEST_F (SafetyTest, LinksToTheDiskAreNotReadWhenTheBrowserOpens)
{
    link (root.getChildFile ("Top"), juce::File ("/"));
    link (root.getChildFile ("Home"), juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    makeBrowser();
    openBrowser();

    for (const auto* name : { "Top", "Home" })
    {
        auto* item = pm().findItemForDir (pm().tree.getRootItem(), root.getChildFile (name));
        ASSERT_NE (item, nullptr) << name;
        EXPECT_EQ (item->getNumSubItems(), 0) << name;
    }
    EXPECT_EQ (pm().tree.getNumRowsInTree(), 5) << "favourites, presets, Drums, Home, Top";
}

//==============================================================================
// Load a preset, change it, click the name box (the list takes the keys),
// press Command/Ctrl+S: the preset is saved and the marker clears.
TEST_F (SafetyTest, CommandSSavesWhileTheListHasTheKeys)
{
    auto& peer = putOnDesktop();
    showFolder (drums);
    clickRow (rowOf ("Snare"), 2); // loads and closes the browser
    setParameter (*processor, pDriveSldr, 11.0f);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return processor->redDotState == 1; }, 8000));

    click (pm().presetNameBox);
    ASSERT_TRUE (pm().list.isVisible());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return pm().list.hasKeyboardFocus (false); }, 5000))
        << "the list should have the keys";
    ASSERT_TRUE (peer.handleKeyPress (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (selectedFile().getFileNameWithoutExtension(), "Snare") << "the last row: Down keeps it";
    setParameter (*processor, pDriveSldr, 11.0f);

    peer.handleKeyPress (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 's'));
    EXPECT_FLOAT_EQ (driveIn (drums.getChildFile ("Snare.K19Preset")), 11.0f);
    EXPECT_EQ (processor->redDotState, 0);
}

// A preset dragged from the list onto a folder: the tree stays where it
// was (not scrolled sideways) and the drag's picture is gone afterwards;
// it never had a window of its own.
TEST_F (SafetyTest, DroppingAPresetOnAFolderLeavesTheBrowserClean)
{
    writePreset (*processor, root.getChildFile ("Vocals/Lead.K19Preset"), 6.0f);
    makeBrowser();
    auto& peer = putOnDesktop();
    showFolder (drums);
    pm().resized();
    runPendingMessages();

    const auto childrenBefore = pm().getNumChildComponents();
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
    const auto targetItem = pm().findItemForDir (pm().tree.getRootItem(), root.getChildFile ("Vocals"));
    ASSERT_NE (targetItem, nullptr);

    const auto start = parent->getLocalPoint (rowComponent (rowOf ("Kick")), juce::Point<int> (60, 5)).toFloat();
    const auto rowArea = targetItem->getItemPosition (true);
    const auto end = parent->getLocalPoint (&pm().tree, juce::Point<int> (rowArea.getCentreX(), rowArea.getCentreY())).toFloat();

    const auto send = [&peer] (juce::Point<float> at, juce::ModifierKeys mods) {
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                               0.0f, juce::Time::currentTimeMillis());
        runPendingMessages();
    };
    const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    send (start, {});
    send (start, down);
    bool sawOwnWindow = false;
    for (int step = 1; step <= 30; ++step)
    {
        // Along the list, then over the tree's right edge and onto the folder.
        const auto along = step <= 20 ? start.translated (0.0f, (float) step) : start.translated (0.0f, 20.0f);
        const auto at = step <= 20 ? along : along + (end - along) * ((float) (step - 20) / 10.0f);
        send (at, down);
        sawOwnWindow = sawOwnWindow || juce::Desktop::getInstance().getNumComponents() > windowsBefore;
    }
    for (int i = 0; i < 10; ++i)
        send (end.translated (0.0f, (float) (i % 2)), down);
    send (end, {});

    EXPECT_FALSE (sawOwnWindow) << "the drag's picture had a window of its own";
    EXPECT_TRUE (root.getChildFile ("Vocals/Kick.K19Preset").existsAsFile());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return pm().getNumChildComponents() == childrenBefore; }, 3000))
        << "the drag's picture is still there";
    EXPECT_EQ (pm().tree.getViewport()->getViewPositionX(), 0);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
}

// A long name keeps the width of its letters in the name bar and ends in
// an ellipsis, where it was squeezed unreadable.
TEST_F (SafetyTest, ALongNameIsNotSqueezedInTheNameBar)
{
    // The distance from the first letter to the second, in pixels.
    const auto advance = [this] (const juce::String& name) {
        pm().presetNameBox.setButtonText (name);
        auto& box = pm().presetNameBox;
        const auto image = box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);
        const auto ground = image.getPixelAt (1, image.getHeight() / 2).getBrightness();
        juce::Array<int> starts;
        bool wasLit = false;
        for (int x = 4; x < image.getWidth() - 4 && starts.size() < 2; ++x)
        {
            bool lit = false;
            for (int y = 4; y < image.getHeight() - 4 && ! lit; ++y)
                lit = image.getPixelAt (x, y).getBrightness() > ground + 0.3f;
            if (lit && ! wasLit)
                starts.add (x);
            wasLit = lit;
        }
        return starts.size() == 2 ? starts[1] - starts[0] : -1;
    };

    const auto inAShortName = advance ("W W");
    const auto inALongName = advance (juce::String::repeatedString ("W ", 75));
    EXPECT_GT (inAShortName, 4);
    EXPECT_NEAR (inALongName, inAShortName, 1);
}

//==============================================================================
// Names in other scripts than Latin show wherever a name is shown: the list,
// the name bar and the rename panel's field (the display font alone shows
// nothing of "ドラム" or "Барабан", and leaves out the star of "Grüße ★").
TEST_F (SafetyTest, NamesInOtherScriptsShowInTheListTheNameBarAndTheRenamePanel)
{
    // Columns of the picture (inside its frame) with ink in them: pixels
    // that stand out from the ground beside the text.
    const auto litColumns = [] (const juce::Image& image, int fromX) {
        const auto ground = image.getPixelAt (juce::jmax (3, fromX), image.getHeight() / 2);
        // On black, as the panel's ground is: the bar is partly transparent.
        const auto onBlack = [] (juce::Colour c) { return juce::Colours::black.overlaidWith (c); };
        const auto standsOut = [ground = onBlack (ground), onBlack] (juce::Colour c) {
            c = onBlack (c);
            return std::abs ((int) c.getRed() - (int) ground.getRed()) + std::abs ((int) c.getGreen() - (int) ground.getGreen())
                       + std::abs ((int) c.getBlue() - (int) ground.getBlue())
                   > 60;
        };
        int lit = 0;
        for (int x = juce::jmax (3, fromX); x < image.getWidth() - 3; ++x)
        {
            bool any = false;
            for (int y = 3; y < image.getHeight() - 3 && ! any; ++y)
                any = standsOut (image.getPixelAt (x, y));
            lit += any ? 1 : 0;
        }
        return lit;
    };
    const auto snapshot = [] (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); };

    // The editor makes the display font everyone's default, as here.
    auto& defaults = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto previousDefault = defaults.getTypefaceForFont (juce::Font());
    defaults.setDefaultSansSerifTypeface (theme.typeface);
    const juce::ScopeGuard restore { [&] { defaults.setDefaultSansSerifTypeface (previousDefault); } };

    for (const auto* utf8 : { "Gr\xc3\xbc\xc3\x9f"
                              "e \xe2\x98\x85",
                              "\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0",
                              "\xd0\x91\xd0\xb0\xd1\x80\xd0\xb0\xd0\xb1\xd0\xb0\xd0\xbd" })
    {
        const juce::String name (juce::CharPointer_UTF8 { utf8 });
        const auto characters = name.removeCharacters (" ").length();
        writePreset (*processor, drums.getChildFile (name + ".K19Preset"), 4.0f);
        showFolder (drums);
        ASSERT_GE (rowOf (name), 0) << name;

        // Every character leaves a few columns of ink beside the star.
        auto* row = rowComponent (rowOf (name));
        ASSERT_NE (row, nullptr);
        const auto textStart = MListBoxModel::starArea (pm().list.getRowHeight()).getRight();
        EXPECT_GE (litColumns (snapshot (*row), textStart), 3 * characters) << "list: " << name;

        clickRow (rowOf (name), 2); // loads it and closes the browser
        ASSERT_EQ (pm().presetNameBox.getButtonText(), name);
        EXPECT_GE (litColumns (snapshot (pm().presetNameBox), 4), 3 * characters) << "name bar: " << name;

        showFolder (drums);
        clickRow (rowOf (name));
        click (pm().renameButton);
        ASSERT_TRUE (pm().renamePanel.isVisible());
        ASSERT_EQ (pm().renamePanel.editor.getText(), name);
        EXPECT_GE (litColumns (snapshot (pm().renamePanel.editor), 2), 3 * characters) << "rename field: " << name;
        click (pm().renamePanel.cancelButton);
    }
}

//==============================================================================
// The message box is drawn in the product's look: its ground, its amber, and
// the warning sign in a column of its own that the text never enters.
TEST (MessageBox, DrawnInTheProductsLookWithNothingOverlapping)
{
    const PhosphorTheme theme;
    auto box = VarnMessageBox::create ("Move Preset", "Some files could not be moved.\nKick.K19Preset: Permission denied.");
    ASSERT_NE (box, nullptr);
    ASSERT_GT (box->getWidth(), 0);
    const auto image = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f);
    const auto sign = VarnMessageBox::getIconArea (*box);

    EXPECT_EQ (image.getPixelAt (box->getWidth() / 2, box->getHeight() / 2 + 4).withAlpha (1.0f), theme.background)
        << "the ground";

    juce::Rectangle<int> buttons;
    for (auto* child : box->getChildren())
        if (dynamic_cast<juce::Button*> (child) != nullptr)
            buttons = buttons.isEmpty() ? child->getBounds() : buttons.getUnion (child->getBounds());
    ASSERT_FALSE (buttons.isEmpty());

    // Every lit pixel away from the frame is the sign, the text or the button.
    juce::Rectangle<int> text;
    bool signLit = false;
    for (int y = 2; y < image.getHeight() - 2; ++y)
        for (int x = 2; x < image.getWidth() - 2; ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (pixel.getBrightness() < theme.background.getBrightness() + 0.15f)
                continue;

            EXPECT_LT (std::abs (pixel.getHue() - theme.getColor (0.85f).getHue()), 0.05f) << "a foreign colour at " << x << "," << y;
            if (sign.expanded (1).contains (x, y))
                signLit = true;
            else if (! buttons.expanded (2).contains (x, y))
                text = text.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : text.getUnion ({ x, y, 1, 1 });
        }

    EXPECT_TRUE (signLit);
    ASSERT_FALSE (text.isEmpty());
    EXPECT_GE (text.getX(), sign.getRight() + 8) << "the text starts right of the sign";
    EXPECT_LT (text.getBottom(), buttons.getY()) << "the text ends above the button";
}
} // namespace
