// Damaged and hostile files met by the offline renderer and the preset
// loader: each must end in a one-line error naming the file, with nothing
// written and the processor's state untouched.
#include "RenderJob.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <sys/stat.h>

using namespace Varn;

namespace
{
/** A canonical PCM WAV (44-byte header) whose fields can be set to anything. */
struct WavFields
{
    std::uint16_t format = 1;
    std::uint16_t channels = 2;
    std::uint32_t sampleRate = 48000;
    std::uint16_t bits = 16;
    std::uint32_t frames = 4800;                    // frames actually present
    std::optional<std::uint32_t> declaredDataBytes; // the data chunk's length field
    std::optional<std::size_t> keepBytes;           // cut the file after this many bytes

    WavFields& formatTag (std::uint16_t v)
    {
        format = v;
        return *this;
    }
    WavFields& channelCount (std::uint16_t v)
    {
        channels = v;
        return *this;
    }
    WavFields& rate (std::uint32_t v)
    {
        sampleRate = v;
        return *this;
    }
    WavFields& bitDepth (std::uint16_t v)
    {
        bits = v;
        return *this;
    }
    WavFields& frameCount (std::uint32_t v)
    {
        frames = v;
        return *this;
    }
    WavFields& dataLength (std::uint32_t v)
    {
        declaredDataBytes = v;
        return *this;
    }
    WavFields& cutAfter (std::size_t v)
    {
        keepBytes = v;
        return *this;
    }
};

juce::MemoryBlock makeWav (const WavFields& wav)
{
    const std::uint32_t bytesPerFrame = (std::uint32_t) wav.channels * wav.bits / 8;
    const std::uint32_t dataBytes = wav.frames * bytesPerFrame;

    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.write ("RIFF", 4);
        out.writeInt ((int) (36 + dataBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort ((short) wav.format);
        out.writeShort ((short) wav.channels);
        out.writeInt ((int) wav.sampleRate);
        out.writeInt ((int) (wav.sampleRate * bytesPerFrame));
        out.writeShort ((short) bytesPerFrame);
        out.writeShort ((short) wav.bits);
        out.write ("data", 4);
        out.writeInt ((int) wav.declaredDataBytes.value_or (dataBytes));

        // A 440 Hz tone at -12 dBFS in 16-bit words; other widths get the same bytes.
        for (std::uint32_t i = 0; i < dataBytes / 2; ++i)
        {
            const auto frame = i / std::max<std::uint32_t> (1, wav.channels);
            out.writeShort ((short) std::lround (8192.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * frame / 48000.0)));
        }
    }

    if (wav.keepBytes && *wav.keepBytes < block.getSize())
        block.setSize (*wav.keepBytes);

    return block;
}

bool readableDespiteMode000 (const juce::File& file)
{
    return file.createInputStream() != nullptr;
}

class BadFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = holder.getFile();
        ASSERT_TRUE (folder.createDirectory());
        out = folder.getChildFile ("out.wav");
    }

    void TearDown() override
    {
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            chmod (f.getFullPathName().toRawUTF8(), 0700);
        folder.deleteRecursively();
    }

    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        const auto file = folder.getChildFile (name);
        // replaceWithData() deletes the file when given no bytes.
        EXPECT_TRUE (bytes.isEmpty() ? file.deleteFile() && file.create().wasOk()
                                     : file.replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_EQ (file.getSize(), (juce::int64) bytes.getSize());
        return file;
    }

    juce::File writeText (const juce::String& name, const juce::String& text) const
    {
        return write (name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    /** A real preset: the state of a processor with a few settings changed. */
    static juce::MemoryBlock presetBytes()
    {
        PluginProcessor processor;
        for (auto [id, value] : { std::pair { pDriveSldr, 9.5f }, { pFlavorSldr, 2.0f }, { pTrimSldr, 4.0f } })
        {
            auto* parameter = processor.parameterState.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    static juce::MemoryBlock stateOf (PluginProcessor& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    juce::StringArray listing() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            names.add (f.getRelativePathFrom (folder) + " " + juce::String (f.getSize()));
        names.sort (false);
        return names;
    }

    /** Runs the renderer and checks the failure: a clear message, no output. */
    void expectRefused (const RenderOptions& options, const juce::File& culprit, const juce::String& label)
    {
        SCOPED_TRACE (label.toStdString());
        const auto before = listing();

        // A file the renderer should refuse may claim hours of audio: stop at
        // the first progress report instead of rendering all of it.
        struct StartedRendering
        {};
        juce::String error;
        std::optional<std::vector<Reading>> readings;
        try
        {
            readings = runRender (options, error, [] (double) { throw StartedRendering {}; });
        }
        catch (const StartedRendering&)
        {
            ADD_FAILURE() << "rendering started";
            return;
        }

        EXPECT_FALSE (readings.has_value());
        EXPECT_TRUE (error.isNotEmpty() && ! error.containsAnyOf ("\r\n")) << error;
        EXPECT_TRUE (error.contains (culprit.getFileName())) << error;
        EXPECT_FALSE (out.exists());
        EXPECT_EQ (listing(), before); // no temporary file left, the input untouched
    }

    RenderOptions renderOf (const juce::File& input) const
    {
        RenderOptions options;
        options.input = input;
        options.output = out;
        return options;
    }

    juce::TemporaryFile holder;
    juce::File folder, out;
};
} // namespace

//==============================================================================
TEST_F (BadFiles, RendererRefusesDamagedOrAbsurdWavs)
{
    constexpr std::size_t header = 44;
    struct Case
    {
        const char* name;
        WavFields wav;
    };
    const Case cases[] = {
        { "riff header only", WavFields().cutAfter (12) },
        { "cut inside the format chunk", WavFields().cutAfter (30) },
        { "cut after the data chunk header", WavFields().cutAfter (header) },
        { "cut inside the audio", WavFields().cutAfter (header + 1001) },
        { "cut one frame short", WavFields().cutAfter (header + 4800 * 4 - 4) },
        { "data chunk longer than the file", WavFields().dataLength (0xfffffff0u) },
        { "data chunk one frame longer than the file", WavFields().dataLength (4801 * 4) },
        { "no channels", WavFields().channelCount (0) },
        { "70000 channels, as far as 16 bits hold them", WavFields().channelCount ((std::uint16_t) (70000 & 0xffff)).frameCount (1) },
        { "65535 channels", WavFields().channelCount (65535).frameCount (1) },
        { "sample rate 0", WavFields().rate (0) },
        { "sample rate 0xffffffff", WavFields().rate (0xffffffffu) },
        { "sample rate 100 MHz", WavFields().rate (100000000) },
        { "0 bits per sample", WavFields().bitDepth (0) },
        { "64-bit integers", WavFields().bitDepth (64).frameCount (1200) },
        { "compressed format tag", WavFields().formatTag (2) },
    };

    for (const auto& c : cases)
    {
        const auto file = write (juce::String (c.name).replaceCharacter (' ', '-') + ".wav", makeWav (c.wav));
        expectRefused (renderOf (file), file, c.name);
    }

    // The same writer's intact file renders whole: the refusals above come
    // from the damage alone.
    const auto intact = write ("intact.wav", makeWav ({}));
    juce::String error;
    ASSERT_TRUE (runRender (renderOf (intact), error)) << error;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 4800);
    EXPECT_EQ (reader->numChannels, 2u);
}

TEST_F (BadFiles, RendererRefusesEmptyFilesAndATruncatedAiff)
{
    juce::AudioBuffer<float> tone (2, 4800);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (ch, i, 0.25f * std::sin (0.05f * (float) i));

    juce::MemoryBlock aiff;
    {
        auto* stream = new juce::MemoryOutputStream (aiff, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::AiffAudioFormat().createWriterFor (stream, 48000.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }
    const auto wholeAiff = write ("whole.aiff", aiff);
    juce::MemoryBlock cut (aiff.getData(), aiff.getSize() - 1000);

    const juce::File files[] = {
        write ("empty.wav", {}),
        write ("empty.aiff", {}),
        write ("cut.aiff", cut),
    };
    for (const auto& file : files)
        expectRefused (renderOf (file), file, file.getFileName());

    juce::String error;
    auto options = renderOf (wholeAiff);
    options.output = folder.getChildFile ("whole-out.aiff");
    EXPECT_TRUE (runRender (options, error)) << error;
}

TEST_F (BadFiles, RendererRefusesBadPresetsBeforeWritingAnything)
{
    const auto input = write ("in.wav", makeWav ({}));
    const auto preset = presetBytes();

    const auto folderPreset = folder.getChildFile ("Folder.K19Preset");
    ASSERT_TRUE (folderPreset.createDirectory());

    const juce::File presets[] = {
        folderPreset,
        folder.getChildFile ("Missing.K19Preset"),
        write ("Empty.K19Preset", {}),
        writeText ("Text.K19Preset", "DRIVE=12\n"),
        input, // a WAV where a preset should be
        write ("Half.K19Preset", juce::MemoryBlock (preset.getData(), preset.getSize() / 2)),
    };

    for (const auto& file : presets)
    {
        auto options = renderOf (input);
        options.preset = file;
        expectRefused (options, file, file.getFileName());
    }

    auto options = renderOf (input);
    options.preset = write ("Good.K19Preset", preset);
    juce::String error;
    EXPECT_TRUE (runRender (options, error)) << error;
}

TEST_F (BadFiles, UnreadableFilesAreReportedNotRendered)
{
    const auto input = write ("locked.wav", makeWav ({}));
    const auto preset = write ("Locked.K19Preset", presetBytes());
    ASSERT_EQ (chmod (input.getFullPathName().toRawUTF8(), 0), 0);
    ASSERT_EQ (chmod (preset.getFullPathName().toRawUTF8(), 0), 0);

    if (readableDespiteMode000 (input) || readableDespiteMode000 (preset))
        GTEST_SKIP() << "mode 000 does not stop this user from reading (running as root)";

    expectRefused (renderOf (input), input, "unreadable input");

    auto options = renderOf (write ("in.wav", makeWav ({})));
    options.preset = preset;
    expectRefused (options, preset, "unreadable preset");

    PluginProcessor processor;
    const auto before = stateOf (processor);
    juce::String error;
    EXPECT_FALSE (VXUtils::loadPresetFile (preset, processor, error));
    EXPECT_TRUE (error.contains (preset.getFileName())) << error;
    EXPECT_EQ (stateOf (processor), before);
}

//==============================================================================
TEST_F (BadFiles, PresetLoaderTakesAWholePresetOrNothing)
{
    const auto preset = presetBytes();
    const auto file = folder.getChildFile ("Cut.K19Preset");

    PluginProcessor reference;
    juce::String error;
    ASSERT_TRUE (VXUtils::loadPresetFile (write ("Whole.K19Preset", preset), reference, error)) << error;
    const auto whole = stateOf (reference);

    PluginProcessor processor;
    const auto untouched = stateOf (processor);
    ASSERT_NE (untouched, whole);

    // Every truncation, from one byte to all but the last.
    for (std::size_t keep = 1; keep < preset.getSize(); ++keep)
    {
        const juce::MemoryBlock cut (preset.getData(), keep);
        file.replaceWithData (cut.getData(), cut.getSize());

        error = "stale";
        const bool loaded = VXUtils::loadPresetFile (file, processor, error);
        const auto after = stateOf (processor);

        if (loaded)
        {
            // Only the final zero byte may be missing: the XML is all there.
            EXPECT_EQ (keep, preset.getSize() - 1);
            EXPECT_EQ (after, whole) << keep;
            processor.setStateInformation (untouched.getData(), (int) untouched.getSize());
        }
        else
        {
            EXPECT_TRUE (error.contains (file.getFileName())) << keep << ": " << error;
            ASSERT_EQ (after, untouched) << "a preset cut after " << keep << " bytes changed the state";
        }

        juce::MemoryBlock onDisk;
        file.loadFileAsData (onDisk);
        EXPECT_EQ (onDisk, cut) << "the loader wrote to the preset file";
    }
}

TEST_F (BadFiles, PresetLoaderTakesAbsurdLengthFieldsWholeOrNotAtAll)
{
    const auto preset = presetBytes();
    const auto xmlLength = preset.getSize() - 9;

    auto withLengthField = [&] (std::uint32_t length) {
        juce::MemoryBlock b (preset);
        auto* p = static_cast<unsigned char*> (b.getData()) + 4;
        for (int i = 0; i < 4; ++i)
            p[i] = (unsigned char) (length >> (8 * i));
        return b;
    };

    // Lengths the framework's reader takes as negative may load (the text is
    // the shorter of field and file) or be refused, but never half-way.
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        std::optional<bool> loads;
    };
    const Case cases[] = {
        { "length field 0", withLengthField (0), false },
        { "length field cuts the xml", withLengthField ((std::uint32_t) xmlLength / 2), false },
        { "length field beyond the file", withLengthField (0x7fffffffu), true },
        { "length field 0x80000000", withLengthField (0x80000000u), {} },
        { "length field 0xffffffff", withLengthField (0xffffffffu), {} },
        { "header only", juce::MemoryBlock (preset.getData(), 8), false },
        { "a wav file", makeWav (WavFields().frameCount (64)), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginProcessor processor;
        const auto before = stateOf (processor);
        const auto file = write ("Absurd.K19Preset", c.bytes);

        juce::String error = "stale";
        const bool loaded = VXUtils::loadPresetFile (file, processor, error);
        if (c.loads.has_value())
        {
            EXPECT_EQ (loaded, *c.loads) << error;
        }

        if (loaded)
        {
            EXPECT_TRUE (error.isEmpty()) << error;
            EXPECT_FLOAT_EQ (processor.driveValue.get(), 9.5f);
            EXPECT_FLOAT_EQ (processor.flavorValue.get(), 2.0f);
        }
        else
        {
            EXPECT_TRUE (error.contains (file.getFileName())) << error;
            EXPECT_EQ (stateOf (processor), before);
        }
    }
}
