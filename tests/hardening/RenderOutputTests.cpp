// What a render that cannot finish leaves: a full disk, a file-size limit or
// a signal must leave an earlier OUT as it was and no temporary file.
#include "RenderJob.h"
#include "RendererProcess.h"
#include "ScopedFileSizeLimit.h"
#include "SndFileTestUtils.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace Varn;

namespace
{
class RenderOutput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = holder.getFile();
        ASSERT_TRUE (folder.createDirectory());
        out = folder.getChildFile ("out.wav");
        ASSERT_TRUE (out.replaceWithText ("an earlier render"));
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** A 16-bit stereo tone of frames frames (44-byte header). */
    juce::File writeInput (const juce::String& name, int frames) const
    {
        juce::AudioBuffer<float> tone (2, frames);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                tone.setSample (ch, i, 0.5f * std::sin (0.01f * (float) i));
        return Testing::writeSndFile (folder.getChildFile (name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone);
    }

    juce::StringArray listing (const juce::File& where) const
    {
        juce::StringArray names;
        for (const auto& f : where.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            names.add (f.getRelativePathFrom (where) + " " + juce::String (f.getSize()));
        names.sort (false);
        return names;
    }

    void expectEarlierOutputKept (const juce::File& earlier) const
    {
        EXPECT_EQ (earlier.loadFileAsString(), "an earlier render");
    }

    juce::TemporaryFile holder;
    juce::File folder, out;
};

} // namespace

// The output is 44 + 65589 * 4 = 262400 bytes; the limit cuts it in the
// header, early, half-way, and at its very last byte, when a writer that
// trusts its buffers would already have reported success.
TEST_F (RenderOutput, AFileSizeLimitLeavesTheEarlierOutputAndSaysDiskFull)
{
    constexpr int frames = 65589;
    const auto input = writeInput ("in.wav", frames);
    const auto before = listing (folder);
    {
        PluginProcessor firstInstance; // writes the default preset, before any limit
    }

    for (rlim_t limit : { 20u, 4096u, 131072u, 262399u })
    {
        SCOPED_TRACE (limit);
        juce::String error;
        RenderOptions options;
        options.input = input;
        options.output = out;
        {
            ScopedFileSizeLimit limited (limit);
            ASSERT_TRUE (limited.ok);
            EXPECT_FALSE (runRender (options, error));
        }
        EXPECT_TRUE (error.contains ("cannot write '" + out.getFullPathName() + "': disk full")) << error;
        expectEarlierOutputKept (out);
        EXPECT_EQ (listing (folder), before);
    }

    // With room for it the same render replaces OUT.
    juce::String error;
    RenderOptions options;
    options.input = input;
    options.output = out;
    ScopedFileSizeLimit limited (262400);
    ASSERT_TRUE (runRender (options, error)) << error;
    EXPECT_EQ (out.getSize(), 262400);
    EXPECT_EQ (Testing::readSndFile (out).info.frames, frames);
}

// A real full file system, where this machine lets the test mount one.
TEST_F (RenderOutput, AFullFileSystemLeavesTheEarlierOutputAndSaysDiskFull)
{
    const auto disk = folder.getChildFile ("small-disk");
    ASSERT_TRUE (disk.createDirectory());
    if (mount ("tmpfs", disk.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror (errno) << ")";
    struct Unmount
    {
        juce::File at;
        ~Unmount() { umount2 (at.getFullPathName().toRawUTF8(), MNT_DETACH); }
    } unmount { disk };

    const auto earlier = disk.getChildFile ("out.wav");
    ASSERT_TRUE (earlier.replaceWithText ("an earlier render"));
    const auto before = listing (disk);

    RenderOptions options;
    options.input = writeInput ("in.wav", 65589); // 262400 bytes out: more than the disk holds
    options.output = earlier;
    juce::String error;
    EXPECT_FALSE (runRender (options, error));
    EXPECT_TRUE (error.contains ("cannot write '" + earlier.getFullPathName() + "': disk full")) << error;
    expectEarlierOutputKept (earlier);
    EXPECT_EQ (listing (disk), before);
}

// SIGINT, SIGTERM and SIGHUP in the middle of a long render remove the
// temporary file and end the renderer as the signal does (the shell's
// status 128 + signal).
TEST_F (RenderOutput, SignalsRemoveTheTemporaryFileAndEndTheRenderer)
{
    // An hour of silence that takes no room: a header and a hole.
    const auto input = folder.getChildFile ("hour.wav");
    {
        const auto header = writeInput ("header.wav", 1);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (header.loadFileAsData (bytes));
        ASSERT_TRUE (header.deleteFile());
        const std::uint32_t dataBytes = 48000u * 3600u * 4u;
        auto* p = static_cast<unsigned char*> (bytes.getData());
        for (int i = 0; i < 4; ++i)
        {
            p[4 + i] = (unsigned char) ((dataBytes + 36) >> (8 * i));
            p[40 + i] = (unsigned char) (dataBytes >> (8 * i));
        }
        bytes.setSize (44);
        ASSERT_TRUE (input.replaceWithData (bytes.getData(), bytes.getSize()));
        ASSERT_EQ (truncate (input.getFullPathName().toRawUTF8(), 44 + (off_t) dataBytes), 0);
    }
    const auto before = listing (folder);

    for (int signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (strsignal (signalNumber));
        bool sent = false;
        // Signal it once its temporary output has started to fill.
        const auto run = Testing::runRenderer ({ input.getFullPathName().toStdString(), out.getFullPathName().toStdString() }, {}, 120.0,
                                               [&] (pid_t child) {
                                                   for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.part"))
                                                       if (f.getSize() > 100000)
                                                       {
                                                           kill (child, signalNumber);
                                                           sent = true;
                                                       }
                                                   return sent;
                                               });
        ASSERT_TRUE (sent) << "no temporary output appeared: " << run.errors;
        EXPECT_TRUE (run.killedBy (signalNumber)) << run.status << " " << run.errors;
        expectEarlierOutputKept (out);
        EXPECT_EQ (listing (folder), before);
    }
}
