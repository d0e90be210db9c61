/*
 * Drives the preset browser's tree through the fixture's drag-over and drop calls, then checks the
 * files on disk, the rows rebuilt from disk, the selected row and the recorded message boxes.
 * Drags from inside the tree are folder or file descriptions made by MTreeViewItem; files from
 * outside go through the tree's file-drag calls. Where a drop lands is chosen with onRow and a
 * fraction of the row height, and a held Shift turns a move into a copy. The fixture starts from
 * Drums (Kick, Loops/Loop, Loops/Deep), Bass (Sub) and an empty Keys.
 */
#include "TreeTestSupport.h"

using TreeTest::TreeFixture;

namespace
{
// Written as title " / " text, the form in which lastMessage joins a recorded box.
const juce::String kExists = "Move Folder / A folder with the same name already exists here.";

juce::var dirDrag (const juce::File& folder)
{
    return MTreeViewItem::makeDirDescription (folder);
}

juce::var presetsDrag (std::initializer_list<juce::File> files)
{
    return MTreeViewItem::makeFilesDescription (juce::Array<juce::File> (files));
}

struct TreeDrops : public TreeFixture
{
    // build runs after the files exist so the tree reads them, with every folder open.
    TreeDrops()
    {
        scratch.file ("Presets/Drums/Kick.K19Preset");
        scratch.file ("Presets/Drums/Loops/Loop.K19Preset");
        scratch.folder ("Presets/Drums/Loops/Deep");
        scratch.file ("Presets/Bass/Sub.K19Preset");
        scratch.folder ("Presets/Keys");
        build();
    }
};
} // namespace

TEST_F (TreeDrops, FolderMovesOntoAFolderAndCopiesWithShift)
{
    // dragOver is true only when both the insert point and the target group are highlighted.
    ASSERT_TRUE (dragOver (dirDrag (presets.getChildFile ("Bass")), onRow (item ("Keys"))));

    drop (dirDrag (presets.getChildFile ("Bass")), onRow (item ("Keys")));
    EXPECT_TRUE (presets.getChildFile ("Keys/Bass/Sub.K19Preset").existsAsFile());
    EXPECT_FALSE (presets.getChildFile ("Bass").exists());
    EXPECT_TRUE (messages.empty()) << lastMessage();
    ASSERT_NE (item ("Keys/Bass"), nullptr) << "the tree is rebuilt from disk";
    EXPECT_EQ (item ("Bass"), nullptr);
    EXPECT_TRUE (item ("Keys")->isSelected());
    // The fixture's click recorder holds Keys, so dropping also acts as a click on the target
    // folder.
    EXPECT_TRUE (clicks.contains (presets.getChildFile ("Keys")));

    // The final true holds Shift, so Bass is copied into Deep and also stays in Keys.
    drop (dirDrag (presets.getChildFile ("Keys/Bass")), onRow (item ("Drums/Loops/Deep")), true);
    EXPECT_TRUE (presets.getChildFile ("Drums/Loops/Deep/Bass/Sub.K19Preset").existsAsFile());
    EXPECT_TRUE (presets.getChildFile ("Keys/Bass/Sub.K19Preset").existsAsFile());
    EXPECT_NE (item ("Drums/Loops/Deep/Bass"), nullptr);
    EXPECT_TRUE (item ("Drums/Loops/Deep")->isSelected());
}

// With Shift a folder may be copied into its own child or grandchild; the
// copy holds the folder as it was and does not contain itself again.
TEST_F (TreeDrops, ShiftCopyIntoOwnSubtreeDoesNotRecurse)
{
    // target is the folder expected to receive the copy; row and fraction place the drop.
    struct Into
    {
        const char* target;
        const char* row; // Loops is open: its own row's middle drops beside it
        float fraction;
    };

    // At 0.1 the point sits near the top of Deep's row, between Loops' children, so Loops is the
    // target; at 0.5 Deep itself is.
    for (const auto& into : { Into { "Drums/Loops", "Drums/Loops/Deep", 0.1f }, Into { "Drums/Loops/Deep", "Drums/Loops/Deep", 0.5f } })
    {
        SCOPED_TRACE (into.target);
        const auto before = scratch.listing ("Presets/Drums");
        const auto drag = dirDrag (presets.getChildFile ("Drums"));

        // Without Shift this would be a move into its own subtree, which the tree refuses.
        EXPECT_FALSE (dragOver (drag, onRow (item (into.row), into.fraction))) << "refused without Shift";
        drop (drag, onRow (item (into.row), into.fraction), true);

        EXPECT_TRUE (messages.empty()) << lastMessage();
        EXPECT_EQ (scratch.listing ("Presets/" + juce::String (into.target) + "/Drums"), before);
        EXPECT_TRUE (item (into.target)->isSelected());
        // Removing the copy and rebuilding lets the next case start from the original tree.
        presets.getChildFile (juce::String (into.target) + "/Drums").deleteRecursively();
        build();
    }
}

// Where the insert rules point at the invisible root (no folder of its own)
// a drop would reach the file system's top: nothing is highlighted or moved.
TEST_F (TreeDrops, RefusedTargetsShowNothingAndChangeNothing)
{
    const auto drums = presets.getChildFile ("Drums");
    const auto kick = presets.getChildFile ("Drums/Kick.K19Preset");
    // Created after build; the listing taken below includes them, so any refused drop must leave
    // them as well.
    const auto defaultPreset = scratch.file ("Presets/Default.K19Preset");
    const auto text = scratch.file ("Presets/notes.txt");

    struct Refusal
    {
        const char* what;
        juce::var description;
        juce::Point<int> at;
        bool shift;
    };

    // Each case must show no highlight, change nothing on disk and, checked after the loop, raise
    // no message at all.
    const Refusal refusals[] = {
        { "folder onto its grandchild", dirDrag (drums), onRow (item ("Drums/Loops/Deep")), false },
        { "folder below the last row", dirDrag (drums), belowLastRow(), false },
        { "folder copy below the last row", dirDrag (drums), belowLastRow(), true },
        { "folder between the top rows", dirDrag (drums), onRow (favorites, 0.9f), false },
        { "folder on the open presets row", dirDrag (drums), onRow (presetsItem), true },
        { "missing folder", dirDrag (presets.getChildFile ("Gone")), onRow (item ("Keys")), false },
        { "the default preset", presetsDrag ({ kick, defaultPreset }), onRow (item ("Keys")), false },
        { "a file that is not a preset", presetsDrag ({ text }), onRow (item ("Keys")), false },
        { "presets on the favourites row without its folder", presetsDrag ({ kick }), onRow (favorites), false },
        { "presets below the last row", presetsDrag ({ kick }), belowLastRow(), false },
        { "an unknown drag", juce::var ("text"), onRow (item ("Keys")), false },
    };

    // Taken after the extra files exist, so every refusal is compared against the same full
    // listing.
    const auto withExtras = scratch.listing();

    for (const auto& r : refusals)
    {
        SCOPED_TRACE (r.what);
        EXPECT_FALSE (dragOver (r.description, r.at, r.shift));
        drop (r.description, r.at, r.shift);
        EXPECT_EQ (scratch.listing(), withExtras);
    }

    EXPECT_TRUE (messages.empty()) << lastMessage();
}

TEST_F (TreeDrops, FolderOntoItsOwnParentReportsTheExistingFolder)
{
    const auto before = scratch.listing();

    for (const bool shift : { false, true })
    {
        // Cleared each pass so the message checked comes from this drop alone.
        messages.clear();
        // Between Drums' children: Drums itself is the target.
        drop (dirDrag (presets.getChildFile ("Drums/Loops")), onRow (item ("Drums/Loops"), 0.1f), shift);
        EXPECT_EQ (lastMessage(), kExists);
        EXPECT_EQ (scratch.listing(), before);
    }
}

// A clash skips that one file; the others are moved or copied and stay
// where they went, and the message names the operation.
TEST_F (TreeDrops, PresetClashesAreReportedAndTheRestIsDone)
{
    // Keys already holds a Kick with its own text, so one of the two dragged presets clashes.
    scratch.file ("Presets/Keys/Kick.K19Preset", "keys' own");
    const auto kick = presets.getChildFile ("Drums/Kick.K19Preset");
    const auto sub = presets.getChildFile ("Bass/Sub.K19Preset");

    drop (presetsDrag ({ kick, sub }), onRow (item ("Keys")));
    // Sub moves and Kick stays where it was, and the existing Kick in Keys keeps its text.
    EXPECT_EQ (lastMessage(), "Move Preset / Some files could not be moved.\nKick.K19Preset: a preset of that name is already there.");
    EXPECT_TRUE (presets.getChildFile ("Keys/Sub.K19Preset").existsAsFile());
    EXPECT_FALSE (sub.exists());
    EXPECT_TRUE (kick.existsAsFile());
    EXPECT_EQ (presets.getChildFile ("Keys/Kick.K19Preset").loadFileAsString(), "keys' own");
    EXPECT_TRUE (item ("Keys")->isSelected());

    messages.clear();
    // At 0.1 of Deep's row the target is Loops, as in the subtree copy test above.
    const auto intoLoops = onRow (item ("Drums/Loops/Deep"), 0.1f);
    drop (presetsDrag ({ kick }), intoLoops, true);
    EXPECT_TRUE (messages.empty()) << lastMessage();
    EXPECT_TRUE (presets.getChildFile ("Drums/Loops/Kick.K19Preset").existsAsFile());
    EXPECT_TRUE (kick.existsAsFile());

    // The same copy a second time finds the Kick made by the first and reports it, this time
    // naming a copy.
    drop (presetsDrag ({ kick }), onRow (item ("Drums/Loops/Deep"), 0.1f), true);
    EXPECT_EQ (lastMessage(), "Copy Preset / Some files could not be copied.\nKick.K19Preset: a preset of that name is already there.");
}

TEST_F (TreeDrops, FilesFromOutsideAreCopiedNeverMoved)
{
    const auto a = scratch.file ("Downloads/A.K19Preset", "a");
    const auto b = scratch.file ("Downloads/Sub.K19Preset", "b");
    const auto defaultPreset = scratch.file ("Downloads/default.K19Preset");

    // default.K19Preset in the dragged set refuses the whole drag, including the valid A.
    tree.fileDragEnter ({ a.getFullPathName(), defaultPreset.getFullPathName() }, 100, onRow (item ("Bass")).y);
    EXPECT_EQ (tree.getInsertPointHighlight(), nullptr) << "a default preset refuses the whole drag";
    tree.fileDragExit ({});

    dropFiles ({ a.getFullPathName(), b.getFullPathName() }, onRow (item ("Bass")));
    EXPECT_EQ (lastMessage(), "Import Preset / Some files could not be copied.\nSub.K19Preset: a preset of that name is already there.");
    EXPECT_EQ (presets.getChildFile ("Bass/A.K19Preset").loadFileAsString(), "a");
    // "x" is the default text ScratchFolder::file gave Bass/Sub, so the outside Sub, holding "b",
    // did not replace it.
    EXPECT_EQ (presets.getChildFile ("Bass/Sub.K19Preset").loadFileAsString(), "x");
    // The outside source still exists: outside files are copied even without Shift.
    EXPECT_TRUE (a.existsAsFile());
    EXPECT_TRUE (item ("Bass")->isSelected());
}

// The favourites row stands for a folder that may not exist yet: a move
// needs it, a copy creates it.
TEST_F (TreeDrops, FolderOnTheFavouritesRow)
{
    // The favourites row stands for Presets/FAV, which does not exist yet, so the move fails and
    // Keys stays.
    drop (dirDrag (presets.getChildFile ("Keys")), onRow (favorites));
    EXPECT_TRUE (lastMessage().startsWith ("Move Folder / Move failed. Check permissions or disk.\nKeys: ")) << lastMessage();
    EXPECT_TRUE (presets.getChildFile ("Keys").isDirectory());

    messages.clear();
    // With Shift the copy creates FAV and puts Keys inside it.
    drop (dirDrag (presets.getChildFile ("Keys")), onRow (favorites), true);
    EXPECT_TRUE (messages.empty()) << lastMessage();
    EXPECT_TRUE (presets.getChildFile ("FAV/Keys").isDirectory());
}

TEST_F (TreeDrops, LinkedFolderLeadingOutsideTakesNoDrops)
{
    const auto outside = scratch.folder ("Elsewhere");
    ASSERT_TRUE (TreeTest::makeLink (presets.getChildFile ("Away"), outside));
    // Rebuilt after the link is made so a row for Away exists.
    build();
    ASSERT_NE (item ("Away"), nullptr);

    // The row refuses, so a drop there goes to the presets folder beside it.
    holdShift (true);
    // Shift is held here so that even a folder copy onto Away is refused.
    EXPECT_FALSE (item ("Away")->isInterestedInDragSource (details (dirDrag (presets.getChildFile ("Keys")), {})));
    holdShift (false);
    EXPECT_FALSE (item ("Away")->isInterestedInDragSource (details (presetsDrag ({ presets.getChildFile ("Bass/Sub.K19Preset") }), {})));
    EXPECT_FALSE (item ("Away")->isInterestedInFileDrag ({ presets.getChildFile ("Bass/Sub.K19Preset").getFullPathName() }));
    // Keys accepts the same drag, so the refusals come from where Away leads, not from the drag.
    EXPECT_TRUE (item ("Keys")->isInterestedInDragSource (details (presetsDrag ({ presets.getChildFile ("Bass/Sub.K19Preset") }), {})));
    drop (dirDrag (presets.getChildFile ("Keys")), onRow (item ("Away")));
    drop (presetsDrag ({ presets.getChildFile ("Bass/Sub.K19Preset") }), onRow (item ("Away")));
    EXPECT_TRUE (scratch.listing ("Elsewhere").isEmpty());
}

// The rebuild after a drop reads the disk again (so changes made outside
// the program show) and keeps closed folders closed.
TEST_F (TreeDrops, RebuildReadsTheDiskAndKeepsClosedFoldersClosed)
{
    // Drums is closed and a folder is made on disk behind the tree's back; both must survive the
    // rebuild that follows the drop.
    item ("Drums")->setOpen (false);
    scratch.folder ("Presets/Bass/Made Outside");

    drop (presetsDrag ({ presets.getChildFile ("Drums/Kick.K19Preset") }), onRow (item ("Bass")));

    ASSERT_NE (item ("Drums"), nullptr);
    EXPECT_FALSE (item ("Drums")->isOpen());
    EXPECT_TRUE (item ("Bass")->isOpen());
    EXPECT_TRUE (item ("Bass")->isSelected());
    EXPECT_NE (item ("Bass/Made Outside"), nullptr);
    EXPECT_TRUE (presets.getChildFile ("Bass/Kick.K19Preset").existsAsFile());
}
