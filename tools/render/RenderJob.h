#pragma once

#include "processor/BusLayouts.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace Varn
{
/** What one run of k19varn-render does, as parsed from its command line. */
struct RenderOptions
{
    juce::File input;
    juce::File output; // may be empty with --demo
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

/** Runs the whole job. Returns the readings, or nothing with error set.
    OUT is written through a temporary file, so a failed run leaves none. */
std::optional<std::vector<Reading>> runRender (const RenderOptions& options, juce::String& error,
                                               std::function<void (double)> progress = {});

juce::String renderUsage();
} // namespace Varn
