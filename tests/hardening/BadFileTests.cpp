// Damaged and hostile files met by the offline renderer and the preset
// loader: each must end in a one-line error naming the file, with nothing
// written and the processor's state untouched.
#include "RenderJob.h"
#include "RendererProcess.h"
#include "SndFileTestUtils.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <sys/stat.h>

using namespace Varn;

namespace
{
/** A canonical PCM WAV (44-byte header) whose fields can be set to anything. */
struct WavFields
{
    // Defaults describe plain PCM (tag 1), stereo, 48 kHz, 16-bit: 4 bytes a frame, so the 4800
    // frames fill 19200 bytes of audio, a tenth of a second.
    std::uint16_t format = 1;
    std::uint16_t channels = 2;
    std::uint32_t sampleRate = 48000;
    std::uint16_t bits = 16;
    std::uint32_t frames = 4800;                    // frames actually present
    // Left empty, makeWav writes the true size of the audio it writes.
    std::optional<std::uint32_t> declaredDataBytes; // the data chunk's length field
    // Left empty, or not below the file's size, the file stays whole.
    std::optional<std::size_t> keepBytes;           // cut the file after this many bytes

    // Each setter returns the same object, so a case reads as one chain, as in
    // WavFields().channelCount (65535).frameCount (1).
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

// Writes every header field as given, without checking it, so the tests can build files no real
// writer would.
juce::MemoryBlock makeWav (const WavFields& wav)
{
    // Integer arithmetic in 32 bits: 2 channels of 16 bits give 4; 0 bits give 0, and so no audio
    // at all; 65535 channels of 16 bits give 131070.
    const std::uint32_t bytesPerFrame = (std::uint32_t) wav.channels * wav.bits / 8;
    // With the defaults, 4800 * 4 = 19200; with 64-bit samples and 1200 frames, 1200 * 16 = 19200
    // as well.
    const std::uint32_t dataBytes = wav.frames * bytesPerFrame;

    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.write ("RIFF", 4);
        // The RIFF size counts the rest of the header, 4 ("WAVE") + 24 (fmt chunk) + 8 (data chunk
        // header) = 36, plus the audio actually written, not the declared length.
        out.writeInt ((int) (36 + dataBytes));
        out.write ("WAVEfmt ", 8);
        // A 16-byte format chunk: the plain layout with no extension.
        out.writeInt (16);
        out.writeShort ((short) wav.format);
        out.writeShort ((short) wav.channels);
        out.writeInt ((int) wav.sampleRate);
        // Byte rate = rate * bytes per frame, 192000 with the defaults, kept modulo 2^32 like
        // every other field here.
        out.writeInt ((int) (wav.sampleRate * bytesPerFrame));
        out.writeShort ((short) bytesPerFrame);
        out.writeShort ((short) wav.bits);
        out.write ("data", 4);
        // Only this field takes the declared length, so it can claim more than follows, e.g. 4801
        // * 4 = 19204 bytes over 19200 present.
        out.writeInt ((int) wav.declaredDataBytes.value_or (dataBytes));

        // A 440 Hz tone at -12 dBFS in 16-bit words; other widths get the same bytes.
        for (std::uint32_t i = 0; i < dataBytes / 2; ++i)
        {
            // Word i belongs to frame i / channels, so every channel of a frame gets the same
            // value; the max keeps the divisor at least 1.
            const auto frame = i / std::max<std::uint32_t> (1, wav.channels);
            // 8192 of 32768 is a quarter of full scale, about -12 dBFS; the phase always assumes
            // 48 kHz, whatever rate the header states.
            out.writeShort ((short) std::lround (8192.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * frame / 48000.0)));
        }
    }

    // Truncation only ever shortens the block.
    if (wav.keepBytes && *wav.keepBytes < block.getSize())
        block.setSize (*wav.keepBytes);

    return block;
}

/** The 480 stereo frames of 16-bit samples after a file's 'data' chunk
    header (little-endian) or its 'SSND' chunk header (big-endian), as
    left-justified 32-bit words. */
std::vector<int> toneWordsOf (const juce::File& file)
{
    // The whole file is loaded, then searched for the first chunk id byte by byte.
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
    std::vector<int> words;
    // The search starts after the 12-byte RIFF or FORM header, and i + 8 keeps the 4-byte compare
    // inside the file.
    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
    {
        const bool wav = std::memcmp (data + i, "data", 4) == 0, aiff = std::memcmp (data + i, "SSND", 4) == 0;
        if (! wav && ! aiff)
            continue;
        // After 'data' come 4 size bytes, so samples start 8 bytes on; after 'SSND' come the size,
        // offset and block-size fields, so 16.
        const auto* sample = data + i + (wav ? 8 : 16);
        // At most 960 words (480 frames of two channels), fewer if the file ends first; a file
        // with neither id yields an empty vector.
        for (size_t n = 0; n < 960 && sample + 2 <= data + bytes.getSize(); ++n, sample += 2)
        {
            // Little-endian for WAV, big-endian for AIFF; the bytes 00 20 in a WAV give 0x2000 =
            // 8192.
            const auto word = wav ? (std::uint16_t) (sample[0] | sample[1] << 8) : (std::uint16_t) (sample[0] << 8 | sample[1]);
            // Sign-extended and shifted into the top 16 bits: 8192 becomes 536870912, -1 becomes
            // -65536.
            words.push_back ((int) (std::int16_t) word * 65536);
        }
        break;
    }
    return words;
}

// Opening the file is the real test: a user whose privileges ignore the mode still gets a stream.
bool readableDespiteMode000 (const juce::File& file)
{
    return file.createInputStream() != nullptr;
}

// Each test gets a fresh folder named after a temporary file, with out as the default render
// target inside it.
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
        // Tests set some files to mode 000; giving every entry 0700 first lets the recursive
        // delete go through.
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            chmod (f.getFullPathName().toRawUTF8(), 0700);
        folder.deleteRecursively();
    }

    // Checks both the write and the resulting size, so a bad fixture fails where it was made.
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
        // The text's UTF-8 bytes, without a terminating zero.
        return write (name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    /** A real preset: the state of a processor with a few settings changed. */
    static juce::MemoryBlock presetBytes()
    {
        // Drive 9.5, flavor 2 and trim 4; later tests look for 9.5 and 2.0 to tell that a preset
        // was taken whole.
        PluginProcessor processor;
        for (auto [id, value] : { std::pair { pDriveSldr, 9.5f }, { pFlavorSldr, 2.0f }, { pTrimSldr, 4.0f } })
        {
            auto* parameter = processor.parameterState.getParameter (id);
            // setValueNotifyingHost takes a 0-to-1 value, hence the conversion from the plain
            // value.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    // Two states are equal exactly when their saved blobs are byte for byte equal.
    static juce::MemoryBlock stateOf (PluginProcessor& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    // Relative path plus size, sorted, so any new file, removed file or change in length shows as
    // a difference.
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
            // The first progress report throws, so a render that gets past the checks stops at
            // once rather than rendering hours of claimed audio; the throw leaves runRender and is
            // caught below.
            readings = runRender (options, error, [] (double) { throw StartedRendering {}; });
        }
        catch (const StartedRendering&)
        {
            ADD_FAILURE() << "rendering started";
            return;
        }

        // A refusal returns no readings and a single-line message; containsAnyOf rejects both CR
        // and LF.
        EXPECT_FALSE (readings.has_value());
        EXPECT_TRUE (error.isNotEmpty() && ! error.containsAnyOf ("\r\n")) << error;
        EXPECT_TRUE (error.contains (culprit.getFileName())) << error;
        // Neither the output nor any temporary file may be left, and the input keeps its size.
        EXPECT_FALSE (out.exists());
        EXPECT_EQ (listing(), before); // no temporary file left, the input untouched
    }

    // Everything but input and output keeps its default.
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
    // 44 = 12 (RIFF header) + 24 (fmt chunk) + 8 (data chunk header).
    constexpr std::size_t header = 44;
    struct Case
    {
        const char* name;
        WavFields wav;
    };
    // "Cut one frame short" keeps 44 + 19200 - 4 bytes, 4799 whole frames; 70000 & 0xffff is 4464
    // channels, so one frame is 8928 bytes.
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
        // Spaces become dashes so the file name, which the error must contain, is one word.
        const auto file = write (juce::String (c.name).replaceCharacter (' ', '-') + ".wav", makeWav (c.wav));
        expectRefused (renderOf (file), file, c.name);
    }

    // The same writer's intact file renders whole: the refusals above come
    // from the damage alone.
    const auto intact = write ("intact.wav", makeWav ({}));
    // The default file, 4800 stereo frames, goes through the same path and must succeed.
    juce::String error;
    ASSERT_TRUE (runRender (renderOf (intact), error)) << error;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The output is read back with the framework's own readers to check its length and channel
    // count.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 4800);
    EXPECT_EQ (reader->numChannels, 2u);
}

TEST_F (BadFiles, RendererRefusesEmptyFilesAndATruncatedAiff)
{
    // Stereo, 4800 samples at amplitude 0.25.
    juce::AudioBuffer<float> tone (2, 4800);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (ch, i, 0.25f * std::sin (0.05f * (float) i));

    juce::MemoryBlock aiff;
    {
        // When creation succeeds the writer owns the stream; leaving the block destroys the
        // writer, which completes the AIFF header in the memory block before it is used.
        auto* stream = new juce::MemoryOutputStream (aiff, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::AiffAudioFormat().createWriterFor (stream, 48000.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }
    const auto wholeAiff = write ("whole.aiff", aiff);
    // Dropping the last 1000 bytes removes 250 stereo 16-bit frames from the sound data.
    juce::MemoryBlock cut (aiff.getData(), aiff.getSize() - 1000);

    // Empty files in both containers, and the shortened AIFF.
    const juce::File files[] = {
        write ("empty.wav", {}),
        write ("empty.aiff", {}),
        write ("cut.aiff", cut),
    };
    for (const auto& file : files)
        expectRefused (renderOf (file), file, file.getFileName());

    juce::String error;
    // The intact AIFF renders to an AIFF output, so the refusals come from the damage.
    auto options = renderOf (wholeAiff);
    options.output = folder.getChildFile ("whole-out.aiff");
    EXPECT_TRUE (runRender (options, error)) << error;
}

// Files that once crashed the renderer, hung it, made it allocate what their
// headers claimed or render what they do not hold, and one intact file of
// every container. Each ends in a correct read or a one-line refusal naming
// the file and the reason, in bounded memory and time.
TEST_F (BadFiles, HostileFilesAreReadWholeOrRefusedInBoundedMemoryAndTime)
{
    // nullptr: read whole (480 frames); otherwise the reason's telling words.
    const std::map<std::string, const char*> expected {
        { "crash_sigfpe_aiff_bits0_comm_only.aiff", "0-bit integer samples" },
        { "crash_sigfpe_aiff_bits4_no_ssnd.aiff", "no sound data" },
        { "crash_sigfpe_aiff_fuzzfound.aiff", "0-bit integer samples" },
        { "falsesuccess_a_aifc_fl32_bits16.aif", "float samples ('fl32') of 16 bits" },
        { "falsesuccess_a_bits0.aiff", "0-bit integer samples" },
        { "falsesuccess_a_bits12.aiff", nullptr }, // 12 bits live in 16
        { "falsesuccess_a_bits64.aiff", "64-bit integer samples" },
        { "falsesuccess_a_ssnd_before_comm_short.aiff", "truncated: its sound data holds 100 of 480 frames" },
        { "falsesuccess_a_ssnd_offset_neg.aiff", "offset" },
        { "falsesuccess_a_ssnd_offset_neg_small.aiff", "offset" },
        { "falsesuccess_bits_12.wav", nullptr },
        { "falsesuccess_bits_20.wav", "do not fit" },
        { "falsesuccess_bits_4.wav", "do not fit" },
        { "falsesuccess_data_before_fmt.wav", "before its format" },
        { "falsesuccess_data_renamed.wav", "no audio" },
        { "falsesuccess_dup_data.wav", "two audio" },
        { "falsesuccess_dup_data_second_empty.wav", "two audio" },
        { "falsesuccess_ext_float_guid_bits24.wav", "float samples of 24 bits" },
        { "falsesuccess_float_tag_bits16.wav", "float samples of 16 bits" },
        { "falsesuccess_float_tag_bits24.wav", "float samples of 24 bits" },
        { "falsesuccess_fmt_size14_declared16.wav", "integer samples are not read" },
        { "falsesuccess_junk_huge_before_data.wav", "'JUNK' chunk (2147483632 bytes) runs past the end" },
        { "falsesuccess_no_data_chunk.wav", "no audio" },
        { "falsesuccess_odd_chunk_nopad_before_data.wav", "damaged" },
        { "falsesuccess_riff_size_fmt_only.wav", nullptr }, // a RIFF size that ends early, as recorders leave it
        { "hang_aiff_bits21040_fuzzfound.aiff", "21040-bit" },
        { "hang_aiff_bits32000.aiff", "32000-bit" },
        { "hang_wav_list_adtl_past_eof.wav", nullptr },               // cut after the audio
        { "hang_wav_list_subchunk_past_end_fuzzfound.wav", nullptr }, // the library's own LIST parser hung on it
        { "mem_wav_bext_1.3GB_declared_after_data.wav", nullptr },
        { "mem_wav_bext_2GB_declared_before_data.wav", "'bext' chunk (2147483647 bytes) runs past the end" },
        { "membomb_wav_cue_chunk_64MB_declared.wav", nullptr },
        { "membomb_wav_smpl_chunk_2GB_declared.wav", nullptr },
        { "valid_aifc_float.aifc", nullptr },
        { "valid_aiff_pcm16.aiff", nullptr },
        { "valid_caf_float.caf", nullptr },
        { "valid_flac_pcm16.flac", nullptr },
        { "valid_rf64_pcm16.wav", nullptr },
        { "valid_w64_pcm24.w64", nullptr },
        { "valid_wav_float.wav", nullptr },
        { "valid_wav_pcm16.wav", nullptr },
        { "valid_wav_u8.wav", nullptr },
        { "valid_wavex_pcm24_5.1_sides.wav", nullptr },
    };

    // The renderer itself needs far less; these files once took gigabytes.
    const std::optional<rlim_t> memoryLimit = Testing::addressSanitized() ? std::nullopt : std::optional<rlim_t> (256u << 20);
    // The corpus folder's path is fixed when the tests are built.
    const auto corpus = juce::File (K19VARN_AUDIO_CORPUS);
    const auto files = corpus.findChildFiles (juce::File::findFiles, false);
    // Equal counts, with each name found exactly once below, tie every corpus file to one entry of
    // the map.
    ASSERT_EQ (files.size(), (int) expected.size()) << "every file of the corpus has its outcome here";

    for (const auto& file : files)
    {
        const auto name = file.getFileName().toStdString();
        SCOPED_TRACE (name);
        ASSERT_EQ (expected.count (name), 1u);
        const char* reason = expected.at (name);

        // The output keeps the input's extension, so the renderer writes the same container.
        const auto output = folder.getChildFile ("out" + file.getFileExtension());
        // Bypass makes output samples equal input samples; the child gets the memory limit unless
        // sanitized, and 20 s.
        const auto run = Testing::runRenderer ({ file.getFullPathName().toStdString(), output.getFullPathName().toStdString(), "--bypass" },
                                               memoryLimit, 20.0);
        ASSERT_TRUE (run.finished) << "still running after 20 s";

        // No reason means a full read of the 480-frame tone.
        if (reason == nullptr)
        {
            ASSERT_TRUE (run.exitedWith (0)) << run.errors;
            const auto written = Testing::readSndFile (output);
            EXPECT_EQ (written.info.frames, 480);
            // In bypass, the very samples. The intact files the library reads
            // itself; the others (which can hang it) hold one 16-bit stereo
            // tone that is found by hand.
            if (file.getFileName().startsWith ("valid_"))
                EXPECT_EQ (written.numbers, Testing::readSndFile (file).numbers);
            else
                EXPECT_EQ (written.integers, toneWordsOf (file));
            // Deleting the output leaves the folder empty for the check below.
            EXPECT_TRUE (output.deleteFile());
        }
        else
        {
            // Exit code 1 and exactly one line, prefixed with the program name and the quoted full
            // path; trimEnd drops the final newline so it does not count as a second line.
            EXPECT_TRUE (run.exitedWith (1)) << run.errors;
            const auto lines = juce::StringArray::fromLines (juce::String (run.errors).trimEnd());
            EXPECT_EQ (lines.size(), 1) << run.errors;
            EXPECT_TRUE (lines[0].startsWith ("k19varn-render: cannot read '" + file.getFullPathName() + "': ")) << run.errors;
            EXPECT_TRUE (lines[0].contains (reason)) << run.errors;
        }
        // Nothing of any kind may remain in the folder after each file.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "nothing written";
    }
}

// A FIFO with no writer, a device and a folder are refused at once.
TEST_F (BadFiles, RendererRefusesWhatIsNotARegularFileWithoutWaiting)
{
    // Opening a FIFO with no writer for reading would block; the renderer must answer within 20 s.
    const auto fifo = folder.getChildFile ("no-writer.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // An endless character device and a directory join the FIFO.
    const auto inputs = { fifo, juce::File ("/dev/zero"), folder };
    for (const auto& input : inputs)
    {
        const auto run = Testing::runRenderer ({ input.getFullPathName().toStdString(), out.getFullPathName().toStdString() }, {}, 20.0);
        ASSERT_TRUE (run.finished) << input.getFullPathName() << " still blocks after 20 s";
        EXPECT_TRUE (run.exitedWith (1)) << run.errors;
        EXPECT_TRUE (juce::String (run.errors).contains ("cannot read '" + input.getFullPathName() + "'")) << run.errors;
        EXPECT_FALSE (out.exists());
    }
}

// What recorders leave when they stop without closing the file: the unknown
// length 0xFFFFFFFF runs to the end of the file, a last frame cut short and
// all.
TEST_F (BadFiles, RendererReadsUnfinishedRecordingsToTheEndOfTheFile)
{
    // 0 extra bytes, then 3: fewer than one 4-byte frame, so the frame count stays 4800 both
    // times.
    for (std::size_t extraBytes : { 0u, 3u })
    {
        // 0xffffffff as the data length is the unknown-length marker.
        auto bytes = makeWav (WavFields().dataLength (0xffffffffu));
        // Counted before the extra bytes are appended: (19244 - 44) / 4 = 4800.
        const auto frames = (bytes.getSize() - 44) / 4;
        bytes.append ("\x01\x02\x03", extraBytes);
        const auto input = write ("recording.wav", bytes);

        juce::String error;
        ASSERT_TRUE (runRender (renderOf (input), error)) << error;
        const auto outContents = Testing::readSndFile (out);
        EXPECT_EQ (outContents.info.frames, (sf_count_t) frames);
        EXPECT_TRUE (out.deleteFile());
    }
}

TEST_F (BadFiles, RendererRefusesBadPresetsBeforeWritingAnything)
{
    const auto input = write ("in.wav", makeWav ({}));
    const auto preset = presetBytes();

    // A directory with a preset's name.
    const auto folderPreset = folder.getChildFile ("Folder.K19Preset");
    ASSERT_TRUE (folderPreset.createDirectory());

    // A directory, a missing file, an empty file, text, a WAV and half a real preset: each must be
    // refused.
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

    // The whole preset renders, so the refusals come from the files.
    auto options = renderOf (input);
    options.preset = write ("Good.K19Preset", preset);
    juce::String error;
    EXPECT_TRUE (runRender (options, error)) << error;
}

TEST_F (BadFiles, UnreadableFilesAreReportedNotRendered)
{
    const auto input = write ("locked.wav", makeWav ({}));
    const auto preset = write ("Locked.K19Preset", presetBytes());
    // Mode 000 on both files before any render.
    ASSERT_EQ (chmod (input.getFullPathName().toRawUTF8(), 0), 0);
    ASSERT_EQ (chmod (preset.getFullPathName().toRawUTF8(), 0), 0);

    // Only meaningful when the mode actually stops reading.
    if (readableDespiteMode000 (input) || readableDespiteMode000 (preset))
        GTEST_SKIP() << "mode 000 does not stop this user from reading (running as root)";

    expectRefused (renderOf (input), input, "unreadable input");

    // A fresh readable input, so only the preset can be the culprit.
    auto options = renderOf (write ("in.wav", makeWav ({})));
    options.preset = preset;
    expectRefused (options, preset, "unreadable preset");

    // The loader alone must fail too, name the file and leave the processor's state as it was.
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
    // The two must differ, or a partial load could not be told from no load.
    const auto untouched = stateOf (processor);
    ASSERT_NE (untouched, whole);

    // Every truncation, from one byte to all but the last.
    for (std::size_t keep = 1; keep < preset.getSize(); ++keep)
    {
        const juce::MemoryBlock cut (preset.getData(), keep);
        file.replaceWithData (cut.getData(), cut.getSize());

        // "stale" does not contain the file name, so a refusal must write its own message.
        error = "stale";
        const bool loaded = VXUtils::loadPresetFile (file, processor, error);
        const auto after = stateOf (processor);

        if (loaded)
        {
            // Only the final zero byte may be missing: the XML is all there.
            EXPECT_EQ (keep, preset.getSize() - 1);
            EXPECT_EQ (after, whole) << keep;
            // Back to the starting state, so the next length is again judged against untouched.
            processor.setStateInformation (untouched.getData(), (int) untouched.getSize());
        }
        else
        {
            EXPECT_TRUE (error.contains (file.getFileName())) << keep << ": " << error;
            ASSERT_EQ (after, untouched) << "a preset cut after " << keep << " bytes changed the state";
        }

        juce::MemoryBlock onDisk;
        file.loadFileAsData (onDisk);
        // A load, whether it fails or not, must leave the file's bytes as they were.
        EXPECT_EQ (onDisk, cut) << "the loader wrote to the preset file";
    }
}

TEST_F (BadFiles, PresetLoaderTakesAbsurdLengthFieldsWholeOrNotAtAll)
{
    const auto preset = presetBytes();
    // The blob is 8 header bytes, the XML text and a terminating zero byte; this is the text
    // alone.
    const auto xmlLength = preset.getSize() - 9;

    // Replaces bytes 4 to 7 with the length, least significant byte first: 0x7fffffff becomes ff
    // ff ff 7f.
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
        // Empty means either outcome is accepted, as long as it is all or nothing.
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
        // A fresh processor per case, so each is measured against default settings.
        PluginProcessor processor;
        const auto before = stateOf (processor);
        const auto file = write ("Absurd.K19Preset", c.bytes);

        juce::String error = "stale";
        const bool loaded = VXUtils::loadPresetFile (file, processor, error);
        if (c.loads.has_value())
        {
            EXPECT_EQ (loaded, *c.loads) << error;
        }

        // A load must clear the error and carry the preset's drive 9.5 and flavor 2.0; a refusal
        // must name the file and change nothing.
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
