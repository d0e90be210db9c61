// Whole albums through the renderer: several files at once, loudness
// targets found by DRIVE, one DRIVE for an album.
#include "DemoProgram.h"
#include "ProcessorTestUtils.h"
#include "RenderBatch.h"
#include "SndFileTestUtils.h"

#include <cmath>
#include <functional>

using namespace Varn;

namespace
{
class RenderBatchTest : public ::testing::Test
{
protected:
    juce::TemporaryFile holder;
    juce::File folder;

    void SetUp() override
    {
        folder = holder.getFile();
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** Seconds of the demo's drums and bass at gainDb, or of its quiet version. */
    juce::File program (const juce::String& name, double seconds, double gainDb, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                        int numChannels = 2, bool quiet = false)
    {
        const auto rows = quiet ? makeQuietProgram (48000.0, seconds, numChannels) : makeDemoProgram (48000.0, seconds, numChannels);
        juce::AudioBuffer<float> audio (numChannels, (int) rows[0].size());
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (ch, i, rows[(size_t) ch][(size_t) i] * (float) juce::Decibels::decibelsToGain (gainDb));
        return Testing::writeSndFile (folder.getChildFile (name), format, audio);
    }

    /** Renders inputs into outDir as the command line would. */
    RenderBatch render (const juce::Array<juce::File>& inputs, const juce::File& outDir, int jobs,
                        const std::function<void (RenderOptions&)>& adjust = {})
    {
        RenderOptions options;
        options.inputs = inputs;
        options.outDir = outDir;
        options.jobs = jobs;
        if (adjust)
            adjust (options);
        RenderBatch batch (options, planFiles (options));
        batch.run ({}, {});
        return batch;
    }

    static double lufsOf (const FileOutcome& file)
    {
        for (const auto& r : file.readings)
            if (juce::String (r.key) == "integratedLufs")
                return r.value;
        return -100.0;
    }

    static juce::StringArray namesIn (const juce::File& dir)
    {
        juce::StringArray names;
        for (const auto& f : dir.findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }
};
} // namespace

// A file that fails is reported with its reason and leaves no output; the
// files around it are rendered all the same.
TEST_F (RenderBatchTest, ABadFileInTheMiddleFailsAloneAndLeavesNothing)
{
    const auto first = program ("first.wav", 2.0, -6.0);
    const auto bad = folder.getChildFile ("bad.wav");
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (program ("whole.wav", 1.0, -6.0).loadFileAsData (bytes));
        bytes.setSize (bytes.getSize() - 1000); // truncated
        ASSERT_TRUE (bad.replaceWithData (bytes.getData(), bytes.getSize()));
    }
    const auto last = program ("last.flac", 2.0, -3.0, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const auto outDir = folder.getChildFile ("mastered");

    auto batch = render ({ first, bad, last }, outDir, 2);
    const auto& files = batch.files();
    ASSERT_EQ (files.size(), 3u);
    EXPECT_FALSE (batch.succeeded());

    EXPECT_FALSE (files[0].failed()) << files[0].error;
    EXPECT_FALSE (files[2].failed()) << files[2].error;
    EXPECT_TRUE (files[1].failed());
    EXPECT_TRUE (files[1].error.contains ("cannot read '" + bad.getFullPathName() + "': truncated")) << files[1].error;
    EXPECT_EQ (namesIn (outDir), juce::StringArray ({ "first.wav", "last.flac" }));
    EXPECT_EQ (Testing::readSndFile (outDir.getChildFile ("last.flac")).info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);

    // One JSON object per file, the failure's with its reason.
    for (const auto& file : files)
    {
        const auto json = juce::JSON::parse (formatFileJson (file));
        EXPECT_EQ (json["file"].toString(), file.input.getFullPathName());
        EXPECT_EQ (json.hasProperty ("error"), file.failed());
        EXPECT_EQ (json.hasProperty ("integratedLufs"), ! file.failed());
    }
    const auto table = formatBatchTable (files, {}, false);
    EXPECT_TRUE (table.contains ("bad.wav") && table.contains ("failed")) << table;
    EXPECT_TRUE (table.contains (juce::String (lufsOf (files[0]), 2))) << table;
}

// Outputs never replace an input, and two inputs of one name cannot share
// an output: those fail before anything is rendered.
TEST_F (RenderBatchTest, RefusesToWriteOverAnInputOrTwiceToOneName)
{
    const auto inside = folder.getChildFile ("songs");
    ASSERT_TRUE (inside.createDirectory());
    const auto song = program ("songs/song.wav", 1.0, -6.0);
    const auto other = folder.getChildFile ("other");
    ASSERT_TRUE (other.createDirectory());
    const auto sameName = program ("other/song.wav", 1.0, -9.0);
    const auto before = song.loadFileAsString();

    // Written into the inputs' own folder: each would replace itself.
    auto batch = render ({ song }, inside, 1);
    ASSERT_TRUE (batch.files()[0].failed());
    EXPECT_TRUE (batch.files()[0].error.contains ("would replace an input")) << batch.files()[0].error;
    EXPECT_EQ (song.loadFileAsString(), before);

    const auto outDir = folder.getChildFile ("out");
    batch = render ({ song, sameName }, outDir, 2);
    EXPECT_FALSE (batch.files()[0].failed());
    ASSERT_TRUE (batch.files()[1].failed());
    EXPECT_TRUE (batch.files()[1].error.contains ("another input has the same name")) << batch.files()[1].error;
    EXPECT_EQ (namesIn (outDir), juce::StringArray ({ "song.wav" }));
}

// Parallel renders write the same bytes as one at a time, and as the single
// file renderer.
TEST_F (RenderBatchTest, ParallelOutputIsByteForByteTheSerialOutput)
{
    const juce::Array<juce::File> inputs {
        program ("a.wav", 3.0, -2.0),
        program ("b.aiff", 2.0, 0.0, SF_FORMAT_AIFF | SF_FORMAT_PCM_16),
        program ("c.wav", 2.5, 3.0, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 6),
        program ("d.flac", 1.5, -1.0, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1),
    };
    auto settings = [] (RenderOptions& o) { o.driveDb = 7.5f; };
    const auto serial = folder.getChildFile ("serial"), parallel = folder.getChildFile ("parallel");
    EXPECT_TRUE (render (inputs, serial, 1, settings).succeeded());
    EXPECT_TRUE (render (inputs, parallel, 3, settings).succeeded());

    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.getFileName());
        juce::MemoryBlock one, many;
        ASSERT_TRUE (serial.getChildFile (input.getFileName()).loadFileAsData (one));
        ASSERT_TRUE (parallel.getChildFile (input.getFileName()).loadFileAsData (many));
        EXPECT_GT (one.getSize(), 1000u);
        EXPECT_TRUE (one == many);

        RenderOptions single;
        single.input = input;
        single.output = folder.getChildFile ("single-" + input.getFileName());
        single.driveDb = 7.5f;
        juce::String error;
        ASSERT_TRUE (runRender (single, error)) << error;
        juce::MemoryBlock alone;
        ASSERT_TRUE (single.output.loadFileAsData (alone));
        EXPECT_TRUE (alone == one);
    }
}

// The demo program reaches a target within 0.1 LU in a few renders, and the
// output kept is exactly a render at the DRIVE reported.
TEST_F (RenderBatchTest, TargetSearchFindsTheDriveForTheDemoProgram)
{
    for (double target : { -8.0, -6.5 })
    {
        SCOPED_TRACE (target);
        RenderOptions options;
        options.demo = true;
        options.output = folder.getChildFile ("demo.wav");
        options.targetLufs = target;
        RenderBatch batch (options, planFiles (options));
        batch.run ({}, {});
        ASSERT_TRUE (batch.succeeded()) << batch.files()[0].error;

        const auto& file = batch.files()[0];
        ASSERT_TRUE (file.driveDb.has_value());
        EXPECT_NEAR (lufsOf (file), target, DriveSearch::tolerance);
        EXPECT_GT (*file.driveDb, 0.0f);
        EXPECT_LE (file.renders, 5);

        RenderOptions again;
        again.demo = true;
        again.output = folder.getChildFile ("again.wav");
        again.driveDb = *file.driveDb;
        juce::String error;
        ASSERT_TRUE (runRender (again, error)) << error;
        juce::MemoryBlock found, fresh;
        ASSERT_TRUE (options.output.loadFileAsData (found));
        ASSERT_TRUE (again.output.loadFileAsData (fresh));
        EXPECT_TRUE (found == fresh);
    }
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "again.wav", "demo.wav" })) << "no trial renders left behind";
}

// A target out of reach says so, with the nearest loudness the DRIVE range
// gives, and writes nothing.
TEST_F (RenderBatchTest, AnUnreachableTargetSaysHowNearItComesAndWritesNothing)
{
    struct Case
    {
        const char* name;
        bool quiet;
        double target;
        const char* says;
    };
    const Case cases[] = {
        { "quiet.wav", true, -8.0, "out of reach: at the most DRIVE (18 dB) the output is " },
        { "loud.wav", false, -30.0, "out of reach: with no DRIVE (0 dB) the output is already " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RenderOptions options;
        options.input = program (c.name, 3.0, 0.0, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, c.quiet);
        options.output = folder.getChildFile ("out.wav");
        options.targetLufs = c.target;
        RenderBatch batch (options, planFiles (options));
        batch.run ({}, {});

        const auto& file = batch.files()[0];
        EXPECT_FALSE (batch.succeeded());
        EXPECT_TRUE (file.error.contains (c.says)) << file.error;
        EXPECT_TRUE (file.error.contains (options.input.getFileName())) << file.error;
        EXPECT_FALSE (options.output.exists());
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.part").size(), 0) << "no trial renders left behind";
    }
}

// One DRIVE for the album, found for the loudness of all files measured
// together: the songs keep their levels against each other, where a target
// per file would bring each to the same loudness.
TEST_F (RenderBatchTest, AlbumModeFindsOneDriveAndKeepsTheRelativeLevels)
{
    const juce::Array<juce::File> inputs { program ("loud.wav", 6.0, -8.0), program ("soft.wav", 4.0, -14.0) };
    const auto outDir = folder.getChildFile ("album");
    const double target = -14.0;
    auto batch = render (inputs, outDir, 2, [&] (RenderOptions& o) {
        o.targetLufs = target;
        o.album = true;
    });
    ASSERT_TRUE (batch.succeeded()) << batch.files()[0].error << batch.files()[1].error;
    ASSERT_TRUE (batch.album().has_value());
    const auto& album = *batch.album();
    EXPECT_NEAR (album.lufs, target, DriveSearch::tolerance);
    EXPECT_LE (album.renders, 5);

    const auto& loud = batch.files()[0];
    const auto& soft = batch.files()[1];
    ASSERT_TRUE (loud.driveDb && soft.driveDb);
    EXPECT_EQ (*loud.driveDb, album.driveDb);
    EXPECT_EQ (*soft.driveDb, album.driveDb);
    EXPECT_NEAR (lufsOf (loud) - lufsOf (soft), 6.0, 1.0);

    // Each song keeps its place: the loud one above the target, the soft one under it.
    EXPECT_GT (lufsOf (loud), target + 1.0);
    EXPECT_LT (lufsOf (soft), target - 1.0);
    EXPECT_EQ (namesIn (outDir), juce::StringArray ({ "loud.wav", "soft.wav" })) << "no trial renders left behind";
}

// The album loudness is the meter's own gating on the blocks of all its
// files: for one file it is that file's LUFS-I.
TEST_F (RenderBatchTest, AlbumLoudnessOfOneFileIsItsIntegratedLoudness)
{
    RenderOptions options;
    options.demo = true;
    options.driveDb = 4.0f;
    juce::String error;
    auto job = FileRender::open (options, error);
    ASSERT_NE (job, nullptr) << error;
    ASSERT_TRUE (job->run (error)) << error;
    EXPECT_NEAR (job->result().blocks.integratedLufs(), job->result().integratedLufs, 1.0e-9);

    // Two copies of a program measure as the program.
    auto twice = job->result().blocks;
    twice.add (job->result().blocks);
    EXPECT_NEAR (twice.integratedLufs(), job->result().integratedLufs, 1.0e-9);
}

// Gated together, a song more than 10 LU under the album's loudness falls
// under the relative gate and does not pull the album down, as it would if
// the songs' loudness values were averaged.
TEST (LoudnessBlocks, AlbumGatingDropsWhatLiesUnderTheAlbumsRelativeGate)
{
    auto blocksAt = [] (double lufs, std::int64_t count) {
        LoudnessBlocks blocks;
        const auto bin = (size_t) std::floor ((lufs + 70.0) / 0.1);
        blocks.count[bin] = count;
        blocks.energy[bin] = (double) count * std::pow (10.0, (lufs + 0.691) / 10.0);
        return blocks;
    };
    auto album = blocksAt (-10.0, 600);
    album.add (blocksAt (-30.0, 600));
    EXPECT_NEAR (album.integratedLufs(), -10.0, 1.0e-9);

    // Within 10 LU both count, by their energy.
    album = blocksAt (-10.0, 300);
    album.add (blocksAt (-16.0, 900));
    const double expected = 10.0 * std::log10 ((300.0 * std::pow (10.0, -0.9309) + 900.0 * std::pow (10.0, -1.5309)) / 1200.0) - 0.691;
    EXPECT_NEAR (album.integratedLufs(), expected, 1.0e-9);
}

// The search on loudness curves of the shapes clipping gives: it ends within
// 0.1 LU in a handful of renders, or says which end of the range is nearest.
TEST (DriveSearch, ReachesTargetsOnClippingCurvesInFewRendersOrSaysWhyNot)
{
    struct Curve
    {
        const char* name;
        std::function<double (double)> lufs;
    };
    const Curve curves[] = {
        { "clean", [] (double d) { return -20.0 + d; } },
        { "soft knee", [] (double d) { return -16.0 + 8.0 * std::tanh (d / 8.0); } },
        { "hard ceiling", [] (double d) { return std::min (-18.0 + d, -10.0 + 0.15 * d); } },
        { "slow start", [] (double d) { return -14.0 + 0.3 * d; } },
    };
    for (const auto& curve : curves)
        for (double target = -21.0; target <= -4.0; target += 0.7)
        {
            SCOPED_TRACE (std::string (curve.name) + " " + std::to_string (target));
            DriveSearch search (target);
            while (const auto d = search.next())
            {
                ASSERT_GE (*d, 0.0);
                ASSERT_LE (*d, DriveSearch::maxDrive);
                search.add (*d, curve.lufs (std::round (*d * 10.0) / 10.0));
            }
            const bool reachable = target >= curve.lufs (0.0) - 0.1 && target <= curve.lufs (18.0) + 0.1;
            EXPECT_EQ (search.reached(), reachable) << search.shortfall();
            if (! reachable)
            {
                EXPECT_TRUE (juce::String (search.shortfall()).contains ("out of reach")) << search.shortfall();
            }
            EXPECT_LE (search.renders(), 6);
        }
}
