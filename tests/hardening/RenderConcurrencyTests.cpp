// The renderer's parallel jobs under the thread that watches them: renders
// on threads of their own, progress read while they run, an album's rounds.
// Run under ThreadSanitizer (tools/test-all does) this finds data races; in
// any build, outputs that differ from one render at a time.
#include "DemoProgram.h"
#include "RenderBatch.h"
#include "SndFileTestUtils.h"

#include <gtest/gtest.h>

using namespace Varn;

TEST (RenderConcurrency, ParallelRendersAndTheirProgressShareNothing)
{
    juce::TemporaryFile holder;
    const auto folder = holder.getFile();
    ASSERT_TRUE (folder.createDirectory());

    juce::Array<juce::File> inputs;
    for (int i = 0; i < 3; ++i)
    {
        const auto rows = makeDemoProgram (48000.0, 2.0 + i, 2);
        juce::AudioBuffer<float> audio (2, (int) rows[0].size());
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < audio.getNumSamples(); ++n)
                audio.setSample (ch, n, rows[(size_t) ch][(size_t) n] * (0.3f + 0.2f * (float) i));
        inputs.add (Testing::writeSndFile (folder.getChildFile ("in" + juce::String (i) + ".wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, audio));
    }

    auto run = [&] (const juce::String& outName, int jobs, bool album) {
        RenderOptions options;
        options.inputs = inputs;
        options.outDir = folder.getChildFile (outName);
        options.jobs = jobs;
        if (album)
        {
            options.targetLufs = -12.0;
            options.album = true;
        }
        RenderBatch batch (options, planFiles (options));
        int looks = 0;
        batch.run ([&] (const BatchProgress& progress) { looks += (int) progress.running.size(); }, {}, 0.001);
        EXPECT_TRUE (batch.succeeded());
        return options.outDir;
    };

    for (bool album : { false, true })
    {
        SCOPED_TRACE (album ? "album" : "plain");
        const auto one = run (album ? "album-serial" : "serial", 1, album);
        const auto many = run (album ? "album-parallel" : "parallel", 3, album);
        for (const auto& input : inputs)
        {
            juce::MemoryBlock a, b;
            ASSERT_TRUE (one.getChildFile (input.getFileName()).loadFileAsData (a));
            ASSERT_TRUE (many.getChildFile (input.getFileName()).loadFileAsData (b));
            EXPECT_TRUE (a == b) << input.getFileName();
        }
    }
    folder.deleteRecursively();
}
