// Building the preset folder tree from disk: 2,000 presets in 50 folders on
// three levels, read, sorted and laid out as the preset browser does it.

#include "MessagePump.h"

#include "presets/MTreeView.h"
#include "presets/MTreeViewItem.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
struct PresetFolders
{
    PresetFolders()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("k19varn-tree-bench", {}, false))
    {
        // 5 folders, 3 in each, 2 in each of those: 50 folders, 40 presets each.
        int presets = 0;
        auto fill = [&] (const juce::File& folder) {
            folder.createDirectory();
            for (int i = 0; i < 40; ++i, ++presets)
                folder.getChildFile ("Preset " + juce::String (i + 1) + ".K19Preset").replaceWithText ("x");
        };

        for (int a = 0; a < 5; ++a)
        {
            const auto first = root.getChildFile ("Group " + juce::String (a + 1));
            fill (first);

            for (int b = 0; b < 3; ++b)
            {
                const auto second = first.getChildFile ("Set " + juce::String (b + 1));
                fill (second);

                for (int c = 0; c < 2; ++c)
                    fill (second.getChildFile ("Take " + juce::String (c + 1)));
            }
        }

        jassert (presets == 2000);
    }

    ~PresetFolders() { root.deleteRecursively(); }

    const juce::File root;
};

/** Argument 1: with a link to "/" and one to the home folder in the
    presets folder, which are listed and left closed. */
void buildTree (benchmark::State& state)
{
    PresetFolders folders;
    if (state.range (0) != 0)
    {
        juce::File ("/").createSymbolicLink (folders.root.getChildFile ("Whole Disk"), true);
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).createSymbolicLink (folders.root.getChildFile ("Home"), true);
    }

    int rows = 0;

    for (auto _ : state)
    {
        MTreeView tree;
        tree.setBounds (0, 0, 280, 400);
        tree.setDefaultOpenness (true);
        tree.showFolders (folders.root, folders.root.getChildFile ("FAV"), {}, {});

        // The layout the framework would do on the next message.
        tree.resized();
        Varn::Testing::runPendingMessages();
        rows = tree.getNumRowsInTree();

        tree.setRootItem (nullptr);
    }

    state.counters["rows"] = rows;
}
} // namespace

BENCHMARK (buildTree)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
