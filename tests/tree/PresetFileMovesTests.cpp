/*
 * Tests the preset file layer's transferFile and transferFolder in a scratch Presets folder. Each
 * test lays out files through the fixture's ScratchFolder, calls one transfer with a source, a
 * destination folder, the presets root and a copy flag, then checks both the returned Result and
 * the files left on disk. It covers copies into the folder's own subtree, refused moves there,
 * destinations that already exist, destinations reached through symbolic links, and a missing
 * target folder that only a copy creates.
 */
#include "TreeTestSupport.h"

#include "presets/PresetFileMoves.h"
#include "presets/VXUtils.h"

using PresetFileMoves::Result;

namespace
{
// scratch is declared before presets because members are built in declaration order, so the
// scratch root exists when presets is made below it.
struct FileMoves : public ::testing::Test
{
    TreeTest::ScratchFolder scratch;
    juce::File presets = scratch.folder ("Presets");
};
} // namespace

// A copy into the copied folder's own subtree holds what the folder held
// before, once: it never copies the copy being made.
TEST_F (FileMoves, CopyIntoOwnSubtreeCopiesTheOriginalContentOnce)
{
    // The targets are a child and then a grandchild of A; the copy lands at target/A, inside the
    // tree being copied.
    for (const juce::String target : { "A/B", "A/B/C" })
    {
        SCOPED_TRACE (target);
        // Removing A first makes the second pass start from the same two files, and it also clears
        // the copy the first pass made.
        presets.getChildFile ("A").deleteRecursively();
        scratch.file ("Presets/A/one.K19Preset", "1");
        scratch.file ("Presets/A/B/C/two.K19Preset", "2");
        // Taken before the copy: if the copy walked its own growing output, target/A would list an
        // extra nested A and no longer match.
        const auto before = scratch.listing ("Presets/A");

        // ASSERT ends the test on failure, so the listing checks never read a copy that was not
        // made.
        ASSERT_EQ (PresetFileMoves::transferFolder (presets.getChildFile ("A"), presets.getChildFile (target), presets, true),
                   Result::done);

        EXPECT_EQ (scratch.listing ("Presets/" + target + "/A"), before);
        EXPECT_EQ (presets.getChildFile (target + "/A/one.K19Preset").loadFileAsString(), "1");
    }
}

TEST_F (FileMoves, MoveIntoOwnSubtreeFailsAndLeavesEverything)
{
    scratch.file ("Presets/A/B/one.K19Preset");
    const auto before = scratch.listing();

    // The false flag asks for a move; a folder cannot move into its own child, so the whole
    // scratch listing must stay as it was.
    EXPECT_EQ (PresetFileMoves::transferFolder (presets.getChildFile ("A"), presets.getChildFile ("A/B"), presets, false),
               Result::failed);
    EXPECT_EQ (scratch.listing(), before);
}

// Nothing that exists is replaced, whether a file or a folder stands there.
TEST_F (FileMoves, ExistingDestinationIsNeverOverwritten)
{
    // Each pass rewrites the four files, so the copy pass starts from the same layout as the move
    // pass.
    for (const bool copy : { false, true })
    {
        SCOPED_TRACE (copy ? "copy" : "move");
        scratch.file ("Presets/a.K19Preset", "new");
        scratch.file ("Presets/T/a.K19Preset", "old");
        scratch.file ("Presets/F/inner.K19Preset", "new");
        scratch.file ("Presets/T/F/keep.K19Preset", "old");

        // T already holds a.K19Preset, and below it T already holds a folder named F.
        EXPECT_EQ (PresetFileMoves::transferFile (presets.getChildFile ("a.K19Preset"), presets.getChildFile ("T"), presets, copy),
                   Result::destinationExists);
        EXPECT_EQ (PresetFileMoves::transferFolder (presets.getChildFile ("F"), presets.getChildFile ("T"), presets, copy),
                   Result::destinationExists);

        EXPECT_EQ (presets.getChildFile ("T/a.K19Preset").loadFileAsString(), "old");
        EXPECT_EQ (scratch.listing ("Presets/T/F"), juce::StringArray ("keep.K19Preset"));
        EXPECT_TRUE (presets.getChildFile ("a.K19Preset").existsAsFile());
        EXPECT_TRUE (presets.getChildFile ("F/inner.K19Preset").existsAsFile());
    }
}

// A folder inside the presets folder that links elsewhere leads outside it:
// nothing is written there, and a link to a folder inside stays usable.
TEST_F (FileMoves, DestinationsThroughLinksStayInsideThePresetsFolder)
{
    // Away links to a folder outside Presets, while Near links to Real, which lies inside it.
    const auto outside = scratch.folder ("Elsewhere");
    ASSERT_TRUE (TreeTest::makeLink (presets.getChildFile ("Away"), outside));
    ASSERT_TRUE (TreeTest::makeLink (presets.getChildFile ("Near"), scratch.folder ("Presets/Real")));
    const auto preset = scratch.file ("Presets/p.K19Preset");
    scratch.folder ("Presets/Folder");

    for (const bool copy : { false, true })
    {
        EXPECT_EQ (PresetFileMoves::transferFile (preset, presets.getChildFile ("Away"), presets, copy),
                   Result::outsidePresetsFolder);
        EXPECT_EQ (PresetFileMoves::transferFolder (presets.getChildFile ("Folder"), presets.getChildFile ("Away"), presets, copy),
                   Result::outsidePresetsFolder);
    }

    EXPECT_TRUE (scratch.listing ("Elsewhere").isEmpty());
    // A move through the inside link succeeds and the file turns up in the link's real folder.
    EXPECT_EQ (PresetFileMoves::transferFile (preset, presets.getChildFile ("Near"), presets, false), Result::done);
    EXPECT_TRUE (presets.getChildFile ("Real/p.K19Preset").existsAsFile());
    // A path through Away, an empty File and the scratch root (the parent of Presets) are all
    // outside; the presets folder counts as inside itself.
    EXPECT_FALSE (VXUtils::isFolderOrInside (presets, presets.getChildFile ("Away/x")));
    EXPECT_FALSE (VXUtils::isFolderOrInside (presets, juce::File()));
    EXPECT_FALSE (VXUtils::isFolderOrInside (presets, scratch.root));
    EXPECT_TRUE (VXUtils::isFolderOrInside (presets, presets));
}

TEST_F (FileMoves, CopyCreatesAMissingTargetFolderAndMoveDoesNot)
{
    scratch.file ("Presets/F/p.K19Preset");
    const auto missing = presets.getChildFile ("FAV");

    // FAV does not exist: the move fails and does not create it, while the copy below creates it
    // and keeps the source.
    EXPECT_EQ (PresetFileMoves::transferFolder (presets.getChildFile ("F"), missing, presets, false), Result::failed);
    EXPECT_FALSE (missing.exists());

    EXPECT_EQ (PresetFileMoves::transferFolder (presets.getChildFile ("F"), missing, presets, true), Result::done);
    EXPECT_TRUE (missing.getChildFile ("F/p.K19Preset").existsAsFile());
    EXPECT_TRUE (presets.getChildFile ("F/p.K19Preset").existsAsFile());
}
