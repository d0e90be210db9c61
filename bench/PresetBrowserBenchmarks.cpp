// The preset browser on a large library: 2,000 presets in 50 folders.
// Opening it reads the whole folder tree; switching folders lists one
// folder; painting must not touch the disk at all.

#include "PrivateHome.h"

#include "look/PhosphorTheme.h"
#include "presets/MPresetManager.h"
#include "presets/VXUtils.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
// Before main, so JUCE and the processor only ever see the private folders.
const auto benchHome = [] {
    auto home = Varn::Testing::usePrivateHome ("k19varn-preset-bench");
    static const auto path = home;
    std::atexit ([] { Varn::Testing::removePrivateHome (path); });
    return home;
}();

constexpr int kFolders = 50;
constexpr int kPresetsPerFolder = 40;

/** One processor and the library, made once for all benchmarks. */
struct Library
{
    Library()
    {
        const auto root = VXUtils::getDefaultPresetsFolder();
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);

        for (int f = 0; f < kFolders; ++f)
        {
            const auto folder = root.getChildFile ("Folder " + juce::String (f + 1));
            folder.createDirectory();
            for (int p = 0; p < kPresetsPerFolder; ++p)
                folder.getChildFile ("Preset " + juce::String (p + 1) + ".K19Preset").replaceWithData (blob.getData(), blob.getSize());
        }

        folders = root.findChildFiles (juce::File::findDirectories, false, "Folder *");
    }

    static Library& get()
    {
        static Library library;
        return library;
    }

    PluginProcessor processor;
    PhosphorTheme theme;
    juce::Array<juce::File> folders;
};

std::unique_ptr<MPresetManager> makeBrowser (Library& library)
{
    auto browser = std::make_unique<MPresetManager> (library.processor);
    browser->setBounds (0, 0, 468, 323);
    browser->applyTheme (library.theme);
    return browser;
}

/** Creating the panel (which reads all 50 folders) and opening it. */
void BM_CreateAndOpenBrowser (benchmark::State& state)
{
    auto& library = Library::get();
    for (auto _ : state)
    {
        auto browser = makeBrowser (library);
        browser->presetNameBox.onClick();
        benchmark::DoNotOptimize (browser->list.isVisible());
    }
}

/** The same with a link to "/" and one to the home folder inside the presets
    folder: they are listed, not read, so opening costs what it did. */
void BM_CreateAndOpenBrowserWithLinksToDiskAndHome (benchmark::State& state)
{
    auto& library = Library::get();
    const auto root = VXUtils::getDefaultPresetsFolder();
    const auto disk = root.getChildFile ("Whole Disk");
    const auto home = root.getChildFile ("Home");
    juce::File ("/").createSymbolicLink (disk, true);
    juce::File::getSpecialLocation (juce::File::userHomeDirectory).createSymbolicLink (home, true);

    for (auto _ : state)
    {
        auto browser = makeBrowser (library);
        browser->presetNameBox.onClick();
        benchmark::DoNotOptimize (browser->list.isVisible());
    }

    disk.deleteFile();
    home.deleteFile();
}

/** Showing another folder's 40 presets, as a click on its tree row does. */
void BM_SwitchFolder (benchmark::State& state)
{
    auto& library = Library::get();
    auto browser = makeBrowser (library);
    browser->setPMVisibility (true);
    int next = 0;

    for (auto _ : state)
    {
        browser->folderClicked (library.folders[next]);
        next = (next + 1) % library.folders.size();
        benchmark::DoNotOptimize (browser->listModel.getNumFiles());
    }
}

/** Rebuilding the tree on a folder, as stepping presets and every file
    command that changes folders do. */
void BM_RebuildTree (benchmark::State& state)
{
    auto& library = Library::get();
    auto browser = makeBrowser (library);
    int next = 0;

    for (auto _ : state)
    {
        browser->rebuildTree (library.folders[next]);
        next = (next + 1) % library.folders.size();
    }
}

/** Painting the open browser: no file listing may happen here. */
void BM_PaintOpenBrowser (benchmark::State& state)
{
    auto& library = Library::get();
    auto browser = makeBrowser (library);
    browser->setPMVisibility (true);
    browser->folderClicked (library.folders[0]);
    juce::Image image (juce::Image::ARGB, browser->getWidth(), browser->getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        browser->paintEntireComponent (g, false);
    }
}
} // namespace

BENCHMARK (BM_CreateAndOpenBrowser)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CreateAndOpenBrowserWithLinksToDiskAndHome)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SwitchFolder)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RebuildTree)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintOpenBrowser)->Unit (benchmark::kMillisecond);
