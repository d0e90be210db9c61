/*
 * Renders the preset browser's folder tree on its own, from a throwaway folder structure made in
 * the temporary directory. TreeScene puts the tree under a shared root, with favorites first and
 * the presets folder second, and holds a text editor that stands in for the rename field. The
 * render function builds the folders, lays the scene out, selects one folder, opens another, fakes
 * a drag over a third and places the editor over a fourth. It then snapshots the scene, ends the
 * drag and deletes the folders again.
 */
#include "PresetTreeSnapshot.h"

#include "MessagePump.h"

#include "look/JuceCompat.h"
#include "look/PhosphorTheme.h"
#include "presets/MTreeView.h"
#include "presets/MTreeViewItem.h"
#include "presets/TreeLookAndFeels.h"

#include <memory>

namespace
{
// The tree as the preset browser shows it: black at 0xE6 behind it, row height
// and indent from the browser's layout proportions.
struct TreeScene : public juce::Component
{
    // The theme is held by reference, so it must outlive the scene; both look-and-feels take their
    // typeface from it.
    TreeScene (PhosphorTheme& t, const juce::File& presets)
        : theme (t)
    {
        treeLaf.theme = &theme;
        treeLaf.setDefaultSansSerifTypeface (theme.typeface);
        editorLaf.setDefaultSansSerifTypeface (theme.typeface);

        tree.theme = &theme;
        tree.setLookAndFeel (&treeLaf);
        tree.setDefaultOpenness (true);
        addAndMakeVisible (tree);

        root = std::make_unique<SuperRootItem>();
        // The favorites item points at a FAV child of the presets folder, which the render
        // function never creates.
        favorites = new FavoritesTreeItem (presets.getChildFile ("FAV"), {});
        presetsItem = new MTreeViewItem (presets, {});
        root->addSubItem (favorites, 0);
        root->addSubItem (presetsItem, 1);
        tree.setRootItem (root.get());
        // With the root hidden, favorites and presets show as the top-level rows.
        tree.setRootItemVisible (false);
        root->setSelected (true, true);
        // Called by hand with true, as though the presets item had just been opened.
        presetsItem->itemOpennessChanged (true);

        editor.setLookAndFeel (&editorLaf);
        editor.setColour (juce::TextEditor::textColourId, theme.getColor (0.85f));
        editor.setColour (juce::TextEditor::outlineColourId, theme.getColor (0.7f));
        editor.setFont (Varn::makeFont (theme.typeface, 15.0f));
        addAndMakeVisible (editor);
    }

    ~TreeScene() override
    {
        // Members are destroyed in reverse order, so root goes before tree; detaching it here
        // keeps the tree from pointing at a freed root, and the look-and-feels are cleared in the
        // same way.
        tree.setRootItem (nullptr);
        tree.setLookAndFeel (nullptr);
        editor.setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (theme.background);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xE6));
        g.fillRect (tree.getBounds());
    }

    void layOut (int width, int height)
    {
        setBounds (0, 0, width, height);
        tree.setBounds (getLocalBounds());
        // Indent and row height scale with the scene but never fall below 8 and 16 px; at 280 x
        // 300 the indent is 280 / 14 = 20 and the rows 300 / 14 = 21.
        tree.setIndentSize (juce::jmax (8, width / 14));

        const auto rowHeight = juce::jmax (16, height / 14);
        // Walks the items present at this point; each level is one indent narrower, so depth 1 at
        // width 280 gives 260, and the width never drops below 1.
        std::function<void (MTreeViewItem&, int)> size = [&] (MTreeViewItem& item, int depth) {
            item.setItemHeight (rowHeight);
            item.setItemWidth (juce::jmax (1, width - depth * tree.getIndentSize()));
            for (int i = 0; i < item.getNumSubItems(); ++i)
                size (*item.getSubItem (i), depth + 1);
        };
        size (*root, 0);
        settle();
    }

    void settle()
    {
        tree.resized();
        // Runs queued messages so deferred tree updates land before the caller reads positions or
        // takes the snapshot.
        Varn::Testing::runPendingMessages();
    }

    MTreeViewItem* find (const juce::File& folder) { return presetsItem->findItemForFolder (folder); }

    PhosphorTheme& theme;
    LookAndFeel_MTree treeLaf;
    TreeEditorLAF editorLaf;
    MTreeView tree;
    juce::TextEditor editor;
    std::unique_ptr<SuperRootItem> root;
    FavoritesTreeItem* favorites = nullptr;
    MTreeViewItem* presetsItem = nullptr;
};
} // namespace

juce::Image renderPresetTreeSnapshot (int width, int height, float intensity)
{
    // getNonexistentChildFile gives a fresh folder for each run, so an earlier run's files never
    // mix in.
    const auto presets = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("k19varn-tree-snapshot", {}, false)
                             .getChildFile ("Presets");

    // createDirectory also makes missing parents, so "Drums" and "Drums/Loops" come into being on
    // the way.
    for (const char* folder : { "Bass", "Drums/Kicks", "Drums/Loops/Take 2", "Drums/Loops/Take 10", "Keys", "Mastering" })
        presets.getChildFile (folder).createDirectory();

    presets.getChildFile ("Drums/Kicks/Punchy.K19Preset").replaceWithText ("x");

    // Declared outside the block so the scene and theme are gone before the folder they read is
    // deleted.
    juce::Image image;
    {
        PhosphorTheme theme;
        theme.setIntensity (intensity);
        TreeScene scene (theme, presets);
        scene.layOut (width, height);

        scene.find (presets.getChildFile ("Bass"))->setSelected (true, true);
        scene.find (presets.getChildFile ("Drums/Loops"))->setOpen (true);
        scene.settle();

        // A preset dragged over the Keys folder.
        const auto keys = scene.find (presets.getChildFile ("Keys"));
        const auto row = keys->getItemPosition (true);
        const auto files = juce::Array<juce::File> { presets.getChildFile ("Drums/Kicks/Punchy.K19Preset") };
        // The drop point is 20 px in from the Keys row's left edge and halfway down its height,
        // relative to the tree.
        const juce::DragAndDropTarget::SourceDetails drag (MTreeViewItem::makeFilesDescription (files), &scene.tree,
                                                           { row.getX() + 20, row.getY() + keys->getItemHeight() / 2 });
        scene.tree.itemDragEnter (drag);
        // Enter alone only starts the drag; the move places it over the Keys row.
        scene.tree.itemDragMove (drag);

        // The rename editor over the Mastering row.
        const auto mastering = scene.find (presets.getChildFile ("Mastering"));
        const auto editRow = mastering->getItemPosition (true);
        scene.editor.setBounds (editRow.getX(), editRow.getY(), width - editRow.getX() - 4, mastering->getItemHeight());
        scene.editor.setText ("Mastering bus", false);
        scene.settle();

        image = scene.createComponentSnapshot (scene.getLocalBounds(), true, 1.0f);
        // Ends the drag after the snapshot so no drag state is left when the scene is torn down.
        scene.tree.itemDragExit (drag);
    }

    // Deletes the whole temporary parent, not just Presets.
    presets.getParentDirectory().deleteRecursively();
    return image;
}
