// The hosted bundles must sound exactly like the processor run in-process by
// the offline renderer: same input, same settings, same block size.
#include "HostedPlugin.h"
#include "TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>

using namespace HostTest;

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kChannels = 2;
// 3 s at 48 kHz plus 217 samples: 144217 samples make 281 full blocks of 512 and a last block of
// 345.
constexpr int kLength = 3 * 48000 + 217; // a partial last block too

/** A loud, busy stereo programme peaking at -0.5 dBFS, so DRIVE 9 dB clips
    it hard. */
juce::AudioBuffer<float> makeProgramme()
{
    // Seed 19 and the fixed rate make the programme identical on every run, so the renderer and
    // the hosted plug-in see the same samples.
    return Varn::Testing::makeProgramBuffer<juce::AudioBuffer<float>> (kChannels, kLength, 0.944, 19, kSampleRate);
}

// Writes 32-bit float samples so the renderer reads the programme unquantised; returns false if
// the file stream or the writer cannot be made.
bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), kSampleRate, (unsigned) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    // The stream is handed to the writer only once the writer exists; until then the unique_ptr
    // still owns it and frees it if creation fails.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file, int& bits)
{
    // The reader takes ownership of the input stream. A null reader returns an empty buffer and
    // leaves bits unchanged.
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    bits = (int) reader->bitsPerSample;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// One hosted run: the format to load and whether it processes in double precision.
struct RenderCase
{
    Format format;
    bool doublePrecision;
};

// The programme and the renderer's output for it, made once per suite.
class RenderedProgramme : public ::testing::Test
{
protected:
    // The programme and the in-process reference are made once for all cases.
    static void SetUpTestSuite()
    {
        // Raw static pointers, created here and deleted in TearDownTestSuite. All three exist even
        // when a later step fails, so each test can report referenceError instead of crashing.
        input = new juce::AudioBuffer<float> (makeProgramme());
        reference = new juce::AudioBuffer<float>();
        referenceError = new juce::String();

        // An unused folder name under the temp directory, so the files of this setup cannot clash
        // with existing ones; it is removed again at the end.
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("k19varn-host-render", "", false);
        if (! folder.createDirectory())
        {
            *referenceError = "cannot create " + folder.getFullPathName();
            return;
        }

        const auto in = folder.getChildFile ("in.wav");
        const auto out = folder.getChildFile ("out.wav");
        if (! writeFloatWav (in, *input))
            *referenceError = "cannot write " + in.getFullPathName();
        else
        {
            juce::ChildProcess renderer;
            // The renderer gets the same block size as the hosted run, DRIVE 9 and the vintage
            // flavour; the hosted side sets these as the text 9 and the item 0. The hosted output
            // is compared with no shift for latency.
            const juce::StringArray command { K19VARN_RENDER, in.getFullPathName(), out.getFullPathName(),
                                              "--float", "--keep-latency", "--block", juce::String (kBlockSize),
                                              "--drive", "9", "--flavor", "vintage" };
            if (! renderer.start (command))
                *referenceError = "cannot start " + command.joinIntoString (" ");
            else
            {
                // All output is read before waiting, so it can be quoted in the error on a
                // non-zero exit code; the wait gives up after 120 s.
                const auto output = renderer.readAllProcessOutput();
                renderer.waitForProcessToFinish (120000);
                if (renderer.getExitCode() != 0)
                    *referenceError = "the renderer failed (" + juce::String (renderer.getExitCode()) + "): " + output;
                else
                {
                    // Starts at 0, so a file that cannot be read also fails the 32-bit check.
                    int bits = 0;
                    *reference = readWav (out, bits);
                    if (bits != 32)
                        *referenceError = "the renderer wrote " + juce::String (bits) + "-bit samples";
                }
            }
        }
        // Reached on every path once the folder exists, so the temporary files do not outlive the
        // suite setup.
        folder.deleteRecursively();
    }

    static void TearDownTestSuite()
    {
        delete input;
        delete reference;
        delete referenceError;
    }

    /** Runs the hosted plug-in over the programme in blocks of 512, as the
        renderer does, and returns its output. The settings are made once it
        is prepared: JUCE's LV2 host builds the plug-in anew in prepareToPlay
        from the ports it last ran with, which drops values set before. */
    juce::AudioBuffer<float> renderHosted (juce::AudioPluginInstance& plugin, bool doublePrecision,
                                           const std::function<void()>& configure)
    {
        juce::AudioBuffer<float> result (kChannels, kLength);
        juce::MidiBuffer midi;

        // JUCE requires the processing precision to be chosen before prepareToPlay, so it is set
        // first.
        if (doublePrecision)
            plugin.setProcessingPrecision (juce::AudioProcessor::doublePrecision);
        plugin.setNonRealtime (true);
        plugin.prepareToPlay (kSampleRate, kBlockSize);
        configure();

        // Both buffers are allocated once at full block size; setSize with its last argument true
        // shrinks them for the 345-sample tail without reallocating.
        juce::AudioBuffer<float> floats (kChannels, kBlockSize);
        juce::AudioBuffer<double> doubles (kChannels, kBlockSize);
        for (int start = 0; start < kLength; start += kBlockSize)
        {
            const int n = std::min (kBlockSize, kLength - start);
            if (doublePrecision)
            {
                // Input samples are widened to double and the output narrowed back to float, so
                // the result can be compared with the float reference.
                doubles.setSize (kChannels, n, false, false, true);
                for (int ch = 0; ch < kChannels; ++ch)
                    for (int i = 0; i < n; ++i)
                        doubles.setSample (ch, i, (double) input->getSample (ch, start + i));
                plugin.processBlock (doubles, midi);
                for (int ch = 0; ch < kChannels; ++ch)
                    for (int i = 0; i < n; ++i)
                        result.setSample (ch, start + i, (float) doubles.getSample (ch, i));
            }
            else
            {
                floats.setSize (kChannels, n, false, false, true);
                for (int ch = 0; ch < kChannels; ++ch)
                    floats.copyFrom (ch, 0, *input, ch, start, n);
                plugin.processBlock (floats, midi);
                for (int ch = 0; ch < kChannels; ++ch)
                    result.copyFrom (ch, start, floats, ch, 0, n);
            }
        }
        plugin.releaseResources();
        return result;
    }

    static juce::AudioBuffer<float>* input;
    static juce::AudioBuffer<float>* reference;
    static juce::String* referenceError;
};

juce::AudioBuffer<float>* RenderedProgramme::input = nullptr;
juce::AudioBuffer<float>* RenderedProgramme::reference = nullptr;
juce::String* RenderedProgramme::referenceError = nullptr;

// Combines the shared programme and reference with a RenderCase parameter.
class RenderMatchTest : public RenderedProgramme, public ::testing::WithParamInterface<RenderCase>
{
};

TEST_P (RenderMatchTest, HostedOutputEqualsTheInProcessRender)
{
    ASSERT_TRUE (referenceError->isEmpty()) << *referenceError;
    ASSERT_EQ (reference->getNumChannels(), kChannels);
    ASSERT_EQ (reference->getNumSamples(), kLength);

    // The reference must itself show the clipper at work, or matching it
    // would prove nothing: far below the driven input, under 0 dBFS, and
    // not the input passed through.
    const float inputPeak = input->getMagnitude (0, kLength);
    const float referencePeak = reference->getMagnitude (0, kLength);
    // 9 dB is a gain of about 2.82, so a programme peaking near 0.944 is driven to about 2.66,
    // well above 2.
    EXPECT_GT (inputPeak * juce::Decibels::decibelsToGain (9.0f), 2.0f);
    EXPECT_LT (referencePeak, 1.0f);
    EXPECT_GT (referencePeak, 0.7f);

    const auto& param = GetParam();
    juce::String error;
    auto plugin = loadPlugin (param.format, kSampleRate, kBlockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    if (param.doublePrecision)
    {
        // A double-precision case only means something if the loaded plug-in offers double
        // processing; otherwise the test stops here.
        ASSERT_TRUE (plugin->supportsDoublePrecisionProcessing());
    }

    auto* drive = findParameter (*plugin, param.format, "vx_k19_drive_s");
    auto* flavor = findParameter (*plugin, param.format, "vx_k19_flavor_s");
    ASSERT_NE (drive, nullptr);
    ASSERT_NE (flavor, nullptr);
    // The settings go in through the callback, so they are made after prepareToPlay inside
    // renderHosted.
    const auto hosted = renderHosted (*plugin, param.doublePrecision, [&] {
        setFromText (*drive, "9");
        setFromText (*flavor, "0");
    });

    double maxDifference = 0.0;
    // firstDiffering records only the sample index, from whichever channel differs first when
    // scanning channel by channel.
    int differing = 0, firstDiffering = -1;
    for (int ch = 0; ch < kChannels; ++ch)
        for (int i = 0; i < kLength; ++i)
        {
            // The difference is taken in double so that no float subtraction can round a small
            // difference to zero.
            const double d = std::abs ((double) hosted.getSample (ch, i) - (double) reference->getSample (ch, i));
            if (d > 0.0)
            {
                ++differing;
                if (firstDiffering < 0)
                    firstDiffering = i;
            }
            maxDifference = std::max (maxDifference, d);
        }

    // Printed on every run, pass or fail, so the measured difference is always logged.
    std::cout << "[ measured ] " << formatName (param.format).toStdString()
              << (param.doublePrecision ? " double" : " float") << ": max |hosted - render| = " << maxDifference
              << ", " << differing << " of " << kChannels * kLength << " samples differ" << std::endl;

    // Same code, same input, same blocks: the hosted plug-in is bit-exact.
    EXPECT_EQ (maxDifference, 0.0) << differing << " samples differ, the first at sample " << firstDiffering;
}

// The orders in which real hosts call, with the block patterns and buffer
// addresses they use: every one gives the renderer's output, bit for bit.
struct CallOrder
{
    const char* name;
    bool restoreState;       // settings from a saved session instead of set live
    bool stateBeforePrepare; // with restoreState: restored before preparation
    double firstRate;        // > 0: prepared at this rate first, then at 48 kHz
    int silenceFirst;        // host samples of silence before the programme
};

// In order: restored before any preparation; restored after preparing; prepared at 44.1 kHz,
// released, then prepared at 48 kHz and set live; set live after 4411 samples of silence; prepared
// twice at 48 kHz, played 1001 samples of silence, then restored.
const CallOrder kCallOrders[] = {
    { "SessionRestoredBeforePrepare", true, true, 0.0, 0 },
    { "SessionRestoredAfterPrepare", true, false, 0.0, 0 },
    { "PreparedAt44k1ThenAt48k", false, false, 44100.0, 0 },
    { "SetLiveAfterSilence", false, false, 0.0, 4411 },
    { "RestoredAfterPrepareAndSilence", true, false, 48000.0, 1001 },
};

class CallOrderTest : public RenderedProgramme, public ::testing::WithParamInterface<std::tuple<Format, CallOrder>>
{
};

TEST_P (CallOrderTest, EveryCallOrderGivesTheRender)
{
    ASSERT_TRUE (referenceError->isEmpty()) << *referenceError;
    const auto format = std::get<0> (GetParam());
    const auto order = std::get<1> (GetParam());

    juce::String error;
    auto plugin = loadPlugin (format, kSampleRate, kBlockSize, error);
    ASSERT_NE (plugin, nullptr) << error;

    juce::MemoryBlock session;
    if (order.restoreState)
    {
        // A second instance, configured live, produces the session that the restore rows load into
        // the tested plug-in.
        auto configured = loadPlugin (format, kSampleRate, kBlockSize, error);
        ASSERT_NE (configured, nullptr) << error;
        // An LV2 takes parameter changes with its next run, as in a session
        // that has played before it was saved (and JUCE's LV2 host drops
        // values set before prepareToPlay, see above).
        configured->prepareToPlay (kSampleRate, kBlockSize);
        setFromText (*findParameter (*configured, format, "vx_k19_drive_s"), "9");
        setFromText (*findParameter (*configured, format, "vx_k19_flavor_s"), "0");
        juce::AudioBuffer<float> silence (kChannels, kBlockSize);
        silence.clear();
        juce::MidiBuffer midi;
        // One block of silence lets an LV2 plug-in apply the port changes before its state is
        // read.
        configured->processBlock (silence, midi);
        configured->releaseResources();
        configured->getStateInformation (session);
    }
    // Applied where the row chooses: before any preparation, or after the silence and just before
    // the programme.
    auto applySettings = [&] {
        if (order.restoreState)
            plugin->setStateInformation (session.getData(), (int) session.getSize());
        else
        {
            setFromText (*findParameter (*plugin, format, "vx_k19_drive_s"), "9");
            setFromText (*findParameter (*plugin, format, "vx_k19_flavor_s"), "0");
        }
    };

    // The largest block announced to the plug-in; nextBlock never returns more than this.
    constexpr int maxBlock = 2048;
    plugin->setNonRealtime (true);
    if (order.restoreState && order.stateBeforePrepare)
        applySettings();
    if (order.firstRate > 0.0)
    {
        // Prepared at the first rate and released, so the preparation below is a re-preparation.
        plugin->prepareToPlay (order.firstRate, maxBlock);
        plugin->releaseResources();
    }
    plugin->prepareToPlay (kSampleRate, maxBlock);

    // Varying blocks from buffers at odd addresses; the programme after the
    // silence the host ran while its transport stood still.
    std::vector<std::vector<float>> storage (kChannels, std::vector<float> (maxBlock + 8));
    juce::uint32 seed = 12345u;
    // A linear congruential step wrapping in 32 bits from a fixed seed gives the same block
    // sequence on every run. About one call in five picks 1 to 7 samples; the others pick 1 to
    // 2048.
    auto nextBlock = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        const int choice = (int) (seed >> 20) % 5;
        return choice == 0 ? 1 + (int) (seed >> 8) % 7 : 1 + (int) (seed >> 8) % maxBlock;
    };
    auto run = [&] (const juce::AudioBuffer<float>* source, int length, juce::AudioBuffer<float>* result) {
        juce::MidiBuffer midi;
        for (int start = 0; start < length;)
        {
            // The last block is cut down to whatever remains of length.
            const int n = std::min (nextBlock(), length - start);
            float* pointers[kChannels];
            for (int ch = 0; ch < kChannels; ++ch)
            {
                pointers[ch] = storage[(size_t) ch].data() + 1 + ch;
                for (int i = 0; i < n; ++i)
                    pointers[ch][i] = source != nullptr ? source->getSample (ch, start + i) : 0.0f;
            }
            // The buffer refers to the storage through these pointers without copying, so the
            // plug-in processes in place at the odd addresses.
            juce::AudioBuffer<float> block (pointers, kChannels, n);
            plugin->processBlock (block, midi);
            if (result != nullptr)
                for (int ch = 0; ch < kChannels; ++ch)
                    result->copyFrom (ch, start, block, ch, 0, n);
            start += n;
        }
    };

    // Plays silence (null source) and discards its output (null result).
    if (order.silenceFirst > 0)
        run (nullptr, order.silenceFirst, nullptr);
    if (! (order.restoreState && order.stateBeforePrepare))
        applySettings();

    juce::AudioBuffer<float> hosted (kChannels, kLength);
    // The programme continues the same block-size sequence after the silence, and its output is
    // collected for the exact comparison.
    run (input, kLength, &hosted);

    plugin->releaseResources();

    // ASSERT stops at the first differing sample and names the format, the order, the channel and
    // the index.
    for (int ch = 0; ch < kChannels; ++ch)
        for (int i = 0; i < kLength; ++i)
            ASSERT_EQ (hosted.getSample (ch, i), reference->getSample (ch, i))
                << formatName (format) << ", " << order.name << ": channel " << ch << " sample " << i;
}

// Every format with every call order; each case name joins the format's name and the order's name.
INSTANTIATE_TEST_SUITE_P (HostOrders, CallOrderTest,
                          ::testing::Combine (::testing::Values (Format::vst3, Format::lv2), ::testing::ValuesIn (kCallOrders)),
                          [] (const ::testing::TestParamInfo<std::tuple<Format, CallOrder>>& caseInfo) {
                              return formatName (std::get<0> (caseInfo.param)).toStdString() + std::get<1> (caseInfo.param).name;
                          });

// Three cases: VST3 in float and in double, and LV2 in float only.
INSTANTIATE_TEST_SUITE_P (Formats, RenderMatchTest,
                          ::testing::Values (RenderCase { Format::vst3, false }, RenderCase { Format::vst3, true },
                                             RenderCase { Format::lv2, false }),
                          [] (const ::testing::TestParamInfo<RenderCase>& caseInfo) {
                              return formatName (caseInfo.param.format).toStdString()
                                     + (caseInfo.param.doublePrecision ? "Double" : "Float");
                          });
} // namespace
