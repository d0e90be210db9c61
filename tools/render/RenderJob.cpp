#include "RenderJob.h"
#include "DemoProgram.h"

#include <algorithm>
#include <cmath>

namespace Varn
{
juce::String renderUsage()
{
    juce::StringArray names;
    for (const auto& layout : busLayouts())
        names.add (layout.name);

    juce::String usage ("usage: k19varn-render IN OUT [options]\n"
                        "       k19varn-render --demo [OUT] [options]\n"
                        "options:\n"
                        "  --drive DB          drive into the clipper, 0 to 18 dB\n"
                        "  --flavor F          vintage|modern|sharp or 0|1|2\n"
                        "  --trim DB           attenuation after the clipper, 0 to 30 dB\n"
                        "  --bypass            pass the input through (no latency in bypass)\n"
                        "  --preset FILE       load a .K19Preset file first (flags override it)\n"
                        "  --block N           block size, 1 to 65536 (default 512)\n");
    usage << "  --layout L          " << names.joinIntoString ("|") << "\n";
    usage << "  --float             write 32-bit float (WAV)\n"
             "  --keep-latency      keep the 3-sample delay instead of compensating it\n"
             "  --json              print the readings as one JSON object\n";
    return usage;
}

namespace
{
constexpr double demoSampleRate = 48000.0;
constexpr double demoSeconds = 8.0;

bool parseNumber (const juce::String& text, double low, double high, double& result)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return false;
    char* end = nullptr;
    const double value = std::strtod (trimmed.toRawUTF8(), &end);
    if (end == nullptr || *end != '\0' || ! std::isfinite (value) || value < low || value > high)
        return false;
    result = value;
    return true;
}

void setParameter (PluginProcessor& processor, const juce::String& id, float value)
{
    if (auto* parameter = processor.parameterState.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::String quoted (const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

std::unique_ptr<juce::AudioFormat> formatNamed (const juce::String& name)
{
    if (name == juce::AiffAudioFormat().getFormatName())
        return std::make_unique<juce::AiffAudioFormat>();
    return std::make_unique<juce::WavAudioFormat>();
}

/** The framework's readers fill a data chunk that runs past the end of the
    file with silence, so a truncated file or an absurd chunk length would
    render as if nothing were wrong. */
bool audioFitsInFile (const juce::File& file, const juce::AudioFormatReader& reader)
{
    if (reader.lengthInSamples <= 0)
        return true;

    const auto format = formatNamed (reader.getFormatName());
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (file));

    // Mapping only reserves addresses; the mapped range ends where the file does.
    if (mapped != nullptr && mapped->mapEntireFile())
        return mapped->getMappedSection().getEnd() >= reader.lengthInSamples;

    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
    return reader.lengthInSamples <= file.getSize() / juce::jmax ((juce::int64) 1, bytesPerFrame);
}
} // namespace

//==============================================================================
std::optional<RenderOptions> parseRenderArguments (const juce::StringArray& args, juce::String& error)
{
    RenderOptions options;
    juce::StringArray positional;

    auto needValue = [&] (int& i, juce::String& value) -> bool {
        if (i + 1 >= args.size())
        {
            error = args[i] + " needs a value";
            return false;
        }
        value = args[++i];
        return true;
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        juce::String value;
        double number = 0.0;

        if (arg == "--help" || arg == "-h")
            options.showHelp = true;
        else if (arg == "--demo")
            options.demo = true;
        else if (arg == "--bypass")
            options.bypass = true;
        else if (arg == "--float")
            options.writeFloat = true;
        else if (arg == "--keep-latency")
            options.keepLatency = true;
        else if (arg == "--json")
            options.json = true;
        else if (arg == "--drive")
        {
            if (! needValue (i, value))
                return {};
            if (! parseNumber (value, 0.0, 18.0, number))
            {
                error = "bad --drive value '" + value + "' (0 to 18 dB)";
                return {};
            }
            options.driveDb = (float) number;
        }
        else if (arg == "--trim")
        {
            if (! needValue (i, value))
                return {};
            // The readout shows TRIM as a negative number: accept either sign.
            if (! parseNumber (value, -30.0, 30.0, number))
            {
                error = "bad --trim value '" + value + "' (0 to 30 dB of attenuation)";
                return {};
            }
            options.trimDb = (float) std::abs (number);
        }
        else if (arg == "--flavor")
        {
            if (! needValue (i, value))
                return {};
            const juce::StringArray names { "vintage", "modern", "sharp" };
            const auto lower = value.trim().toLowerCase();
            int index = names.indexOf (lower);
            if (index < 0 && (lower == "0" || lower == "1" || lower == "2"))
                index = lower.getIntValue();
            if (index < 0)
            {
                error = "bad --flavor value '" + value + "' (vintage, modern, sharp, 0, 1 or 2)";
                return {};
            }
            options.flavor = index;
        }
        else if (arg == "--block")
        {
            if (! needValue (i, value))
                return {};
            if (! parseNumber (value, 1.0, 65536.0, number) || number != std::floor (number))
            {
                error = "bad --block value '" + value + "' (1 to 65536)";
                return {};
            }
            options.blockSize = (int) number;
        }
        else if (arg == "--layout")
        {
            if (! needValue (i, value))
                return {};
            if (layoutFor (value, 0).size() == 0)
            {
                error = "unknown --layout '" + value + "'";
                return {};
            }
            options.layout = value.trim().toLowerCase();
        }
        else if (arg == "--preset")
        {
            if (! needValue (i, value))
                return {};
            options.preset = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            error = "unknown option " + arg;
            return {};
        }
        else
            positional.add (arg);
    }

    if (options.showHelp)
        return options;

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (options.demo)
    {
        if (positional.size() > 1)
        {
            error = "--demo takes at most one file (OUT)";
            return {};
        }
        if (positional.size() == 1)
            options.output = cwd.getChildFile (positional[0]);
    }
    else
    {
        if (positional.size() != 2)
        {
            error = positional.size() < 2 ? "missing IN or OUT file" : "too many files: expected IN OUT";
            return {};
        }
        options.input = cwd.getChildFile (positional[0]);
        options.output = cwd.getChildFile (positional[1]);
    }
    return options;
}

juce::AudioChannelSet layoutFor (const juce::String& name, int numChannels)
{
    const auto* layout = name.trim().isNotEmpty() ? findBusLayoutNamed (name) : findBusLayoutForChannelCount (numChannels);
    return layout != nullptr ? layout->channels() : juce::AudioChannelSet();
}

//==============================================================================
std::vector<Reading> collectReadings (const PluginProcessor& processor)
{
    const auto& r = processor.meterReadings;
    const auto& m = processor.meter;
    auto get = [] (const std::atomic<float>& value) { return (double) value.load (std::memory_order_relaxed); };

    return {
        { "peakInDb", "PK IN", "dBFS", get (r.peakInDb) },
        { "clipDepthDb", "CLIP DEPTH", "dB", get (r.clipDepthDb) },
        { "clipPercent", "CLIP %", "%", get (r.clipPercent) },
        { "truePeakDb", "TP", "dBTP", get (r.truePeakDb) },
        { "truePeakMaxDb", "TP MAX", "dBTP", get (r.truePeakMaxDb) },
        { "integratedLufs", "LUFS-I", "LUFS", get (r.integratedLufs) },
        { "lraLu", "LRA", "LU", get (r.lraLu) },
        { "outShortTermLufs", "LUFS-S OUT", "LUFS", get (m.outShortTermLufs) },
        { "inShortTermLufs", "LUFS-S IN", "LUFS", get (m.inShortTermLufs) },
        { "clipBalanceFront", "CLIP BAL F", "%", get (r.clipBalanceFront) },
        { "clipBalanceSurround", "CLIP BAL S", "%", get (r.clipBalanceSurround) },
        { "clipBalanceHeight", "CLIP BAL H", "%", get (r.clipBalanceHeight) },
        { "lfePeakDb", "LFE PEAK", "dBFS", get (r.lfePeakDb) },
        { "signalDb", "SIGNAL", "dBFS", get (r.signalDb) },
        { "clipRingDb", "CLIP RING", "dB", get (r.clipRingDb) },
        { "loudnessValid", "LOUDNESS VALID", "", r.loudnessValid.load (std::memory_order_relaxed) ? 1.0 : 0.0 },
    };
}

juce::String formatReadingsTable (const std::vector<Reading>& readings)
{
    juce::String text;
    for (const auto& reading : readings)
    {
        const auto value = juce::String (reading.key) == "loudnessValid"
                               ? juce::String (reading.value != 0.0 ? "yes" : "no")
                               : juce::String (reading.value, 2);
        text << juce::String (reading.label).paddedRight (' ', 16) << value.paddedLeft (' ', 9)
             << (juce::String (reading.unit).isEmpty() ? "" : " ") << reading.unit << "\n";
    }
    return text;
}

juce::String formatReadingsJson (const std::vector<Reading>& readings)
{
    juce::String text ("{");
    for (size_t i = 0; i < readings.size(); ++i)
    {
        const auto& reading = readings[i];
        text << (i > 0 ? ", " : "") << "\"" << reading.key << "\": ";
        if (juce::String (reading.key) == "loudnessValid")
            text << (reading.value != 0.0 ? "true" : "false");
        else
            text << juce::String (reading.value, 4);
    }
    return text + "}";
}

//==============================================================================
std::optional<std::vector<Reading>> runRender (const RenderOptions& options, juce::String& error,
                                               std::function<void (double)> progress)
{
    // Source: a file, or the synthesised demo program.
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<juce::AudioFormat> format;
    std::vector<std::vector<float>> demo;
    double sampleRate = demoSampleRate;
    int numChannels = 2;
    juce::int64 length = 0;
    int bitsPerSample = 24;
    juce::AudioChannelSet fileChannels; // the input's own speaker labels, when it has any

    if (options.demo)
    {
        demo = makeDemoProgram (demoSampleRate, demoSeconds, numChannels);
        length = (juce::int64) demo[0].size();
        format = std::make_unique<juce::WavAudioFormat>();
    }
    else
    {
        if (options.input.isDirectory())
        {
            error = "input " + quoted (options.input) + " is a folder";
            return {};
        }
        if (! options.input.existsAsFile())
        {
            error = "input " + quoted (options.input) + " not found";
            return {};
        }
        juce::AudioFormatManager formats;
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
        reader.reset (formats.createReaderFor (options.input));
        if (reader == nullptr)
        {
            error = "cannot read " + quoted (options.input) + ": not a readable WAV or AIFF file";
            return {};
        }
        if (reader->numChannels < 1 || reader->numChannels > 64 || ! (reader->sampleRate >= 1000.0 && reader->sampleRate <= 1536000.0)
            || reader->lengthInSamples < 0)
        {
            error = "cannot read " + quoted (options.input) + ": implausible header ("
                    + juce::String (reader->numChannels) + " channels at " + juce::String (reader->sampleRate) + " Hz)";
            return {};
        }
        if (! audioFitsInFile (options.input, *reader))
        {
            error = "cannot read " + quoted (options.input) + ": the file holds less audio than its header says (truncated?)";
            return {};
        }
        sampleRate = reader->sampleRate;
        numChannels = (int) reader->numChannels;
        length = reader->lengthInSamples;
        bitsPerSample = (int) reader->bitsPerSample;
        format = formatNamed (reader->getFormatName());
        // A zero mask labels nothing, like none at all.
        if (reader->metadataValues.getValue ("ChannelMask", "0").getIntValue() != 0)
            fileChannels = reader->getChannelLayout();
    }

    const auto channelSet = layoutFor (options.layout, numChannels);
    if (channelSet.size() == 0)
    {
        error = "no channel layout fits " + juce::String (numChannels) + " channels";
        return {};
    }
    if (channelSet.size() != numChannels)
    {
        error = "layout " + options.layout + " has " + juce::String (channelSet.size()) + " channels, the input has "
                + juce::String (numChannels);
        return {};
    }

    PluginProcessor processor;

    if (options.preset != juce::File())
        if (! VXUtils::loadPresetFile (options.preset, processor, error))
            return {};

    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (channelSet);
    buses.outputBuses.add (channelSet);
    if (! processor.setBusesLayout (buses))
    {
        error = "the plug-in refuses the layout of " + juce::String (numChannels) + " channels";
        return {};
    }

    if (options.driveDb)
        setParameter (processor, pDriveSldr, *options.driveDb);
    if (options.flavor)
        setParameter (processor, pFlavorSldr, (float) *options.flavor);
    if (options.trimDb)
        setParameter (processor, pTrimSldr, *options.trimDb);
    if (options.bypass)
        setParameter (processor, pBypassBtn, 1.0f);

    // Output, through a temporary file beside OUT.
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (options.output != juce::File())
    {
        if (options.output.isDirectory())
        {
            error = "output " + quoted (options.output) + " is a folder";
            return {};
        }
        if (options.writeFloat && dynamic_cast<juce::WavAudioFormat*> (format.get()) == nullptr)
        {
            error = "--float needs WAV: AIFF output is written as integers";
            return {};
        }
        // AIFF is written at 24 bits at most, also for a float input.
        int outputBits = options.writeFloat ? 32 : bitsPerSample;
        if (! format->getPossibleBitDepths().contains (outputBits))
            outputBits = format->getPossibleBitDepths().getLast();

        // OUT carries IN's channels in IN's order, so it keeps IN's speaker
        // labels; a file without them is labelled as its layout allows.
        auto outputChannels = findBusLayout (channelSet)->wavChannels();
        if (fileChannels.size() == numChannels && format->isChannelLayoutSupported (fileChannels))
            outputChannels = fileChannels;
        temporary = std::make_unique<juce::TemporaryFile> (options.output);
        auto stream = temporary->getFile().createOutputStream();
        if (stream == nullptr)
        {
            error = "cannot write " + quoted (options.output);
            return {};
        }
        // AIFF has no speaker labels: it takes a channel count.
        if (format->isChannelLayoutSupported (outputChannels))
            writer.reset (format->createWriterFor (stream.get(), sampleRate, outputChannels, outputBits, {}, 0));
        else
            writer.reset (format->createWriterFor (stream.get(), sampleRate, (unsigned) numChannels, outputBits, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot write " + juce::String (outputBits) + "-bit " + format->getFormatName() + " to " + quoted (options.output);
            return {};
        }
        stream.release(); // owned by the writer now
    }

    const int blockSize = options.blockSize;
    processor.setNonRealtime (true);
    processor.prepareToPlay (sampleRate, blockSize);

    // In bypass the input passes undelayed: there is nothing to compensate.
    const bool bypassed = processor.bypassValue.get() > 0.5f;
    const int latency = options.keepLatency || bypassed ? 0 : processor.getLatencySamples();

    // Files carry their channels in file order, the processor in its own:
    // each speaker must reach the channel of its kind, or the loudness
    // weights and the clip balance would take surrounds for heights.
    const auto processorChannel = findBusLayout (channelSet)->processorIndicesOfFileChannels();

    juce::AudioBuffer<float> floats (numChannels, blockSize);
    juce::AudioBuffer<double> doubles (numChannels, blockSize);
    juce::MidiBuffer midi;
    const juce::int64 total = length + latency;
    int toSkip = latency;

    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        const int n = (int) std::min<juce::int64> (blockSize, total - position);
        const int fromSource = (int) juce::jlimit<juce::int64> (0, n, length - position);

        floats.clear();
        if (fromSource > 0)
        {
            if (reader != nullptr)
            {
                if (! reader->read (&floats, 0, fromSource, position, true, true))
                {
                    error = "cannot read " + quoted (options.input) + ": the file ends early or is damaged";
                    return {};
                }
            }
            else
                for (int ch = 0; ch < numChannels; ++ch)
                    floats.copyFrom (ch, 0, demo[(size_t) ch].data() + position, fromSource);
        }

        juce::AudioBuffer<double> block (doubles.getArrayOfWritePointers(), numChannels, n);
        for (int ch = 0; ch < numChannels; ++ch)
            std::copy_n (floats.getReadPointer (ch), n, block.getWritePointer (processorChannel[(size_t) ch]));

        processor.processBlock (block, midi);

        const int skip = std::min (toSkip, n);
        toSkip -= skip;
        if (writer != nullptr && n > skip)
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const double* processed = block.getReadPointer (processorChannel[(size_t) ch]);
                std::transform (processed + skip, processed + n, floats.getWritePointer (ch) + skip,
                                [] (double v) { return (float) v; });
            }
            if (! writer->writeFromAudioSampleBuffer (floats, skip, n - skip))
            {
                error = "cannot write " + quoted (options.output) + ": disk full or not writable";
                return {};
            }
        }

        if (progress && total > (juce::int64) (5.0 * sampleRate))
            progress ((double) (position + n) / (double) std::max<juce::int64> (1, total));
    }

    if (writer != nullptr)
    {
        writer.reset(); // flushes and closes the temporary file
        if (! temporary->overwriteTargetFileWithTemporary())
        {
            error = "cannot write " + quoted (options.output);
            return {};
        }
    }

    processor.releaseResources();
    return collectReadings (processor);
}
} // namespace Varn
