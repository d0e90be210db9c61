#pragma once

#include "AudioFile.h"
#include "LoudnessTarget.h"
#include "processor/BusLayouts.h"
#include "processor/PluginProcessor.h"

#include <functional>
#include <optional>

namespace Varn
{
/** What one run of k19varn-render does, as parsed from its command line. */
struct RenderOptions
{
    juce::File input;
    juce::File output;              // may be empty with --demo
    juce::Array<juce::File> inputs; // with --out-dir: every input, each written there under its name
    juce::File outDir;
    int jobs = 0; // renders at once; 0: one per core
    bool quiet = false;
    std::optional<double> targetLufs;
    bool album = false;
    bool demo = false;
    std::optional<float> driveDb;
    std::optional<int> flavor;
    std::optional<float> trimDb; // attenuation, 0..30
    bool bypass = false;
    juce::File preset;
    int blockSize = 512;
    juce::String layout; // empty: from the channel count
    bool writeFloat = false;
    bool keepLatency = false;
    bool json = false;
    bool showHelp = false;

    /** Bytes of audio above which a WAV output becomes RF64 (lowered by tests). */
    std::int64_t wavLimitBytes = AudioFile::wavLimitBytes;
};

/** Parses the arguments after the program name. On failure returns nothing
    and sets error to a one-line message. */
std::optional<RenderOptions> parseRenderArguments (const juce::StringArray& args, juce::String& error);

/** The channel set of a layout name ("stereo", "5.1", ...), or of a channel
    count when name is empty. An empty set means no layout fits. */
juce::AudioChannelSet layoutFor (const juce::String& name, int numChannels);

/** One named reading of the meter, as printed. */
struct Reading
{
    const char* key;   // the MeterReadings field name, used as JSON key
    const char* label; // the readout's name
    const char* unit;
    double value;
};

std::vector<Reading> collectReadings (const PluginProcessor& processor);
juce::String formatReadingsTable (const std::vector<Reading>& readings);
juce::String formatReadingsJson (const std::vector<Reading>& readings);

//==============================================================================
/**
    One input (a file or the demo program) through the plug-in's processor.
    open() checks everything that can be checked before the first sample,
    on the thread that owns the processor; run() renders on any thread;
    commit() puts the output in place. Until then, and after any failure,
    OUT is as it was and no temporary file remains.
*/
class FileRender
{
public:
    /** Opens input and (unless output is empty) a temporary output beside
        output. Returns nothing with a one-line error naming the file. */
    static std::unique_ptr<FileRender> open (const RenderOptions& options, juce::String& error);

    ~FileRender();

    /** Renders the whole input and finishes the output under its temporary
        name; onBlock hears the frames done after each block. */
    bool run (juce::String& error, const std::function<void (std::int64_t)>& onBlock = {});

    /** Puts the finished output in place (nothing to do without one). */
    bool commit (juce::String& error);

    /** What a finished render measured. */
    struct Result
    {
        std::vector<Reading> readings;
        double integratedLufs = -100.0;
        LoudnessBlocks blocks;
        float driveDb = 0.0f; // as the processor took it
    };
    const Result& result() const noexcept { return measured; }

    /** The finished output, not yet in place; nothing when there is none. */
    std::unique_ptr<AudioFile::Writer> takeOutput() { return std::move (writer); }

    std::vector<Reading> readings() const { return measured.readings; }
    std::int64_t totalFrames() const noexcept { return length; }
    double sampleRate() const noexcept { return rate; }

private:
    FileRender() = default;

    RenderOptions options;
    std::unique_ptr<AudioFile::Reader> reader;
    std::vector<std::vector<float>> demo;
    std::unique_ptr<AudioFile::Writer> writer;
    std::unique_ptr<PluginProcessor> processor;
    std::vector<int> processorChannel; // file channel -> processor channel
    std::int64_t length = 0;
    double rate = 48000.0;
    int numChannels = 0;
    Result measured;
};

/** Runs the whole job. Returns the readings, or nothing with error set.
    progress (0..1) is called for inputs longer than five seconds. */
std::optional<std::vector<Reading>> runRender (const RenderOptions& options, juce::String& error,
                                               std::function<void (double)> progress = {});

juce::String renderUsage();
} // namespace Varn
