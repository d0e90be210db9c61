/*
 * Drives a real PluginProcessor with generated audio and opens the real editor on it, so that
 * editor pictures and meter behaviour can be captured offline. Rig prepares the processor for a
 * bus layout. Its play feeds looped program in blocks, and tick pairs 16 ms of audio with one
 * meter-timer call. recordMeterStream captures the meter values of a run, and publish replays them
 * into a processor. DirtyRegion stands in for a window's cached image, gathering repaint requests
 * and painting only that area, while render plays program, opens the editor and snapshots it.
 */
#include "EditorSnapshots.h"

#include "MessagePump.h"
#include "TestSignals.h"

#include "processor/BusLayouts.h"
#include "processor/Globals.h"

#include <cmath>

namespace EditorSnapshots
{
namespace
{
constexpr double sampleRate = 48000.0;

/** Two seconds, looped, of the tests' busy program at full scale, or of a
    plain tone that keeps every meter still. */
std::vector<std::vector<double>> makeProgram (int numChannels, bool tone)
{
    // 96000 samples at 48 kHz is two seconds; play loops over it.
    constexpr int length = 96000;
    if (! tone)
        return Varn::Testing::makeProgramChannels (numChannels, length, 1.0, 19, sampleRate);

    std::vector<std::vector<double>> channels ((size_t) numChannels, std::vector<double> (length));
    for (auto& channel : channels)
        for (int i = 0; i < length; ++i)
            channel[(size_t) i] = std::sin (6.283185307179586 * 100.0 * i / sampleRate);
    return channels;
}
} // namespace

Rig::Rig (const juce::String& bus, int size, bool steadyTone) : blockSize (size)
{
    const auto* layout = Varn::findBusLayoutNamed (bus);
    jassert (layout != nullptr);
    // An unknown bus name asserts in debug builds and falls back to stereo otherwise.
    const auto set = layout != nullptr ? layout->channels() : juce::AudioChannelSet::stereo();

    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (set);
    buses.outputBuses.add (set);
    // The layout is set before prepareToPlay, so that preparing sees the chosen channel count.
    processor.setBusesLayout (buses);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    // Preparing cancels MATCH; an open editor would have seen that already.
    processor.meter.matchCancelled.store (false);

    // The same buffer is refilled by every play call, and its channel count decides how many
    // program channels are read.
    block.setSize (set.size(), blockSize);
    program = makeProgram (set.size(), steadyTone);
}

void Rig::set (const juce::String& id, float value)
{
    if (auto* parameter = processor.parameterState.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void Rig::play (double seconds, double peakDb, bool moving)
{
    // Whole blocks, rounded up: 0.016 s at 48 kHz and 768 samples is exactly 1 block, and 4 s is
    // 250.
    const auto blocks = (int) std::ceil (seconds * sampleRate / blockSize);
    static constexpr double kMovingLevels[] { 0.0, -4.0, -1.5, -9.0, -2.5, -6.0, 1.0, -3.0 };
    // Blocks per 100 ms level step, at least one: 4800 / 768 = 6.25, truncated to 6.
    const auto segmentBlocks = juce::jmax (1, (int) (0.1 * sampleRate / blockSize));

    for (int b = 0; b < blocks; ++b)
    {
        // segment persists across calls, so the level pattern carries on between play calls. With
        // 6-block steps, blocks 0-5 play at peakDb, blocks 6-11 at peakDb - 4, and so on through
        // the eight offsets.
        const auto level = peakDb + (moving ? kMovingLevels[(size_t) (segment++ / segmentBlocks) % std::size (kMovingLevels)] : 0.0);
        // dB to linear gain: -18 dB gives about 0.126, and 0 dB gives 1.
        const auto gain = std::pow (10.0, level / 20.0);

        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            const auto& source = program[(size_t) ch];
            auto* out = block.getWritePointer (ch);
            for (int i = 0; i < blockSize; ++i)
                out[i] = (float) (gain * source[(position + (size_t) i) % source.size()]);
        }
        // Every channel has the same length, so the first one gives the wrap length.
        position = (position + (size_t) blockSize) % program.front().size();
        processor.processBlock (block, midi);
    }
}

std::unique_ptr<PluginEditor> Rig::openEditor (int width, float intensity)
{
    // Width and intensity go into the processor's state before the editor is constructed, so they
    // are in place when it is built.
    processor.setEXTRAState (width, Globals::pWindowWidth, Globals::pEXTRATree);
    processor.setEXTRAState (intensity, Globals::pIntensityS, Globals::pEXTRATree);
    auto editor = std::make_unique<PluginEditor> (processor);
    // The size asked for, whatever the display under the test would allow.
    editor->setSize (width, juce::roundToInt (width * 577.0 / 780.0));
    return editor;
}

void Rig::tick (PluginEditor& editor, double peakDb, bool moving)
{
    play (0.016, peakDb, moving);
    // Calls the timer callback directly with the meter timer's id, so no message loop is needed.
    editor.timerCallback (PluginEditor::meterTimer);
}

//==============================================================================
namespace
{
std::array<std::atomic<float>*, 13> levelsOf (MeterReadings& r)
{
    // This order defines MeterFrame::levels, and recordMeterStream and publish both rely on it.
    return { &r.peakInDb, &r.clipDepthDb, &r.signalDb, &r.clipRingDb, &r.clipPercent, &r.truePeakDb, &r.truePeakMaxDb,
             &r.integratedLufs, &r.lraLu, &r.lfePeakDb, &r.clipBalanceFront, &r.clipBalanceSurround, &r.clipBalanceHeight };
}
} // namespace

std::vector<MeterFrame> recordMeterStream (Rig& rig, int ticks, double peakDb, bool moving)
{
    std::vector<MeterFrame> frames;
    auto& p = rig.processor;
    for (int i = 0; i < ticks; ++i)
    {
        // One editor tick of audio per frame, then the values the processor published after it.
        rig.play (0.016, peakDb, moving);
        MeterFrame frame {};
        const auto levels = levelsOf (p.meterReadings);
        for (size_t k = 0; k < levels.size(); ++k)
            frame.levels[k] = levels[k]->load();
        frame.loudnessValid = p.meterReadings.loudnessValid.load();
        frame.inShortTermLufs = p.meter.inShortTermLufs.load();
        frame.outShortTermLufs = p.meter.outShortTermLufs.load();
        frames.push_back (frame);
    }
    return frames;
}

void publish (PluginProcessor& p, const MeterFrame& frame)
{
    const auto levels = levelsOf (p.meterReadings);
    for (size_t k = 0; k < levels.size(); ++k)
        levels[k]->store (frame.levels[k], std::memory_order_relaxed);
    p.meterReadings.loudnessValid.store (frame.loudnessValid, std::memory_order_relaxed);
    p.meter.inShortTermLufs.store (frame.inShortTermLufs, std::memory_order_relaxed);
    p.meter.outShortTermLufs.store (frame.outShortTermLufs, std::memory_order_relaxed);
}

//==============================================================================
bool DirtyRegion::invalidateAll()
{
    // Only a flag is set; the whole bounds are taken at paint time, when the component's current
    // size is known.
    everything = true;
    return true;
}

bool DirtyRegion::invalidate (const juce::Rectangle<int>& dirty)
{
    // Requests accumulate until paintInto consumes them.
    area.add (dirty);
    return true;
}

bool DirtyRegion::paintInto (juce::Component& component, juce::Image& image)
{
    if (everything)
        area = component.getLocalBounds();

    // Clipping drops anything outside the component, so an area wholly outside counts as nothing
    // to paint.
    area.clipTo (component.getLocalBounds());
    everything = false;

    if (area.isEmpty())
        return false;

    juce::Graphics g (image);
    // Painting the whole component under this clip draws what a window repainting just that area
    // would draw.
    g.reduceClipRegion (area);
    component.paintEntireComponent (g, false);
    area.clear();
    return true;
}

//==============================================================================
namespace
{
/** A small presets folder for the browser pictures: three levels of
    folders, a few presets, one favourite. */
void fillPresetsFolder (PluginProcessor& processor)
{
    const auto folder = processor.presetUtils.getPresetsFolder();
    // Every preset is a copy of Default.K19Preset, so that file has to exist in the folder first.
    const auto source = folder.getChildFile ("Default.K19Preset");
    for (const auto* name : { "Drums/Punchy", "Drums/Room Smash", "Drums/Snares/Tight 2", "Drums/Snares/Tight 10",
                              "Mix Bus/Glue", "Mix Bus/Gentle", "Mastering/Loud", "Mastering/Streaming -14" })
    {
        const auto file = folder.getChildFile (juce::String (name) + ".K19Preset");
        // Creates intermediate folders, such as Drums/Snares for the Tight presets.
        file.getParentDirectory().createDirectory();
        source.copyFileTo (file);
    }
}

/** Opens the browser in the editor and, when asked, one of its inline
    panels, as the buttons do. */
void showBrowser (PluginEditor& editor, const juce::String& state)
{
    auto& pm = editor.presetManager;
    // Mirrors the user's clicks: mark a favourite, open the browser, show the Drums folder and
    // select its second row.
    pm.listModel.setFavorite (pm.presetsFolder.getChildFile ("Drums/Punchy.K19Preset"));
    pm.presetNameBox.onClick();
    pm.rebuildTree (pm.presetsFolder.getChildFile ("Drums"));
    pm.folderClicked (pm.presetsFolder.getChildFile ("Drums"));
    pm.list.selectRow (1);

    if (state == "saveas")
        pm.saveAsButton.onClick();
    else if (state == "overwrite")
        pm.saveButton.onClick();
    else if (state == "rename")
        pm.renameButton.onClick();
    else if (state == "delete")
        pm.deleteButton.onClick();
    else if (state == "renamewarning")
    {
        // The rename warning is shown for Default, which is selected from the top folder's first
        // row.
        pm.rebuildTree (pm.presetsFolder);
        pm.folderClicked (pm.presetsFolder);
        pm.list.selectRow (0); // Default
        pm.renameButton.onClick();
    }
}
} // namespace

juce::Image render (const juce::StringPairArray& settings, float intensity)
{
    auto value = [&settings] (const char* key, const char* fallback) { return settings.containsKey (key) ? settings[key] : juce::String (fallback); };

    const auto width = value ("width", "780").getIntValue();
    const auto program = value ("program", "loud");
    // The quiet program peaks at -18 dBFS, and every other program peaks at 0 dBFS.
    const auto peakDb = program == "quiet" ? -18.0 : 0.0;

    const auto browser = value ("browser", "");

    // The browser pictures need presets of their own, not the user's.
    std::unique_ptr<juce::TemporaryFile> home;
    if (browser.isNotEmpty())
    {
        home = std::make_unique<juce::TemporaryFile> ("k19varn-snapshot-home");
        home->getFile().createDirectory();
        // setenv changes these variables for the whole process. They are set before the Rig
        // exists, so that its processor's lookups under those locations land in the temporary
        // home.
        setenv ("XDG_DATA_HOME", home->getFile().getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home->getFile().getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    }

    Rig rig (value ("bus", "stereo"));
    if (browser.isNotEmpty())
        fillPresetsFolder (rig.processor);
    rig.set (pDriveSldr, value ("drive", "9").getFloatValue());

    if (program != "none")
    {
        // With match=1, MATCH is switched on after four seconds and one more second is played with
        // it on.
        rig.play (4.0, peakDb, program == "moving");
        if (value ("match", "0") == "1")
        {
            rig.set (pMatchBtn, 1.0f);
            rig.play (1.0, peakDb, program == "moving");
        }
    }
    else if (value ("match", "0") == "1")
    {
        // With no program, MATCH is only switched on and nothing is played.
        rig.set (pMatchBtn, 1.0f);
    }

    auto editor = rig.openEditor (width, intensity);
    // Four timer calls, with no audio between them, let the editor take in the published meter
    // values before the picture is taken.
    for (int i = 0; i < 4; ++i)
        editor->timerCallback (PluginEditor::meterTimer);

    if (value ("overlay", "") == "about")
        editor->showAboutOverlay();

    if (browser.isNotEmpty())
    {
        showBrowser (*editor, browser);
        Varn::Testing::runPendingMessages(); // the tree lays its rows out asynchronously
    }

    if (settings.containsKey ("hover"))
        editor->tooltipStrip.setText (settings["hover"]);

    auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    // The editor is destroyed before the temporary home is deleted.
    editor.reset();
    if (home != nullptr)
        home->getFile().deleteRecursively();
    return image;
}
} // namespace EditorSnapshots
