/*
 * Tests of the command-line renderer: argument parsing through parseRenderArguments, and runRender
 * on files written into a per-test temporary folder and read back through the libsndfile helpers.
 * RenderTest builds that folder and supplies helpers that write WAVs through JUCE, read any output
 * with its rate and sample width, index readings by key and build impulses. RenderLayoutTest adds
 * one sine per channel and a phase-independent detector, so each output channel can be matched to
 * the input tone it carries and to its level. The tests cover latency compensation, container and
 * sample-format choice, bit-exact bypass, cleanup after errors, the readings reported, and channel
 * layouts and speaker labels.
 */
#include "ProcessorTestUtils.h"
#include "RenderJob.h"
#include "SndFileTestUtils.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <climits>
#include <map>
#include <numeric>

using namespace Varn;

namespace
{
class RenderTest : public ::testing::Test
{
protected:
    juce::TemporaryFile folderHolder;
    juce::File folder;

    // The TemporaryFile's unique path is used as a directory, and TearDown deletes it together
    // with everything the test wrote inside.
    void SetUp() override
    {
        folder = folderHolder.getFile();
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, int bits = 32,
                         double sampleRate = 48000.0)
    {
        auto file = folder.getChildFile (name);
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned) audio.getNumChannels(), bits, {}, 0));
        EXPECT_NE (writer, nullptr);
        // Once created, the writer owns the stream and deletes it along with itself; releasing the
        // unique_ptr keeps the stream from being deleted twice.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    /** Any output, read by the library itself; bits is the sample size. */
    static juce::AudioBuffer<float> readWav (const juce::File& file, double* sampleRate = nullptr, int* bits = nullptr)
    {
        const auto contents = Testing::readSndFile (file);
        if (sampleRate != nullptr)
            *sampleRate = contents.info.samplerate;
        if (bits != nullptr)
        {
            // libsndfile subtypes mapped to their sample width; float counts as 32 and double as
            // 64, and any subtype not listed reports 0.
            const std::map<int, int> sizes { { SF_FORMAT_PCM_U8, 8 }, { SF_FORMAT_PCM_S8, 8 }, { SF_FORMAT_PCM_16, 16 }, { SF_FORMAT_PCM_24, 24 }, { SF_FORMAT_PCM_32, 32 }, { SF_FORMAT_FLOAT, 32 }, { SF_FORMAT_DOUBLE, 64 } };
            *bits = sizes.count (contents.sub()) != 0 ? sizes.at (contents.sub()) : 0;
        }
        return contents.audio;
    }

    /** The readings by their JSON keys. */
    static std::map<std::string, double> byKey (const std::vector<Reading>& readings)
    {
        std::map<std::string, double> values;
        // A key that appears twice keeps its last value.
        for (const auto& r : readings)
            values[r.key] = r.value;
        return values;
    }

    static std::optional<RenderOptions> parse (const juce::String& commandLine, juce::String& error)
    {
        // Splits at spaces, and double quotes keep a quoted argument together as one token.
        return parseRenderArguments (juce::StringArray::fromTokens (commandLine, " ", "\""), error);
    }

    // Every channel gets one nonzero sample at index at, and all other samples are zero.
    static juce::AudioBuffer<float> impulse (int numChannels, int length, int at, float level)
    {
        juce::AudioBuffer<float> audio (numChannels, length);
        audio.clear();
        for (int ch = 0; ch < numChannels; ++ch)
            audio.setSample (ch, at, level);
        return audio;
    }
};
} // namespace

TEST_F (RenderTest, ParsesFlags)
{
    juce::String error;
    auto options = parse ("in.wav out.wav --drive 6.5 --flavor vintage --trim -3 --bypass --block 64 --layout 5.1 --float "
                          "--keep-latency --json",
                          error);
    ASSERT_TRUE (options) << error;
    EXPECT_EQ (options->input.getFileName(), "in.wav");
    EXPECT_EQ (options->output.getFileName(), "out.wav");
    EXPECT_FLOAT_EQ (*options->driveDb, 6.5f);
    // The flavour name vintage maps to index 0; the loop below shows that names match regardless
    // of case and that plain indices are accepted.
    EXPECT_EQ (*options->flavor, 0);
    // The trim is stored as a positive 3.0 although the flag was given -3.
    EXPECT_FLOAT_EQ (*options->trimDb, 3.0f);
    EXPECT_TRUE (options->bypass && options->writeFloat && options->keepLatency && options->json);
    EXPECT_EQ (options->blockSize, 64);
    EXPECT_EQ (options->layout, "5.1");

    for (auto [text, index] : { std::pair { "modern", 1 }, { "SHARP", 2 }, { "0", 0 }, { "2", 2 } })
    {
        options = parse (juce::String ("a b --flavor ") + text, error);
        ASSERT_TRUE (options) << text;
        EXPECT_EQ (*options->flavor, index) << text;
    }

    // --demo alone needs no files, and the output stays the default empty File.
    options = parse ("--demo", error);
    ASSERT_TRUE (options);
    EXPECT_TRUE (options->demo);
    EXPECT_EQ (options->output, juce::File());
}

TEST_F (RenderTest, RefusesBadArgumentsWithOneLineMessages)
{
    // Each command line must be rejected. Among them: a drive of 19 lies past the top of the
    // range, nan is not accepted as a number, flavour 3 is past the last index, and a block of 0
    // or 1.5 is not a positive whole number.
    const char* bad[] = {
        "in.wav",           // no OUT
        "a b c",            // one file too many
        "a b --drive",      // missing value
        "a b --drive loud", // not a number
        "a b --drive 19",   // out of range
        "a b --drive nan",
        "a b --trim 31",
        "a b --flavor 3",
        "a b --flavor warm",
        "a b --block 0",
        "a b --block 1.5",
        "a b --layout 6.1",
        "a b --frobnicate",
        "--demo a b",
    };
    for (const char* commandLine : bad)
    {
        juce::String error;
        EXPECT_FALSE (parse (commandLine, error)) << commandLine;
        // The message must be non-empty and fit on one line, with no newline.
        EXPECT_TRUE (error.isNotEmpty() && ! error.containsChar ('\n')) << commandLine << ": " << error;
    }
}

TEST_F (RenderTest, CompensatesTheLatencyUnlessAskedToKeepIt)
{
    // An impulse of 0.25 at sample 1000 of 4000 on both channels, so any delay shows up as a shift
    // in the peak's index.
    const auto in = writeWav ("in.wav", impulse (2, 4000, 1000, 0.25f));

    for (bool keep : { false, true })
    {
        RenderOptions options;
        options.input = in;
        options.output = folder.getChildFile (keep ? "kept.wav" : "aligned.wav");
        options.keepLatency = keep;
        juce::String error;
        ASSERT_TRUE (runRender (options, error)) << error;

        const auto out = readWav (options.output);
        ASSERT_EQ (out.getNumSamples(), 4000);
        // The index of the largest absolute sample in channel 0.
        const int peak = (int) (std::max_element (out.getReadPointer (0), out.getReadPointer (0) + 4000,
                                                  [] (float a, float b) { return std::abs (a) < std::abs (b); })
                                - out.getReadPointer (0));
        // With latency kept, the impulse arrives 3 samples late at 1003. Compensated, it sits back
        // at 1000, and in both cases the length stays 4000.
        EXPECT_EQ (peak, keep ? 1003 : 1000);
    }
}

TEST_F (RenderTest, KeepsTheInputFormatOrWritesFloat)
{
    // 16-bit mono at 44.1 kHz, so the output must keep a rate and width that differ from the
    // processor's usual 48 kHz and float.
    const auto in = writeWav ("in16.wav", impulse (1, 2000, 10, 0.5f), 16, 44100.0);

    for (bool asFloat : { false, true })
    {
        RenderOptions options;
        options.input = in;
        options.output = folder.getChildFile (asFloat ? "float.wav" : "sixteen.wav");
        options.writeFloat = asFloat;
        juce::String error;
        ASSERT_TRUE (runRender (options, error)) << error;

        double rate = 0.0;
        int bits = 0;
        const auto out = readWav (options.output, &rate, &bits);
        EXPECT_EQ (rate, 44100.0);
        // The output keeps the input's 16 bits unless writeFloat asks for 32-bit float.
        EXPECT_EQ (bits, asFloat ? 32 : 16);
        EXPECT_EQ (out.getNumChannels(), 1);
    }
}

// Full scale is the same power of two both ways, so in bypass every sample
// of every width comes back as it went in, the extremes included.
TEST_F (RenderTest, BypassKeepsEverySampleFormatBitForBit)
{
    // One file per sample width; 8-bit data goes in WAV as unsigned and in AIFF as signed, the
    // form each of these containers stores.
    const int formats[] = {
        SF_FORMAT_WAV | SF_FORMAT_PCM_U8,
        SF_FORMAT_AIFF | SF_FORMAT_PCM_S8,
        SF_FORMAT_WAV | SF_FORMAT_PCM_16,
        SF_FORMAT_WAV | SF_FORMAT_PCM_24,
        SF_FORMAT_WAV | SF_FORMAT_PCM_32,
        SF_FORMAT_AIFF | SF_FORMAT_PCM_32,
        SF_FORMAT_WAV | SF_FORMAT_FLOAT,
        SF_FORMAT_WAV | SF_FORMAT_DOUBLE,
        SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
    };
    constexpr int frames = 3000;
    juce::Random random (5);

    for (int format : formats)
    {
        SCOPED_TRACE (juce::String::toHexString (format).toStdString());
        const bool isFloat = (format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT || (format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE;
        // Integer formats are written from integers and float formats from numbers, so each is
        // stored without a conversion step in the test.
        std::vector<int> integers ((size_t) frames * 2);
        std::vector<double> numbers ((size_t) frames * 2);
        for (size_t i = 0; i < integers.size(); ++i)
        {
            // The first four frames carry extremes: INT_MIN and INT_MAX, which libsndfile scales
            // to each width's most negative and most positive codes, then 0 and -1. The float data
            // starts with -1, 1, a tiny 1e-30 and 3.5, and the random values run from -1.1 to 1.1,
            // so some lie beyond full scale.
            integers[i] = i < 4 ? std::array { INT_MIN, INT_MAX, 0, -1 }[i] : (int) random.nextInt64();
            numbers[i] = i < 4 ? std::array { -1.0, 1.0, 1.0e-30, 3.5 }[i] : random.nextDouble() * 2.2 - 1.1;
        }

        const auto in = folder.getChildFile ("in-" + juce::String::toHexString (format)
                                             + ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC ? ".flac" : ".snd"));
        SF_INFO info = {};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = format;
        SNDFILE* sf = sf_open (in.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        ASSERT_NE (sf, nullptr);
        sf_command (sf, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
        // The write must store all 3000 frames, whichever type is used.
        ASSERT_EQ (isFloat ? sf_writef_double (sf, numbers.data(), frames) : sf_writef_int (sf, integers.data(), frames), frames);
        sf_close (sf);

        RenderOptions options;
        options.input = in;
        options.output = folder.getChildFile ("out-" + in.getFileName());
        options.bypass = true;
        juce::String error;
        ASSERT_TRUE (runRender (options, error)) << error;

        const auto before = Testing::readSndFile (in);
        const auto after = Testing::readSndFile (options.output);
        // The container and subtype must survive, and the samples are compared in the same type
        // they were written in.
        EXPECT_EQ (after.info.format, before.info.format);
        if (isFloat)
            EXPECT_EQ (after.numbers, before.numbers);
        else
            EXPECT_EQ (after.integers, before.integers);
    }
}

// OUT's container follows its name where that names one; the samples keep
// IN's format where the container can hold it.
TEST_F (RenderTest, WritesTheContainerOutNamesInTheInputsSampleFormat)
{
    juce::AudioBuffer<float> audio;
    audio.makeCopyOf (Testing::makeProgram (2, 2400, 0.5));
    const auto in24 = Testing::writeSndFile (folder.getChildFile ("in24.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, audio);
    const auto inFloat = Testing::writeSndFile (folder.getChildFile ("float.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, audio);
    const auto inFlac = Testing::writeSndFile (folder.getChildFile ("in.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, audio);
    // CAF with no extension, so the input's name tells nothing about its container.
    const auto inNoName = Testing::writeSndFile (folder.getChildFile ("caf-without-extension"), SF_FORMAT_CAF | SF_FORMAT_PCM_32, audio);

    struct Case
    {
        juce::File in;
        const char* out;
        int format;
    };
    // An upper-case .AIF still selects AIFF, and .aifc gives AIFF with float samples. Float into
    // FLAC drops to 24-bit PCM, FLAC's widest. An extension that names no container keeps IN's CAF
    // and 32-bit PCM.
    const Case cases[] = {
        { in24, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24 },
        { in24, "out.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24 },
        { in24, "out.AIF", SF_FORMAT_AIFF | SF_FORMAT_PCM_24 },
        { in24, "out.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24 },
        { inFloat, "float.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24 }, // FLAC's widest
        { inFloat, "float.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT },
        { inFlac, "from-flac.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16 },
        { inNoName, "out.unknown", SF_FORMAT_CAF | SF_FORMAT_PCM_32 }, // no container named: IN's
    };
    for (const auto& c : cases)
    {
        RenderOptions options;
        options.input = c.in;
        options.output = folder.getChildFile (c.out);
        juce::String error;
        ASSERT_TRUE (runRender (options, error)) << c.out << ": " << error;
        const auto out = Testing::readSndFile (options.output);
        EXPECT_EQ (out.info.format, c.format) << c.out;
        EXPECT_EQ (out.info.frames, 2400) << c.out;
    }

    // What FLAC cannot hold is refused before anything is written.
    RenderOptions options;
    options.input = in24;
    options.output = folder.getChildFile ("refused.flac");
    // Asking for float in a FLAC output cannot be met, so the render fails; the error names the
    // file and the float request, and no file is created.
    options.writeFloat = true;
    juce::String error;
    EXPECT_FALSE (runRender (options, error));
    EXPECT_TRUE (error.contains ("refused.flac") && error.contains ("float")) << error;
    EXPECT_FALSE (options.output.exists());
}

// Past the WAV limit the output is RF64 with the same samples; AIFF, which
// has no such form, is refused before rendering.
TEST_F (RenderTest, ALongWavBecomesRf64AndALongAiffIsRefused)
{
    juce::AudioBuffer<float> audio;
    audio.makeCopyOf (Testing::makeProgram (2, 4800, 0.9));
    const auto in = Testing::writeSndFile (folder.getChildFile ("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, audio);

    RenderOptions options;
    options.input = in;
    options.output = folder.getChildFile ("small.wav");
    juce::String error;
    ASSERT_TRUE (runRender (options, error)) << error;

    options.output = folder.getChildFile ("long.wav");
    // 4800 frames of 2 channels at 3 bytes each make 28800 bytes of samples; a limit one byte
    // lower forces the RF64 form for this short file.
    options.wavLimitBytes = 4800 * 6 - 1;
    ASSERT_TRUE (runRender (options, error)) << error;

    const auto small = Testing::readSndFile (folder.getChildFile ("small.wav"));
    const auto rf64 = Testing::readSndFile (options.output);
    EXPECT_EQ (small.major(), SF_FORMAT_WAV);
    EXPECT_EQ (rf64.major(), SF_FORMAT_RF64);
    EXPECT_EQ (rf64.sub(), SF_FORMAT_PCM_24);
    // Only the header form changes; the 24-bit samples match those of the plain WAV.
    EXPECT_EQ (rf64.integers, small.integers);

    options.output = folder.getChildFile ("long.aiff");
    // AIFF has no large form, so the same limit makes the render fail, naming the file and 4 GiB,
    // with nothing written.
    EXPECT_FALSE (runRender (options, error));
    EXPECT_TRUE (error.contains ("long.aiff") && error.contains ("4 GiB")) << error;
    EXPECT_FALSE (options.output.exists());
}

TEST_F (RenderTest, BypassPassesTheInputThroughUnchanged)
{
    juce::AudioBuffer<float> audio;
    // A peak of 1.2 lies over full scale, and with drive at its 18 dB top, any processing in
    // bypass would change samples; every sample must come back exactly equal.
    audio.makeCopyOf (Testing::makeProgram (2, 3000, 1.2));
    const auto in = writeWav ("loud.wav", audio);

    RenderOptions options;
    options.input = in;
    options.output = folder.getChildFile ("bypassed.wav");
    options.bypass = true;
    options.driveDb = 18.0f;
    juce::String error;
    ASSERT_TRUE (runRender (options, error)) << error;

    const auto out = readWav (options.output);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ (out.getSample (ch, i), audio.getSample (ch, i));
}

TEST_F (RenderTest, ErrorsLeaveNoOutputBehind)
{
    const auto out = folder.getChildFile ("out.wav");
    const auto threeChannels = writeWav ("three.wav", impulse (3, 100, 0, 0.1f));
    const auto nineChannels = writeWav ("nine.wav", impulse (9, 100, 0, 0.1f));
    const auto notAudio = folder.getChildFile ("text.wav");
    notAudio.replaceWithText ("this is not a RIFF file");
    const auto stereo = writeWav ("stereo.wav", impulse (2, 100, 0, 0.1f));

    struct Case
    {
        const char* name;
        RenderOptions options;
    };
    // The output defaults to the shared out.wav that every case checks. An empty layout leaves the
    // choice to the input's channel count.
    auto make = [&] (juce::File in, juce::String layout = {}, juce::File output = {}) {
        RenderOptions o;
        o.input = in;
        o.output = output == juce::File() ? out : output;
        o.layout = layout;
        return o;
    };
    // The three-channel file is a readable input, so in the last case the failure comes only from
    // writing into a folder that does not exist.
    const Case cases[] = {
        { "missing input", make (folder.getChildFile ("nope.wav")) },
        { "input is a folder", make (folder) },
        { "not audio", make (notAudio) },
        { "no layout for 9 channels", make (nineChannels) },
        { "layout does not match", make (stereo, "5.1") },
        { "unwritable output", make (threeChannels, {}, folder.getChildFile ("missing-folder/out.wav")) },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_FALSE (runRender (c.options, error)) << c.name;
        EXPECT_TRUE (error.isNotEmpty()) << c.name;
        EXPECT_FALSE (out.exists()) << c.name;
    }
    // Only the files this test wrote itself are left.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 4);
}

TEST_F (RenderTest, DemoProgramDrivesTheClipperAndReportsEveryReading)
{
    RenderOptions options;
    options.demo = true;
    options.driveDb = 6.0f;
    juce::String error;
    // runRender returns the readings on success, so the result serves as both the success flag and
    // the data.
    const auto readings = runRender (options, error);
    ASSERT_TRUE (readings) << error;

    auto values = byKey (*readings);
    // All fourteen reading keys must be present exactly once.
    for (const char* key : { "peakInDb", "clipDepthDb", "clipPercent", "truePeakDb", "truePeakMaxDb", "integratedLufs",
                             "lraLu", "lfePeakDb", "clipBalanceFront", "clipBalanceSurround", "clipBalanceHeight",
                             "outShortTermLufs", "inShortTermLufs", "loudnessValid" })
        EXPECT_EQ (values.count (key), 1u) << key;

    EXPECT_GT (values["clipPercent"], 0.0);
    EXPECT_GT (values["clipDepthDb"], 0.0);
    // 0.97724 as a gain is about -0.2 dB, so the highest true peak must stay at that ceiling, give
    // or take 1e-4 dB.
    EXPECT_LE (values["truePeakMaxDb"], 20.0 * std::log10 (0.97724) + 1.0e-4);
    EXPECT_GT (values["integratedLufs"], -30.0);

    // The JSON text must parse as an object that carries the integrated loudness key.
    const auto json = formatReadingsJson (*readings);
    EXPECT_TRUE (juce::JSON::parse (json).isObject()) << json;
    EXPECT_TRUE (juce::JSON::parse (json).hasProperty ("integratedLufs"));
}

//==============================================================================
namespace
{
/** Renders files of every layout with one tone per channel and checks each
    channel comes back in its place, in the input's format. */
class RenderLayoutTest : public RenderTest
{
protected:
    // The file is 4800 samples, 100 ms at 48 kHz; the first 960, or 20 ms, are skipped in the
    // checks.
    static constexpr double sampleRate = 48000.0;
    static constexpr int length = 4800;
    static constexpr int settled = 960; // the oversampler's filters start from rest

    // Whole periods over the checked part, so distinct tones are orthogonal
    // there; all below 1 kHz, where the 8x filters hardly droop.
    static double toneHz (int channel) { return 200.0 + 50.0 * channel; }

    // Each channel carries its own tone at amplitude 0.1, so a measured level is compared against
    // 0.1 to get its change in dB.
    static juce::AudioBuffer<float> tones (int numChannels)
    {
        juce::AudioBuffer<float> audio (numChannels, length);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < length; ++i)
                audio.setSample (ch, i, (float) (0.1 * std::sin (juce::MathConstants<double>::twoPi * toneHz (ch) * i / sampleRate)));
        return audio;
    }

    // When the format supports the channel set, the layout-aware writer is used, so a WAV carries
    // its channel mask; otherwise only the channel count is written.
    juce::File writeFile (const juce::String& name, juce::AudioFormat& format, const juce::AudioChannelSet& channels,
                          const juce::AudioBuffer<float>& audio, int bits)
    {
        auto file = folder.getChildFile (name);
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.isChannelLayoutSupported (channels)
                ? format.createWriterFor (stream.get(), sampleRate, channels, bits, {}, 0)
                : format.createWriterFor (stream.get(), sampleRate, (unsigned) channels.size(), bits, {}, 0));
        EXPECT_NE (writer, nullptr) << name;
        // On failure the file is returned anyway, so the test goes on and reports the problem at
        // the render.
        if (writer == nullptr)
            return file;
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    /** Which input tone each output channel carries (-1 when none stands out),
        and the largest level change of a channel in dB. */
    static std::vector<int> tonesFound (const juce::AudioBuffer<float>& out, double& worstLevelDb)
    {
        std::vector<int> found;
        worstLevelDb = 0.0;
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
        {
            int best = -1;
            double bestLevel = 0.0;
            for (int tone = 0; tone < out.getNumChannels(); ++tone)
            {
                // The tone's amplitude in the output, whatever its phase.
                double re = 0.0, im = 0.0;
                // Correlates the output channel with the tone over samples 960 to 4800. That span
                // is 80 ms, and at 200 + 50·k Hz each tone makes 16 + 4k whole periods, so a
                // different tone sums to about zero.
                for (int i = settled; i < length; ++i)
                {
                    const double phase = juce::MathConstants<double>::twoPi * toneHz (tone) * i / sampleRate;
                    re += out.getSample (ch, i) * std::cos (phase);
                    im += out.getSample (ch, i) * std::sin (phase);
                }
                // The correlation's magnitude, doubled and divided by the 3840 samples, gives the
                // tone's amplitude; a clean 0.1 sine measures 0.1.
                const double level = 2.0 * std::hypot (re, im) / (length - settled);
                if (level > bestLevel)
                {
                    bestLevel = level;
                    best = tone;
                }
            }
            // A best level under 0.01, 20 dB under the input tone, counts as no tone found.
            found.push_back (bestLevel > 0.01 ? best : -1);
            // The change from 0.1 in dB, whatever its sign; the 1e-9 floor keeps a silent channel
            // from taking the log of zero.
            worstLevelDb = std::max (worstLevelDb, std::abs (20.0 * std::log10 (std::max (bestLevel, 1.0e-9) / 0.1)));
        }
        return found;
    }

    static int channelMask (const juce::File& file)
    {
        // Reads the output with JUCE's WAV reader. Without a ChannelMask entry the result is 0,
        // and a file that does not open as WAV gives -1.
        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
        return reader != nullptr ? reader->metadataValues.getValue ("ChannelMask", "0").getIntValue() : -1;
    }
};

// WAV's standard masks for the layouts it can label; 0 writes none.
const std::map<juce::String, int> standardMasks {
    { "mono", 0 },
    { "stereo", 0 },
    { "lcr", 0x7 },
    { "quad", 0x33 },
    { "5.0", 0x37 },
    { "5.1", 0x3f },
    { "7.0", 0x637 },
    { "7.1", 0x63f },
    { "7.1.2", 0 },
    { "7.1.4", 0x2d63f },
    { "9.1.6", 0 },
};
} // namespace

TEST_F (RenderLayoutTest, EveryLayoutRendersEachChannelInPlaceInEveryFormat)
{
    // Inputs without speaker labels: the renderer goes by the count. OUT
    // keeps IN's container and sample format, integers included.
    struct Format
    {
        const char* extension;
        int inFormat;
        bool writeFloat;
        int outFormat;
    };
    const Format formats[] = {
        { ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, false, SF_FORMAT_PCM_16 },
        { ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, false, SF_FORMAT_PCM_24 },
        { ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, false, SF_FORMAT_PCM_32 },
        { ".wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, false, SF_FORMAT_FLOAT },
        { ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, true, SF_FORMAT_FLOAT },
        { ".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, false, SF_FORMAT_PCM_16 },
        { ".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, false, SF_FORMAT_PCM_24 },
        { ".aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, false, SF_FORMAT_FLOAT },
        { ".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, false, SF_FORMAT_PCM_24 },
        { ".caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, false, SF_FORMAT_FLOAT },
        { ".w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, false, SF_FORMAT_PCM_24 },
        { ".rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, false, SF_FORMAT_PCM_16 },
    };

    // Every bus layout is crossed with every format in the table.
    for (const auto& layout : busLayouts())
    {
        const int numChannels = layout.channels().size();
        const auto in = tones (numChannels);

        for (const auto& f : formats)
        {
            const auto container = f.inFormat & SF_FORMAT_TYPEMASK;
            // FLAC holds at most 8 channels, so larger layouts skip it.
            if (container == SF_FORMAT_FLAC && numChannels > 8)
                continue; // FLAC's limit
            const auto name = juce::String (layout.name) + "-" + juce::String::toHexString (f.inFormat) + (f.writeFloat ? "-float" : "");
            SCOPED_TRACE ((name + f.extension).toStdString());

            RenderOptions options;
            options.input = Testing::writeSndFile (folder.getChildFile ("in-" + name + f.extension), f.inFormat, in);
            options.output = folder.getChildFile ("out-" + name + f.extension);
            options.writeFloat = f.writeFloat;
            juce::String error;
            ASSERT_TRUE (runRender (options, error)) << error;

            const auto out = Testing::readSndFile (options.output);
            ASSERT_EQ (out.info.channels, numChannels);
            ASSERT_EQ (out.info.frames, length);
            // A WAV with more than two channels is written in the extensible form, which reads
            // back as WAVEX.
            EXPECT_EQ (out.major(), container == SF_FORMAT_WAV && numChannels > 2 ? SF_FORMAT_WAVEX : container);
            EXPECT_EQ (out.sub(), f.outFormat);

            std::vector<int> inPlace ((size_t) numChannels);
            std::iota (inPlace.begin(), inPlace.end(), 0);
            double worstLevelDb = 0.0;
            // Output channel n must carry input tone n, with no channel moved or missing.
            EXPECT_EQ (tonesFound (out.audio, worstLevelDb), inPlace);
            EXPECT_LT (worstLevelDb, 0.1);

            if (container == SF_FORMAT_WAV)
            {
                // Layouts whose table entry is 0 must carry no mask.
                EXPECT_EQ (channelMask (options.output), standardMasks.at (layout.name));
            }
        }
    }
}

TEST_F (RenderLayoutTest, KeepsTheSpeakerLabelsOfTheInput)
{
    using Set = juce::AudioChannelSet;
    juce::WavAudioFormat wav;

    // 5.1 with side surrounds (mask 0x60f) and 7.1.4 with its standard mask.
    const std::pair<Set, int> labelled[] = {
        { Set::channelSetWithChannels ({ Set::left, Set::right, Set::centre, Set::LFE, Set::leftSurroundSide, Set::rightSurroundSide }), 0x60f },
        { Set::channelSetWithChannels ({ Set::left, Set::right, Set::centre, Set::LFE, Set::leftSurround, Set::rightSurround,
                                         Set::leftSurroundSide, Set::rightSurroundSide, Set::topFrontLeft, Set::topFrontRight,
                                         Set::topRearLeft, Set::topRearRight }),
          0x2d63f },
    };
    for (const auto& [channels, mask] : labelled)
    {
        RenderOptions options;
        options.input = writeFile ("in-" + juce::String (mask) + ".wav", wav, channels, tones (channels.size()), 24);
        // Checks that JUCE wrote the mask, so a later mismatch comes from the renderer and not
        // from the input.
        ASSERT_EQ (channelMask (options.input), mask);
        options.output = folder.getChildFile ("out-" + juce::String (mask) + ".wav");
        juce::String error;
        ASSERT_TRUE (runRender (options, error)) << error;
        EXPECT_EQ (channelMask (options.output), mask);

        double worstLevelDb = 0.0;
        const auto found = tonesFound (readWav (options.output), worstLevelDb);
        for (int ch = 0; ch < channels.size(); ++ch)
            EXPECT_EQ (found[(size_t) ch], ch);
    }
}

// Files carry surround pairs before heights; the processor orders its
// channels by kind. Loud audio on a file's side pair must count as surround,
// on its top channels as height.
TEST_F (RenderLayoutTest, ImmersiveFilesReachTheSpeakersOfTheirKind)
{
    juce::WavAudioFormat wav;
    struct Case
    {
        const char* layout;
        std::vector<int> loudChannels; // in file order
        bool surround, height;
    };
    const Case cases[] = {
        { "7.1.4", { 6, 7 }, true, false },         // side pair
        { "7.1.4", { 8, 9, 10, 11 }, false, true }, // top front and top rear
        { "9.1.6", { 8, 9 }, true, false },         // wides count as surround
        { "9.1.6", { 12, 13 }, false, true },       // top middle
        { "9.1.6", { 6, 7 }, true, false },         // rear pair
    };
    for (const auto& c : cases)
    {
        // The named layout must exist in the renderer's table before its channels are used.
        const auto* layout = Varn::findBusLayoutNamed (c.layout);
        ASSERT_NE (layout, nullptr);
        const int numChannels = layout->channels().size();
        SCOPED_TRACE (juce::String (c.layout) + " channel " + juce::String (c.loudChannels.front()));

        auto audio = tones (numChannels);
        for (int ch : c.loudChannels)
            audio.applyGain (ch, 0, length, 9.5f); // far past the ceiling
        RenderOptions options;
        // wavChannels gives the file's channel order, so the loud channels sit at their file
        // positions.
        options.input = writeFile ("in-kind-" + juce::String (c.layout) + "-" + juce::String (c.loudChannels.front()) + ".wav",
                                   wav, layout->wavChannels(), audio, 24);
        options.output = folder.getChildFile ("out-kind.wav");
        options.driveDb = 6.0f;
        juce::String error;
        const auto readings = runRender (options, error);
        ASSERT_TRUE (readings) << error;

        auto values = byKey (*readings);
        // Clipping must register only for the group that holds the loud channels; the front group
        // shows clipping only when neither surround nor height does.
        EXPECT_EQ (values["clipBalanceSurround"] > 0.0, c.surround);
        EXPECT_EQ (values["clipBalanceHeight"] > 0.0, c.height);
        EXPECT_EQ (values["clipBalanceFront"] > 0.0, ! c.surround && ! c.height);
    }
}
