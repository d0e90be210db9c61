// The plug-ins running in a lilv host: the same samples as the offline
// renderer on surround buses, the host's bypass switch, and the state a
// host saves, including one saved by the LV2 build before it had control
// ports.
#include "LilvHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

using namespace Lv2Test;

namespace
{
constexpr int kLength = 2 * 48000 + 217; // a partial last block too

struct Settings
{
    float drive;
    int flavor;
    float trim;
};

/** The renderer's output for the program at these settings, in blocks of 512
    with the latency kept, as a host hears it. */
std::vector<std::vector<float>> render (const std::vector<std::vector<float>>& program, const char* layout, const Settings& s)
{
    TemporaryFolder folder;
    const auto in = folder.path() + "/in.wav", out = folder.path() + "/out.wav";
    if (! writeWav (in, program))
        return {};
    const char* flavours[] = { "vintage", "modern", "sharp" };
    const auto status = runRenderer ({ in, out, "--float", "--keep-latency", "--block", "512", "--layout", layout,
                                       "--drive", std::to_string (s.drive), "--flavor", flavours[s.flavor],
                                       "--trim", std::to_string (s.trim) });
    return status == 0 ? readWav (out) : std::vector<std::vector<float>> {};
}

/** Where two renders first differ, or an empty text. */
std::string firstDifference (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    if (a.size() != b.size())
        return std::to_string (a.size()) + " channels against " + std::to_string (b.size());
    for (size_t c = 0; c < a.size(); ++c)
    {
        if (a[c].size() != b[c].size())
            return "channel " + std::to_string (c) + " has " + std::to_string (a[c].size()) + " samples against " + std::to_string (b[c].size());
        for (size_t i = 0; i < a[c].size(); ++i)
            if (a[c][i] != b[c][i])
                return "channel " + std::to_string (c) + ", sample " + std::to_string (i) + ": " + std::to_string (a[c][i]) + " against " + std::to_string (b[c][i]);
    }
    return {};
}

/** XDG_DATA_HOME, where the default preset is, for the object's life. */
class ScopedDataHome
{
public:
    explicit ScopedDataHome (const std::string& folder)
    {
        if (const char* old = std::getenv ("XDG_DATA_HOME"))
            previous = old;
        setenv ("XDG_DATA_HOME", folder.c_str(), 1);
    }

    ~ScopedDataHome()
    {
        if (previous)
            setenv ("XDG_DATA_HOME", previous->c_str(), 1);
        else
            unsetenv ("XDG_DATA_HOME");
    }

private:
    std::optional<std::string> previous;
};

/** The user's default preset under a data home, as the preset browser
    writes one: the framework's binary header around the parameters' XML. */
std::filesystem::path writeDefaultPreset (const std::string& dataHome, const Settings& s)
{
    const auto folder = std::filesystem::path (dataHome) / "Corvane" / "K19 Varn" / "Presets";
    std::filesystem::create_directories (folder);
    const auto xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <K19Varn>"
                     "<PARAM id=\"vx_k19_drive_s\" value=\""
                     + std::to_string (s.drive) + "\"/><PARAM id=\"vx_k19_flavor_s\" value=\"" + std::to_string (s.flavor)
                     + "\"/><PARAM id=\"vx_k19_trim_s\" value=\"" + std::to_string (s.trim)
                     + "\"/><PARAM id=\"vx_k19_bypass_btn\" value=\"0\"/><PARAM id=\"vx_k19_match_btn\" value=\"0\"/></K19Varn>";

    const auto file = folder / "Default.K19Preset";
    std::ofstream out (file, std::ios::binary);
    const auto put = [&out] (uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out.put ((char) ((value >> (8 * i)) & 0xff));
    };
    put (0x21324356); // the framework's magic number, little-endian
    put ((uint32_t) xml.size());
    out << xml << '\0';
    return file;
}

void set (Instance& instance, const Settings& s)
{
    instance.control ("vx_k19_drive_s") = s.drive;
    instance.control ("vx_k19_flavor_s") = (float) s.flavor;
    instance.control ("vx_k19_trim_s") = s.trim;
}

//==============================================================================
struct SurroundCase
{
    const char* layout;
    const char* uri;
    int channels;
};

class SurroundRenderTest : public ::testing::TestWithParam<SurroundCase>
{
protected:
    World world;
};

TEST_P (SurroundRenderTest, EqualsTheRendererBitForBit)
{
    const auto& c = GetParam();
    const Settings settings { 9.0f, 0, 1.5f };
    const auto program = makeProgram (c.channels, kLength);
    const auto reference = render (program, c.layout, settings);
    ASSERT_EQ (reference.size(), (size_t) c.channels) << "the renderer failed";

    Instance instance (world, c.uri);
    ASSERT_TRUE (instance.isValid());
    ASSERT_EQ (instance.numAudioInputs(), c.channels);
    set (instance, settings);
    const auto hosted = instance.process (program);

    EXPECT_EQ (firstDifference (hosted, reference), "");
    // Matching proves something only while the clipper is at work.
    EXPECT_NE (firstDifference (hosted, program), "");
}

INSTANTIATE_TEST_SUITE_P (Layouts, SurroundRenderTest,
                          ::testing::Values (SurroundCase { "5.1", K19VARN_LV2_URI "/5.1", 6 },
                                             SurroundCase { "7.1.4", K19VARN_LV2_URI "/7.1.4", 12 },
                                             SurroundCase { "stereo", K19VARN_LV2_URI, 2 }),
                          [] (const ::testing::TestParamInfo<SurroundCase>& c) {
                              const std::string layout = c.param.layout;
                              return layout == "stereo" ? std::string ("stereo") : layout == "5.1" ? std::string ("five_one")
                                                                                                   : std::string ("seven_one_four");
                          });

//==============================================================================
// lv2apply (Debian's lilv-utils) offers a plug-in no features at all, not even
// a URI map, and runs it one sample frame at a time.
TEST (Lv2Apply, RendersAFileAsTheRendererDoes)
{
    for (const auto& c : { SurroundCase { "stereo", K19VARN_LV2_URI, 2 }, SurroundCase { "5.1", K19VARN_LV2_URI "/5.1", 6 } })
    {
        SCOPED_TRACE (c.layout);
        const Settings settings { 7.5f, 2, 2.0f };
        const auto program = makeProgram (c.channels, 48000);
        const auto reference = render (program, c.layout, settings);
        ASSERT_EQ (reference.size(), (size_t) c.channels) << "the renderer failed";

        TemporaryFolder folder;
        const auto in = folder.path() + "/in.wav", out = folder.path() + "/out.wav";
        ASSERT_TRUE (writeWav (in, program));
        int exitCode = -1;
        const auto output = commandOutput ("lv2apply -i '" + in + "' -o '" + out + "' -c vx_k19_drive_s " + std::to_string (settings.drive)
                                               + " -c vx_k19_flavor_s " + std::to_string (settings.flavor) + " -c vx_k19_trim_s "
                                               + std::to_string (settings.trim) + " '" + c.uri + "'",
                                           exitCode);
        ASSERT_EQ (exitCode, 0) << output;
        EXPECT_EQ (firstDifference (readWav (out), reference), "");
    }
}

//==============================================================================
TEST (HostBypass, TheEnabledSwitchOffPassesTheInputUnchanged)
{
    World world;
    for (const auto* uri : { kStereoUri, K19VARN_LV2_URI "/5.1" })
    {
        SCOPED_TRACE (uri);
        Instance instance (world, uri);
        ASSERT_TRUE (instance.isValid());
        set (instance, { 12.0f, 2, 3.0f });
        instance.control ("enabled") = 0.0f;
        const auto program = makeProgram (instance.numAudioInputs(), 4096);
        EXPECT_EQ (firstDifference (instance.process (program), program), "");

        // And back on: the clipper works again.
        instance.control ("enabled") = 1.0f;
        EXPECT_NE (firstDifference (instance.process (program), program), "");
    }
}

//==============================================================================
class StateTest : public ::testing::Test
{
protected:
    /** Restores the state a session saved with the 0.1.0 build into the instance. */
    bool restoreOldState (Instance& instance)
    {
        LilvState* state = lilv_state_new_from_file (world.get(), &world.urids.mapFeatureData, nullptr,
                                                     K19VARN_LV2_TEST_DATA "/state-0.1.0/state.ttl");
        if (state == nullptr)
            return false;
        instance.restoreState (state);
        lilv_state_free (state);
        return true;
    }

    World world;
    const std::vector<std::vector<float>> program = makeProgram (2, kLength);
};

// A session saved by the LV2 build that kept the parameters in its state
// only: the host has no port values for them and leaves the ports at their
// defaults, yet the settings come back.
TEST_F (StateTest, AStateSavedBeforeThereWereControlPortsKeepsItsSettings)
{
    Instance instance (world, kStereoUri);
    ASSERT_TRUE (instance.isValid());
    ASSERT_TRUE (restoreOldState (instance));
    EXPECT_EQ (instance.control ("vx_k19_drive_s"), 0.0f) << "the host's port stays where it was";

    const auto reference = render (program, "stereo", { 9.3f, 0, 7.5f });
    ASSERT_FALSE (reference.empty());
    EXPECT_EQ (firstDifference (instance.process (program), reference), "");
}

// A state saved now carries the parameters in the ports, and the ports win:
// here a change the plug-in had not yet run with when the host saved.
TEST_F (StateTest, RoundTripsThroughTheHostWithThePortsItSaved)
{
    TemporaryFolder folder;
    LilvState* saved = nullptr;
    {
        Instance source (world, kStereoUri);
        ASSERT_TRUE (source.isValid());
        set (source, { 6.0f, 2, 3.0f });
        source.process (makeProgram (2, 512));
        source.control ("vx_k19_drive_s") = 12.0f;
        saved = source.saveState (folder.path());
    }
    ASSERT_NE (saved, nullptr);

    Instance restored (world, kStereoUri);
    ASSERT_TRUE (restored.isValid());
    restored.restoreState (saved);
    lilv_state_free (saved);
    EXPECT_EQ (restored.control ("vx_k19_drive_s"), 12.0f);
    EXPECT_EQ (restored.control ("vx_k19_flavor_s"), 2.0f);
    EXPECT_EQ (restored.control ("vx_k19_trim_s"), 3.0f);

    const auto reference = render (program, "stereo", { 12.0f, 2, 3.0f });
    ASSERT_FALSE (reference.empty());
    EXPECT_EQ (firstDifference (restored.process (program), reference), "");
}

// A new instance plays the user's default preset, which the host's ports
// do not show until the editor has told the host. A session saved before
// that keeps what was played, not the ports' declared defaults.
TEST_F (StateTest, ANewInstancesDefaultPresetSurvivesASessionSavedBeforeTheHostKnewIt)
{
    TemporaryFolder data;
    const ScopedDataHome dataHome (data.path());
    const auto defaultPreset = writeDefaultPreset (data.path(), { 6.0f, 2, 3.0f });
    const auto reference = render (program, "stereo", { 6.0f, 2, 3.0f });
    ASSERT_FALSE (reference.empty());

    TemporaryFolder folder;
    LilvState* saved = nullptr;
    {
        Instance source (world, kStereoUri);
        ASSERT_TRUE (source.isValid());
        EXPECT_EQ (source.control ("vx_k19_drive_s"), 0.0f) << "the host's port holds the declared default";
        EXPECT_EQ (firstDifference (source.process (program), reference), "");
        saved = source.saveState (folder.path());
    }
    ASSERT_NE (saved, nullptr);

    // Reopened where the default preset is the factory's: the session's state decides.
    ASSERT_TRUE (std::filesystem::remove (defaultPreset));
    Instance restored (world, kStereoUri);
    ASSERT_TRUE (restored.isValid());
    restored.restoreState (saved);
    lilv_state_free (saved);
    EXPECT_EQ (firstDifference (restored.process (program), reference), "");
}

// Between two changes of a port the processor's value stands, and a host's
// change takes effect with the next block.
TEST_F (StateTest, AHostChangeOfAPortTakesEffectAfterAnOldState)
{
    Instance instance (world, kStereoUri);
    ASSERT_TRUE (instance.isValid());
    ASSERT_TRUE (restoreOldState (instance));
    instance.process (makeProgram (2, 512));

    instance.control ("vx_k19_drive_s") = 4.0f;
    Instance fresh (world, kStereoUri);
    ASSERT_TRUE (fresh.isValid());
    set (fresh, { 4.0f, 0, 7.5f });
    // The two have had different histories: compare what they make of the
    // same program from a clean start (activate resets the signal path).
    lilv_instance_deactivate (instance.get());
    lilv_instance_activate (instance.get());
    EXPECT_EQ (firstDifference (instance.process (program), fresh.process (program)), "");
}
} // namespace
