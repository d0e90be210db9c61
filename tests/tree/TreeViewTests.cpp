/*
 * Google Test cases for the folder tree view. The fixture builds a scratch Presets folder into a
 * tree with a hidden root, a favourites row and a presets row. Most tests create folders, files or
 * links on disk, call build(), then check rows through item() and the fixture's root, presetsItem
 * and favorites pointers. The cases cover listing order, hidden entries, links, sideways scrolling
 * during a drag, keys, indent, selection, presses, drag descriptions, posted work after deletion,
 * saved openness and painted colours. The last test checks the tree look-and-feel's chevron on its
 * own.
 */
#include "TreeTestSupport.h"

#include "look/PhosphorTheme.h"
#include "presets/TreeLookAndFeels.h"

using TreeTest::TreeFixture;

namespace
{
// Builds a left-button event at p whose event and originating component are both c, with the press
// position and press time equal to the event's, so handlers see a press that has not moved;
// pressure is the default and orientation, rotation and tilt are zero.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, int clicks = 1)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return { source, p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, clicks, false };
}

struct TreeView : public TreeFixture
{
    /** The component that draws the rows (the viewport's content). */
    juce::Component& content() { return *tree.getViewport()->getViewedComponent(); }

    // Clicks row i at horizontal position x by sending a down and an up straight to the content
    // component, so the row click handling runs without a real mouse.
    void press (MTreeViewItem* i, int x)
    {
        const auto at = onRow (i, 0.5f, x).toFloat();
        auto& c = content();
        // onRow gives a point in the tree's coordinates, but the events go to the content inside
        // the viewport, so the point is converted first.
        const auto local = c.getLocalPoint (&tree, at);
        c.mouseDown (mouseAt (c, local));
        c.mouseUp (mouseAt (c, local));
    }
};
} // namespace

TEST_F (TreeView, FoldersListInNaturalOrderWithoutHiddenOnes)
{
    // Natural order puts B2 before B10 and a1 first despite its lowercase letter; a dot-name is
    // hidden, and "Only hidden" holds nothing but dot folders.
    for (const char* name : { "B10", "B2", "a1", ".hidden", "FAV", "Only hidden/.git", "Only hidden/.cache" })
        scratch.folder (juce::String ("Presets/") + name);
    // B2 holds a file but no folder, so it must still get no chevron.
    scratch.file ("Presets/B2/preset.K19Preset");
    build();

    EXPECT_EQ (childNames (presetsItem), juce::StringArray ({ "a1", "B2", "B10", "FAV", "Only hidden" }));
    // A folder whose only children are hidden is listed but looks empty.
    EXPECT_FALSE (item ("Only hidden")->mightContainSubItems()) << "no chevron";
    EXPECT_FALSE (item ("B2")->mightContainSubItems()) << "files are not rows";
    EXPECT_TRUE (presetsItem->mightContainSubItems());

    // The favourites row once at the top, the real folder once below presets.
    ASSERT_EQ (root->getNumSubItems(), 2);
    // The favourites row is checked by pointer and by its fixed unique name; FAV also shows as an
    // ordinary child of presets.
    EXPECT_EQ (root->getSubItem (0), favorites);
    EXPECT_EQ (root->getSubItem (0)->getUniqueName(), "virtual:FAVORITES");
}

TEST_F (TreeView, ComparatorPutsFoldersBeforeFiles)
{
    const auto folder = scratch.folder ("Presets/zz");
    const auto file = scratch.file ("Presets/aa.K19Preset");
    // missingItem points at a path that is never created, so it is neither folder nor file on
    // disk.
    MTreeViewItem folderItem (folder, nullptr), fileItem (file, nullptr), missingItem (presets.getChildFile ("ab"), nullptr);

    // Negative means the first argument sorts first; zz before aa shows that type outranks name.
    EXPECT_LT (MTreeItemFoldersFirstNaturalComparator::compareElements (&folderItem, &fileItem), 0);
    EXPECT_GT (MTreeItemFoldersFirstNaturalComparator::compareElements (&fileItem, &folderItem), 0);
    EXPECT_LT (MTreeItemFoldersFirstNaturalComparator::compareElements (&fileItem, &missingItem), 0);
}

// A link back to a folder above would build the tree forever.
TEST_F (TreeView, LinkBackToAnAncestorIsNotListed)
{
    scratch.folder ("Presets/A/B");
    ASSERT_TRUE (TreeTest::makeLink (presets.getChildFile ("A/B/up"), presets.getChildFile ("A")));
    // A/side points at C, which is not an ancestor of A, so it stays listed while B/up is dropped.
    ASSERT_TRUE (TreeTest::makeLink (presets.getChildFile ("A/side"), scratch.folder ("Presets/C")));
    build();

    // B lists nothing, because its only entry is the link back.
    EXPECT_EQ (childNames (item ("A/B")), juce::StringArray());
    EXPECT_EQ (childNames (item ("A")), juce::StringArray ({ "B", "side" }));
}

// A link to "/" or to the home folder is listed, but read only when the user
// opens it, one level at a time; finding a folder opens the way to it only.
TEST_F (TreeView, LinksToBigPlacesAreReadOnlyWhenOpened)
{
    // B gives a real nested folder to search for, while the two links stay unread.
    scratch.folder ("Presets/A/B");
    ASSERT_TRUE (TreeTest::makeLink (presets.getChildFile ("Top"), juce::File ("/")));
    ASSERT_TRUE (TreeTest::makeLink (presets.getChildFile ("Home"), juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
    build();

    for (const auto* name : { "Top", "Home" })
    {
        SCOPED_TRACE (name);
        auto* link = item (name);
        ASSERT_NE (link, nullptr);
        EXPECT_FALSE (link->isOpen());
        EXPECT_EQ (link->getNumSubItems(), 0);
        EXPECT_TRUE (link->mightContainSubItems()) << "it has a chevron";
    }
    // Each link is one closed row, and Home sorts before Top by name.
    EXPECT_EQ (tree.getNumRowsInTree(), 6) << "favourites, presets, A, B, Home, Top";

    // findItemForFolder returns the existing row for a listed folder and nullptr for one absent on
    // disk.
    EXPECT_EQ (root->findItemForFolder (presets.getChildFile ("A/B")), item ("A/B"));
    EXPECT_EQ (root->findItemForFolder (presets.getChildFile ("Gone")), nullptr);
    EXPECT_EQ (item ("Top")->getNumSubItems(), 0) << "opened by a search that does not lead there";

    // Opening reads one level; a search into it opens only the way.
    auto* top = item ("Top");
    // Searching under Top makes it read one level so the path can be matched; this needs /usr to
    // exist on the machine.
    ASSERT_NE (root->findItemForFolder (presets.getChildFile ("Top/usr")), nullptr);
    ASSERT_GT (top->getNumSubItems(), 0);
    // Every child of Top, usr included, is left closed and unread and is marked as reached through
    // a link.
    for (int i = 0; i < top->getNumSubItems(); ++i)
    {
        EXPECT_FALSE (top->getSubItem (i)->isOpen()) << top->getSubItem (i)->getFile().getFullPathName();
        EXPECT_EQ (top->getSubItem (i)->getNumSubItems(), 0);
        EXPECT_TRUE (top->getSubItem (i)->isThroughLink());
    }

    // Rebuilt after a change on disk, it is still read no further.
    presetsItem->refreshEntireTreeAsyncSelect (presets.getChildFile ("A"));
    settle();
    EXPECT_EQ (item ("Home")->getNumSubItems(), 0);
    EXPECT_TRUE (item ("A")->isSelected());
}

// The rows are as wide as the tree, yet the framework's content is a little
// wider and a drag near the right edge (where presets come in from the list)
// scrolled it sideways: "avorites", "esets" and no chevrons.
TEST_F (TreeView, ADragNearTheRightEdgeDoesNotScrollSideways)
{
    for (int i = 0; i < 5; ++i)
        scratch.folder ("Presets/F" + juce::String (i));
    const auto kick = scratch.file ("Presets/F0/Kick.K19Preset");
    build();
    for (auto* i : { (MTreeViewItem*) favorites, presetsItem, item ("F1"), item ("F2"), item ("F3") })
    {
        // Depth counts ancestors including the hidden root: favourites has depth 1 and F1 depth 2.
        int depth = 0;
        for (auto* p = i->getParentItem(); p != nullptr; p = p->getParentItem())
            ++depth;
        // Width plus indent equals the tree width; with indent 8 in a 300-wide tree, F1 starts at
        // x 16 and gets width 284.
        i->setItemWidth (tree.getWidth() - depth * tree.getIndentSize());
    }
    layout();

    const auto drag = MTreeViewItem::makeFilesDescription ({ kick });
    const juce::Point<int> nearTheEdge { tree.getWidth() - 4, onRow (item ("F2")).y };
    // Repeated moves give any edge scrolling several chances to shift the view.
    for (int i = 0; i < 10; ++i)
        tree.itemDragMove (details (drag, nearTheEdge));
    EXPECT_EQ (tree.getViewport()->getViewPositionX(), 0);

    // The drop must not scroll either, and it places Kick in F2.
    tree.itemDropped (details (drag, nearTheEdge));
    settle();
    EXPECT_EQ (tree.getViewport()->getViewPositionX(), 0);
    EXPECT_TRUE (presets.getChildFile ("F2/Kick.K19Preset").existsAsFile());
}

TEST_F (TreeView, KeysGoOnlyToTheCallback)
{
    // Sixty folders in a 200-pixel-high tree, with F3 selected.
    for (int i = 0; i < 60; ++i)
        scratch.folder ("Presets/F" + juce::String (i));
    build();
    tree.setBounds (0, 0, 300, 200);
    layout();
    item ("F3")->setSelected (true, true);

    juce::Array<juce::KeyPress> received;
    // The callback returns false, yet the checks below expect the viewport to report each key as
    // used and leave scroll and selection unchanged.
    tree.onKeyPress = [&] (const juce::KeyPress& k) {
        received.add (k);
        return false;
    };

    auto* viewport = tree.getViewport();
    for (const auto key : { juce::KeyPress::downKey, juce::KeyPress::pageDownKey, juce::KeyPress::endKey, juce::KeyPress::returnKey })
    {
        EXPECT_TRUE (viewport->keyPressed (juce::KeyPress (key)));
        EXPECT_EQ (viewport->getViewPositionY(), 0);
    }

    // Each of the four keys reached the callback once.
    EXPECT_EQ (received.size(), 4);
    EXPECT_TRUE (item ("F3")->isSelected());
}

TEST_F (TreeView, IndentIsEightUntilTheOwnerSetsIt)
{
    scratch.folder ("Presets/A");
    build();
    // -1 means the owner has chosen no indent.
    EXPECT_EQ (tree.indentSize, -1);
    // A sits two indents in, for presets and the hidden root above it.
    EXPECT_EQ (item ("A")->getItemPosition (true).getX(), 2 * 8) << "two ancestors, root hidden";

    // Writing the field directly takes effect once resized() has run.
    tree.indentSize = 18;
    tree.resized();
    layout();
    EXPECT_EQ (item ("A")->getItemPosition (true).getX(), 2 * 18);

    // -1 brings the fallback of 8 back.
    tree.setIndentSize (-1);
    layout();
    EXPECT_EQ (tree.getIndentSize(), 8);
}

TEST_F (TreeView, SelectionHelpersMoveThroughRows)
{
    for (const char* name : { "A", "A/A1", "B", "C" })
        scratch.folder (juce::String ("Presets/") + name);
    build();
    item ("A")->setSelected (true, true);

    // A is open, so one row down is its child A1.
    tree.moveSelectedRow (1);
    EXPECT_TRUE (item ("A/A1")->isSelected());
    // A step past the end stops at the last row, C.
    tree.moveSelectedRow (100);
    EXPECT_TRUE (item ("C")->isSelected());

    item ("A")->setSelected (true, true);
    // With A closed, A1 is no longer a row, and one step down lands on B.
    tree.toggleOpenSelectedItem();
    EXPECT_FALSE (item ("A")->isOpen());
    tree.moveSelectedRow (1);
    EXPECT_TRUE (item ("B")->isSelected());
}

// A press in the chevron column opens or closes without selecting; a press
// left of it does nothing; a press on the name selects and reports the folder.
TEST_F (TreeView, PressesOnARow)
{
    scratch.folder ("Presets/A/A1");
    scratch.folder ("Presets/B");
    build();
    auto* a = item ("A");
    const auto indent = tree.getIndentSize();
    // Left edge of A's name: the hidden root and presets each add one indent.
    const auto indentX = 2 * indent; // the presets row's children, root hidden

    // The middle of the chevron column just left of the name: A, open by default, closes and stays
    // unselected.
    press (a, indentX - indent / 2);
    EXPECT_FALSE (a->isOpen());
    EXPECT_FALSE (a->isSelected());

    // Two pixels left of the chevron column, in the parent's indent: nothing changes and no click
    // is reported.
    press (a, indentX - indent - 2);
    EXPECT_FALSE (a->isOpen());
    EXPECT_FALSE (a->isSelected());
    EXPECT_TRUE (clicks.isEmpty());

    // Twenty pixels into the name: selects A alone and reports its folder through the click
    // recorder.
    press (a, indentX + 20);
    EXPECT_TRUE (a->isSelected());
    EXPECT_TRUE (clicks.contains (a->getFile()));
    EXPECT_FALSE (item ("B")->isSelected());
}

// Folder rows drag as folders; the favourites row only while its folder
// exists, the invisible root never.
TEST_F (TreeView, DragDescriptions)
{
    scratch.folder ("Presets/A");
    build();
    juce::File dragged;

    ASSERT_TRUE (MTreeViewItem::parseDirDrag (item ("A")->getDragSourceDescription(), dragged));
    EXPECT_EQ (dragged, presets.getChildFile ("A"));
    ASSERT_TRUE (MTreeViewItem::parseDirDrag (presetsItem->getDragSourceDescription(), dragged));
    EXPECT_EQ (dragged, presets);
    // The favourites row has no description while FAV is missing; the root never has one.
    EXPECT_TRUE (favorites->getDragSourceDescription().isVoid());
    EXPECT_TRUE (root->getDragSourceDescription().isVoid());

    // No rebuild follows, so the description reflects the disk when it is asked for.
    scratch.folder ("Presets/FAV");
    EXPECT_TRUE (MTreeViewItem::parseDirDrag (favorites->getDragSourceDescription(), dragged));

    juce::Array<juce::File> files;
    // A file description with no files is rejected, and so are a folder description and a plain
    // string.
    EXPECT_FALSE (MTreeViewItem::parseFilesDrag (MTreeViewItem::makeFilesDescription ({}), files)) << "nothing to drop";
    EXPECT_FALSE (MTreeViewItem::parseFilesDrag (item ("A")->getDragSourceDescription(), files));
    EXPECT_FALSE (MTreeViewItem::parseDirDrag (juce::var ("dir"), dragged));
}

// Rebuilds and layout requests are posted; a tree or panel deleted before
// they run is left alone.
TEST_F (TreeView, PostedWorkOutlivesNothing)
{
    scratch.folder ("Presets/A/B");
    // This test builds its own tree inside a parent component, so it can destroy both while their
    // work is still queued.
    auto panel = std::make_unique<juce::Component>();
    auto local = std::make_unique<MTreeView>();
    panel->addAndMakeVisible (*local);
    local->setDefaultOpenness (true);

    auto localRoot = std::make_unique<SuperRootItem>();
    auto* localPresets = new MTreeViewItem (presets, clickRecorder());
    localRoot->addSubItem (new FavoritesTreeItem (presets.getChildFile ("FAV"), {}), 0);
    localRoot->addSubItem (localPresets, 1);
    local->setRootItem (localRoot.get());
    localPresets->itemOpennessChanged (true); // posts the panel's resized()
    // Posts a rebuild that would select A/B.
    localPresets->getSubItem (0)->refreshEntireTreeAsyncSelect (presets.getChildFile ("A/B"));

    // The root is detached before it is deleted, then the tree and panel go, and only then do the
    // queued messages run.
    local->setRootItem (nullptr);
    localRoot.reset();
    local.reset();
    panel.reset();
    Varn::Testing::runPendingMessages();
    EXPECT_TRUE (clicks.isEmpty());
}

TEST_F (TreeView, OpennessStateCarriesClosedFoldersOnly)
{
    scratch.folder ("Presets/A/A1");
    scratch.folder ("Presets/B/B1");
    build();
    // With every folder open there is nothing to save.
    EXPECT_EQ (presetsItem->getOpennessState(), nullptr) << "all open by default";

    item ("B")->setOpen (false);
    const auto state = presetsItem->getOpennessState();
    ASSERT_NE (state, nullptr);

    // Clearing and reopening rebuilds the children open, so the saved state alone must close B
    // again.
    presetsItem->clearSubItems();
    presetsItem->itemOpennessChanged (true);
    EXPECT_TRUE (item ("B")->isOpen());
    // Restoring closes B and leaves A open.
    presetsItem->restoreOpennessState (*state);
    EXPECT_FALSE (item ("B")->isOpen());
    EXPECT_TRUE (item ("A")->isOpen());
}

//==============================================================================
namespace
{
// Paints onto an opaque black image so translucent fills can be compared through over().
juce::Image paintTree (MTreeView& tree)
{
    juce::Image image (juce::Image::RGB, tree.getWidth(), tree.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        tree.paintEntireComponent (g, true);
    }
    return image;
}

// The colour a fill shows when drawn over ground, which is black by default.
juce::Colour over (juce::Colour fill, juce::Colour ground = juce::Colours::black)
{
    return ground.overlaidWith (fill);
}

// Compares red, green and blue within tolerance and ignores alpha.
bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

// The selected row is filled across the whole row, in the theme's colour
// when there is one; the other rows stay clear.
TEST_F (TreeView, SelectedRowFill)
{
    scratch.folder ("Presets/A");
    scratch.folder ("Presets/B");
    build();
    item ("A")->setSelected (true, true);
    PhosphorTheme theme;

    // Runs once with no theme and once with the theme; the theme stays set after the loop.
    for (auto* t : { (PhosphorTheme*) nullptr, &theme })
    {
        tree.theme = t;
        layout();
        const auto image = paintTree (tree);
        // getSelectedRowColour follows whichever theme is set, so the expected value changes with
        // each pass.
        const auto expected = over (tree.getSelectedRowColour());
        const auto a = onRow (item ("A")).y;
        const auto b = onRow (item ("B")).y;

        // x = 2 lies in the indent, left of where A's row starts.
        EXPECT_TRUE (near (image.getPixelAt (2, a), expected)) << "the indent is filled too";
        EXPECT_TRUE (near (image.getPixelAt (tree.getWidth() - 3, a), expected));
        // B is not selected and stays the black background.
        EXPECT_TRUE (near (image.getPixelAt (tree.getWidth() - 3, b), juce::Colours::black));
    }

    // With a theme, the fill is the theme's colour at 0.7 with a fixed alpha.
    EXPECT_EQ (tree.getSelectedRowColour(), theme.getColor (0.7f).withAlpha ((juce::uint8) 0x59));
}

// Draws the closed chevron on a transparent 18 by 20 image, then samples one pixel on its stroke
// and one away from it.
TEST (TreeLook, ChevronColourAndShape)
{
    LookAndFeel_MTree laf;
    PhosphorTheme theme;
    const juce::Rectangle<float> area (0.0f, 0.0f, 18.0f, 20.0f);

    struct Case
    {
        PhosphorTheme* theme;
        bool mouseOver;
        juce::Colour expected;
    };

    // Without a theme the chevron is white and fully opaque only under the mouse; with a theme it
    // takes the theme's colour at 0.85. The red passed as the background colour appears in no
    // expected value.
    for (const auto& c : { Case { nullptr, false, juce::Colours::white.withAlpha ((juce::uint8) 0xE6) },
                           Case { nullptr, true, juce::Colours::white },
                           Case { &theme, false, theme.getColor (0.85f).withAlpha ((juce::uint8) 0xE6) } })
    {
        laf.theme = c.theme;
        juce::Image image (juce::Image::ARGB, 18, 20, true);
        {
            juce::Graphics g (image);
            laf.drawTreeviewPlusMinusBox (g, area, juce::Colours::red, false, c.mouseOver);
        }

        // The middle of the closed chevron's upper stroke, from
        // (cx - 0.4 r, cy - r) to (cx + 0.6 r, cy) with r = 6.3.
        const auto onStroke = image.getPixelAt (9, 6);
        EXPECT_TRUE (near (onStroke, c.expected, 8)) << onStroke.toDisplayString (true);
        EXPECT_NEAR (onStroke.getAlpha(), c.expected.getAlpha(), 10);
        // (3, 16) lies outside the chevron and stays transparent.
        EXPECT_EQ (image.getPixelAt (3, 16).getAlpha(), 0);
    }

    const auto open = LookAndFeel_MTree::makeChevron (area, true).getBounds();
    // The open chevron reaches 0.35 of the width on each side of the centre: 2 × 0.35 × 18 = 12.6
    // wide, centred on x = 9. The same 0.35 × 18 gives r = 6.3 above.
    EXPECT_NEAR (open.getWidth(), 2.0f * 0.35f * 18.0f, 0.01f);
    EXPECT_NEAR (open.getCentreX(), 9.0f, 0.01f);
    MTreeView tree;
    tree.setLookAndFeel (&laf);
    EXPECT_FALSE (laf.areLinesDrawnForMTreeView (tree));
    // The tree keeps its own fallback indent even with this look-and-feel set.
    EXPECT_EQ (tree.getIndentSize(), MTreeView::fallbackIndent) << "the look-and-feel's indent is not used";
    tree.setLookAndFeel (nullptr);
}
