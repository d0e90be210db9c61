/*
 * Turns command-line arguments into RenderOptions and renders one source, either an audio file or
 * the synthesised demo program, through a PluginProcessor, then reports its meter readings as a
 * table or as JSON. FileRender::open does every check and setup step that can fail: source,
 * channel layout, processor, preset, parameters and output writer. FileRender::run streams the
 * source through the processor block by block, compensating its latency, and records the
 * measurements. FileRender::commit then puts the output in place. Calls go open, run, commit; a
 * FileRender destroyed without a successful commit drops its writer, and with it the output.
 * runRender chains the three steps for a single file.
 */
#include "RenderJob.h"
#include "DemoProgram.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Varn
{
// The --layout line is built from busLayouts(), so it lists every registered layout name joined
// with "|", in that list's order.
juce::String renderUsage()
{
    juce::StringArray names;
    for (const auto& layout : busLayouts())
        names.add (layout.name);

    juce::String usage ("usage: k19varn-render IN OUT [options]\n"
                        "       k19varn-render IN... --out-dir DIR [options]\n"
                        "       k19varn-render --demo [OUT] [options]\n"
                        "options:\n"
                        "  --drive DB          drive into the clipper, 0 to 18 dB\n"
                        "  --flavor F          vintage|modern|sharp or 0|1|2\n"
                        "  --trim DB           attenuation after the clipper, 0 to 30 dB\n"
                        "  --bypass            pass the input through (no latency in bypass)\n"
                        "  --preset FILE       load a .K19Preset file first (flags override it)\n"
                        "  --block N           block size, 1 to 65536 (default 512)\n");
    usage << "  --layout L          " << names.joinIntoString ("|") << "\n";
    usage << "  --float             write 32-bit float samples\n"
             "  --keep-latency      keep the 3-sample delay instead of compensating it\n"
             "  --json              print the readings as JSON, one object per file\n"
             "  --out-dir DIR       write each input to DIR under its own name\n"
             "  --jobs N            render N files at once (default: one per core)\n"
             "  --target-lufs L     find the DRIVE that gives integrated loudness L\n"
             "  --album             one DRIVE for all inputs, for the album's loudness\n"
             "  --quiet             no progress display\n";
    return usage;
}

namespace
{
// Together these give the demo program 8 s at 48 kHz, which is 384000 frames per channel.
constexpr double demoSampleRate = 48000.0;
constexpr double demoSeconds = 8.0;

// The character filter rejects words such as "inf", "nan" or "0x10" before strtod sees them.
// strtod must then consume the whole trimmed text, so "1-2" passes the filter but fails when
// parsing stops at '-'. Bounds are inclusive, and result is left untouched on failure.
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

// The value is given in the parameter's own units and converted to its 0..1 form. An unknown id is
// silently ignored.
void setParameter (PluginProcessor& processor, const juce::String& id, float value)
{
    if (auto* parameter = processor.parameterState.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Single quotes mark the path's ends in error messages; quotes inside the path are not escaped.
juce::String quoted (const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

} // namespace

//==============================================================================
std::optional<RenderOptions> parseRenderArguments (const juce::StringArray& args, juce::String& error)
{
    // Arguments are scanned left to right and the first problem returns an empty optional with
    // error set. Cross-checks and the choice between the three usage modes only happen after the
    // whole scan.
    RenderOptions options;
    juce::StringArray positional;

    // Advances i past the value, so the loop's own ++i moves on to the argument after it. At the
    // end of args it reports "X needs a value" instead.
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
        else if (arg == "--quiet" || arg == "-q")
            options.quiet = true;
        else if (arg == "--album")
            options.album = true;
        else if (arg == "--out-dir")
        {
            if (! needValue (i, value))
                return {};
            options.outDir = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (arg == "--jobs" || arg == "-j")
        {
            if (! needValue (i, value))
                return {};
            // A whole number is required: "4.0" passes because floor leaves it unchanged, while
            // "4.5" fails.
            if (! parseNumber (value, 1.0, 64.0, number) || number != std::floor (number))
            {
                error = "bad --jobs value '" + value + "' (1 to 64)";
                return {};
            }
            options.jobs = (int) number;
        }
        else if (arg == "--target-lufs")
        {
            if (! needValue (i, value))
                return {};
            if (! parseNumber (value, -70.0, 0.0, number))
            {
                error = "bad --target-lufs value '" + value + "' (-70 to 0 LUFS)";
                return {};
            }
            options.targetLufs = number;
        }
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
            // Only the magnitude is kept, so "-6" and "6" both store 6 dB of attenuation.
            options.trimDb = (float) std::abs (number);
        }
        else if (arg == "--flavor")
        {
            if (! needValue (i, value))
                return {};
            const juce::StringArray names { "vintage", "modern", "sharp" };
            const auto lower = value.trim().toLowerCase();
            // Names match case-insensitively after trimming, so "Modern" gives 1. The digit
            // fallback accepts exactly "0", "1" or "2".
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
            // A non-empty name makes layoutFor look the layout up by name, with the channel count
            // unused; a size of 0 means no such layout.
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

    // Help returns before any consistency check, so --help works together with any other
    // arguments.
    if (options.showHelp)
        return options;

    if (options.targetLufs && options.driveDb)
    {
        error = "--target-lufs finds DRIVE itself: leave out --drive";
        return {};
    }
    if (options.targetLufs && options.bypass)
    {
        error = "--target-lufs needs the clipper: not with --bypass";
        return {};
    }
    if (options.album && ! options.targetLufs)
    {
        error = "--album needs --target-lufs";
        return {};
    }

    // Three modes follow: --out-dir fills inputs, --demo takes an optional OUT (without it the
    // demo is only measured), and otherwise exactly IN and OUT are needed. Each path is resolved
    // against the working directory.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (options.outDir != juce::File())
    {
        if (options.demo)
        {
            error = "--demo takes no --out-dir";
            return {};
        }
        if (positional.isEmpty())
        {
            error = "no input files";
            return {};
        }
        for (const auto& name : positional)
            options.inputs.add (cwd.getChildFile (name));
    }
    else if (options.demo)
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
            error = positional.size() < 2 ? "missing IN or OUT file" : "several inputs need --out-dir DIR";
            return {};
        }
        options.input = cwd.getChildFile (positional[0]);
        options.output = cwd.getChildFile (positional[1]);
    }
    // inputs is filled only in --out-dir mode, so this also rejects --album used with IN OUT or
    // with --demo.
    if (options.album && options.inputs.size() < 2)
    {
        error = "--album needs several inputs (and --out-dir)";
        return {};
    }
    return options;
}

// A blank name picks the layout by channel count; any other name picks it by name alone, so the
// result may not match numChannels. An empty AudioChannelSet (size 0) means nothing was found.
juce::AudioChannelSet layoutFor (const juce::String& name, int numChannels)
{
    const auto* layout = name.trim().isNotEmpty() ? findBusLayoutNamed (name) : findBusLayoutForChannelCount (numChannels);
    return layout != nullptr ? layout->channels() : juce::AudioChannelSet();
}

//==============================================================================
std::vector<Reading> collectReadings (const PluginProcessor& processor)
{
    // Each value is a separate relaxed atomic load, so the set is only consistent once processing
    // has stopped, as it has when FileRender::run calls this. The list order becomes the order of
    // table rows and JSON keys. loudnessValid is stored as 1.0 or 0.0.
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
        // loudnessValid prints as yes or no and every other value with 2 decimals. Labels are
        // padded to 16 columns and values to 9, and a space precedes the unit only when there is
        // one.
        const auto value = juce::String (reading.key) == "loudnessValid"
                               ? juce::String (reading.value != 0.0 ? "yes" : "no")
                               : juce::String (reading.value, 2);
        text << juce::String (reading.label).paddedRight (' ', 16) << value.paddedLeft (' ', 9)
             << (juce::String (reading.unit).isEmpty() ? "" : " ") << reading.unit << "\n";
    }
    return text;
}

// Keys come from the fixed identifiers above, values are written with 4 decimals, and
// loudnessValid becomes a JSON boolean, e.g. {"peakInDb": -3.2100, ...}.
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
namespace
{
/** WAV's speaker mask of a layout's file channels, where WAV has a bit for
    each (channel types 1 to 18 are WAV's bits in order). Mono and stereo are
    written plain, without one. */
std::uint32_t standardMask (const BusLayout& layout)
{
    // Any channel type outside left..topRearRight makes the whole mask 0, so the file carries no
    // mask rather than a partial one. For example, left, right and centre (types 1, 2, 3) set bits
    // 0 to 2, giving a mask of 7.
    const auto channels = layout.wavChannels();
    if (channels.size() <= 2)
        return 0;
    std::uint32_t mask = 0;
    for (auto type : channels.getChannelTypes())
    {
        if (type < juce::AudioChannelSet::left || type > juce::AudioChannelSet::topRearRight)
            return 0;
        mask |= 1u << ((int) type - 1);
    }
    return mask;
}

juce::String cannotRead (const juce::File& file, const std::string& reason)
{
    return "cannot read " + quoted (file) + ": " + juce::String::fromUTF8 (reason.c_str());
}

juce::String cannotWrite (const juce::File& file, const std::string& reason)
{
    return "cannot write " + quoted (file) + ": " + juce::String::fromUTF8 (reason.c_str());
}
} // namespace

// commit resets the writer after replaceTarget, so resetting it here only discards an output that
// was never committed. processor can be null when open failed before creating it.
FileRender::~FileRender()
{
    writer.reset(); // removes an output never committed
    if (processor != nullptr)
        processor->releaseResources();
}

// Every failure returns nullptr with error set, and the partly built job is destroyed along the
// way. The writer is created last, after the source, layout, preset and bus checks, so a file that
// fails those checks never gets an output file started.
std::unique_ptr<FileRender> FileRender::open (const RenderOptions& options, juce::String& error)
{
    std::unique_ptr<FileRender> job (new FileRender());
    job->options = options;

    // Source: a file, or the synthesised demo program.
    AudioFile::Format source;
    if (options.demo)
    {
        // The demo is described as a 24-bit stereo WAV, so the same output-format choice applies
        // to it as to a real input of that kind.
        job->demo = makeDemoProgram (demoSampleRate, demoSeconds, 2);
        source.container = AudioFile::Container::wav;
        source.encoding = AudioFile::Encoding::int24;
        source.numChannels = 2;
        source.sampleRate = (int) demoSampleRate;
        source.numFrames = (std::int64_t) job->demo[0].size();
    }
    else
    {
        std::string reason;
        job->reader = AudioFile::Reader::open (options.input.getFullPathName().toStdString(), reason);
        if (job->reader == nullptr)
        {
            error = cannotRead (options.input, reason);
            return nullptr;
        }
        source = job->reader->format();
        // Rates from 1000 Hz to 1536000 Hz inclusive are accepted; anything else is reported as
        // unreadable.
        if (source.sampleRate < 1000 || source.sampleRate > 1536000)
        {
            error = cannotRead (options.input, "implausible sample rate of " + std::to_string (source.sampleRate) + " Hz");
            return nullptr;
        }
    }
    job->rate = source.sampleRate;
    job->numChannels = source.numChannels;
    job->length = source.numFrames;

    // Two failures are told apart: no layout at all for the channel count, and a layout named by
    // --layout whose channel count differs from the file's, e.g. a two-channel layout given for a
    // six-channel file.
    const auto channelSet = layoutFor (options.layout, job->numChannels);
    if (channelSet.size() == 0)
    {
        error = "no channel layout fits " + juce::String (job->numChannels) + " channels (" + quoted (options.input) + ")";
        return nullptr;
    }
    if (channelSet.size() != job->numChannels)
    {
        error = "layout " + options.layout + " has " + juce::String (channelSet.size()) + " channels, " + quoted (options.input)
                + " has " + juce::String (job->numChannels);
        return nullptr;
    }
    const auto* layout = findBusLayout (channelSet);

    job->processor = std::make_unique<PluginProcessor>();
    auto& processor = *job->processor;

    // The preset is loaded before the individual flags are applied, so --drive, --flavor, --trim
    // and --bypass override its values.
    if (options.preset != juce::File())
        if (! VXUtils::loadPresetFile (options.preset, processor, error))
            return nullptr;

    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (channelSet);
    buses.outputBuses.add (channelSet);
    if (! processor.setBusesLayout (buses))
    {
        error = "the plug-in refuses the layout of " + juce::String (job->numChannels) + " channels";
        return nullptr;
    }

    // Only options that were given are applied; the rest keep the values from the preset or the
    // processor's defaults.
    if (options.driveDb)
        setParameter (processor, pDriveSldr, *options.driveDb);
    if (options.flavor)
        setParameter (processor, pFlavorSldr, (float) *options.flavor);
    if (options.trimDb)
        setParameter (processor, pTrimSldr, *options.trimDb);
    if (options.bypass)
        setParameter (processor, pBypassBtn, 1.0f);

    // Files carry their channels in file order, the processor in its own:
    // each speaker must reach the channel of its kind, or the loudness
    // weights and the clip balance would take surrounds for heights.
    job->processorChannel = layout->processorIndicesOfFileChannels();

    // An empty output means measure only: there is no writer, and run and commit skip writing.
    if (options.output != juce::File())
    {
        if (options.output.isDirectory())
        {
            error = "cannot write " + quoted (options.output) + ": it is a folder";
            return nullptr;
        }
        // OUT carries IN's channels in IN's order, so it keeps IN's speaker
        // labels; a file without them is labelled as its layout allows.
        if (! AudioFile::maskFits (source.channelMask, source.numChannels))
            source.channelMask = standardMask (*layout);

        std::string reason;
        const auto outPath = options.output.getFullPathName().toStdString();
        // When outputFormatFor finds no format, writer stays null and reason explains why; both
        // cases end in the same error below.
        const auto format = AudioFile::outputFormatFor (source, outPath, options.writeFloat, reason, options.wavLimitBytes);
        if (format)
            job->writer = AudioFile::Writer::create (outPath, *format, reason);
        if (job->writer == nullptr)
        {
            error = cannotWrite (options.output, reason);
            return nullptr;
        }
    }

    // The processor is prepared with the source's own rate, and blockSize is the largest block
    // that run will pass to it.
    processor.setNonRealtime (true);
    processor.prepareToPlay (job->rate, options.blockSize);
    return job;
}

// The latency extra frames of zeros flush the processor's delayed tail, and the first latency
// output frames are skipped. For example, with latency 3, length 1000 and block 512: total is
// 1003; the first block reads 512 frames and writes 509, and the second reads 488, pads 3 zeros
// and writes 491. That adds up to exactly 1000 frames.
bool FileRender::run (juce::String& error, const std::function<void (std::int64_t)>& onBlock)
{
    auto& p = *processor;
    const int blockSize = options.blockSize;

    // In bypass the input passes undelayed: there is nothing to compensate.
    const bool bypassed = p.bypassValue.get() > 0.5f;
    // The bypass state is read once here, so the latency decision holds for the whole render.
    const int latency = options.keepLatency || bypassed ? 0 : p.getLatencySamples();

    juce::AudioBuffer<double> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    std::vector<double*> fileChannels ((size_t) numChannels);
    std::vector<const double*> outChannels ((size_t) numChannels);
    const std::int64_t total = length + latency;
    int toSkip = latency;

    for (std::int64_t position = 0; position < total; position += blockSize)
    {
        const int n = (int) std::min<std::int64_t> (blockSize, total - position);
        const int fromSource = (int) std::clamp<std::int64_t> (length - position, 0, n);

        // The block reuses buffer's memory with n samples per channel, so the short last block
        // needs no new allocation.
        juce::AudioBuffer<double> block (buffer.getArrayOfWritePointers(), numChannels, n);
        // Clearing means frames beyond the source, such as the latency tail, enter the processor
        // as silence.
        block.clear();
        // File channel ch maps to the processor channel of its kind. The reader fills those slots
        // in file order and the writer reads the same pointers, so OUT keeps IN's channel order.
        for (int ch = 0; ch < numChannels; ++ch)
            fileChannels[(size_t) ch] = block.getWritePointer (processorChannel[(size_t) ch]);

        if (fromSource > 0)
        {
            if (reader != nullptr)
            {
                std::string reason;
                if (! reader->read (fileChannels.data(), fromSource, reason))
                {
                    error = cannotRead (options.input, reason);
                    writer.reset();
                    return false;
                }
            }
            else
                for (int ch = 0; ch < numChannels; ++ch)
                    std::copy_n (demo[(size_t) ch].data() + position, fromSource, fileChannels[(size_t) ch]);
        }

        p.processBlock (block, midi);

        // toSkip is spread over as many blocks as needed, so latencies longer than one block are
        // handled too.
        const int skip = std::min (toSkip, n);
        toSkip -= skip;
        if (writer != nullptr && n > skip)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                outChannels[(size_t) ch] = fileChannels[(size_t) ch] + skip;
            std::string reason;
            if (! writer->write (outChannels.data(), n - skip, reason))
            {
                error = cannotWrite (options.output, reason);
                writer.reset();
                return false;
            }
        }

        // The count passed includes the padded tail frames.
        if (onBlock)
            onBlock (position + n);
    }

    // Measurements are taken after the last block, so the meters have seen the whole file
    // including its flushed tail.
    measured.readings = collectReadings (p);
    measured.integratedLufs = p.meter.integratedLoudness();
    measured.blocks = LoudnessBlocks::of (p.meter);
    measured.driveDb = p.driveValue.get();

    // A failed finish drops the writer, which discards the unfinished output.
    std::string reason;
    if (writer != nullptr && ! writer->finish (reason))
    {
        error = cannotWrite (options.output, reason);
        writer.reset();
        return false;
    }
    return true;
}

// Without a writer there is nothing to commit, and this reports success. The writer is reset
// either way, so a second call also returns true.
bool FileRender::commit (juce::String& error)
{
    if (writer == nullptr)
        return true;
    std::string reason;
    const bool done = writer->replaceTarget (reason);
    writer.reset();
    if (! done)
        error = cannotWrite (options.output, reason);
    return done;
}

// Progress is only reported for renders longer than 5 seconds of frames, i.e. more than 240000
// frames at 48 kHz. The fraction is capped at 1.0, and total is at least 1 to avoid dividing by
// zero.
std::optional<std::vector<Reading>> runRender (const RenderOptions& options, juce::String& error,
                                               std::function<void (double)> progress)
{
    auto job = FileRender::open (options, error);
    if (job == nullptr)
        return {};

    // Only files that take a while earn progress reports.
    std::function<void (std::int64_t)> onBlock;
    const auto total = (double) std::max<std::int64_t> (1, job->totalFrames());
    if (progress && job->totalFrames() > (std::int64_t) (5.0 * job->sampleRate()))
        onBlock = [&] (std::int64_t done) { progress (std::min (1.0, (double) done / total)); };

    // commit runs only if run succeeded, so a failed render never replaces an existing OUT.
    if (! job->run (error, onBlock) || ! job->commit (error))
        return {};
    return job->readings();
}
} // namespace Varn
