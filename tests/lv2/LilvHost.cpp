/*
 * A small LV2 host for the tests, built on lilv. World points lilv at the built bundle's folder
 * and the system's LV2 folder, and holds the UridMap whose map and unmap features every Instance
 * hands to its plug-in. An Instance holds a reference to its World, so the World must outlive it.
 * The Instance looks its plug-in up, instantiates it with those features and block-length options,
 * and connects each port to a buffer kept at that port's index. It then activates the plug-in so
 * process can run it in blocks, and saveState and restoreState move port values through lilv's
 * state files. The free functions run LV2 tools and the renderer, read and write float WAVs, make
 * temporary folders and build test signals.
 */
#include "LilvHost.h"

#include "TestSignals.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/state/state.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace Lv2Test
{
UridMap::UridMap()
{
    // The lambdas capture nothing, so they convert to the plain C function pointers LV2 expects,
    // and the handle carries this object back in; a copy of a UridMap would still call into the
    // original.
    mapFeatureData = { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    unmapFeatureData = { this, [] (LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<UridMap*> (h)->unmap (urid); } };
}

LV2_URID UridMap::map (const char* uri)
{
    // try_emplace inserts only for a new URI, numbering from 1 so that 0 stays unused: "a" gets 1,
    // then "b" gets 2, and "a" again returns 1 with nothing pushed.
    const auto [it, inserted] = ids.try_emplace (uri, (LV2_URID) uris.size() + 1);
    if (inserted)
        uris.push_back (uri);
    return it->second;
}

const char* UridMap::unmap (LV2_URID urid) const
{
    // The reverse of map: id n is stored at uris[n - 1], so 0 and any id never handed out give
    // nullptr.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

//==============================================================================
World::World() : world (lilv_world_new())
{
    // The bundle's folder and the system's specifications, nothing else.
    const auto bundle = std::filesystem::path (K19VARN_LV2_BUNDLE);
    // A colon-separated search path; the bundle's parent folder is what lets lilv find the bundle
    // itself.
    const std::string path = bundle.parent_path().string() + ":/usr/lib/lv2";
    LilvNode* lv2Path = lilv_new_string (world, path.c_str());
    lilv_world_set_option (world, LILV_OPTION_LV2_PATH, lv2Path);
    lilv_node_free (lv2Path);
    // Loading comes after the path option so that only these two folders are scanned.
    lilv_world_load_all (world);
}

World::~World()
{
    lilv_world_free (world);
}

// Returns nullptr for an unknown URI; the plug-in belongs to the world and lives as long as it
// does.
const LilvPlugin* World::plugin (const std::string& uri) const
{
    LilvNode* node = lilv_new_uri (world, uri.c_str());
    const auto* found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
    lilv_node_free (node);
    return found;
}

//==============================================================================
Instance::Instance (World& w, const std::string& uri, double sampleRate, int blockSize)
    : world (w), plugin (w.plugin (uri)), maxBlock (blockSize), nominalBlock (blockSize), maximumBlock (blockSize)
{
    // For an unknown URI the instance stays null and isValid reports false; nothing else is set
    // up.
    if (plugin == nullptr)
        return;

    auto& urids = world.urids;
    const auto intType = urids.map (LV2_ATOM__Int);
    // Both block-length options point at members, so the values stay readable for as long as the
    // plug-in holds the options.
    options[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &nominalBlock };
    options[1] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maximumBlock };
    // An all-zero entry ends the options array.
    options[2] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
    optionsFeature = { LV2_OPTIONS__options, options };
    // Map, unmap and options are the only features offered; the trailing nullptr ends the list.
    features = { &urids.mapFeature, &urids.unmapFeature, &optionsFeature, nullptr };

    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
    if (instance == nullptr)
        return;

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    // Each vector is sized by port count so that port i's buffer sits at index i; only the entries
    // of the matching port kind are used.
    controls.assign (numPorts, 0.0f);
    audioBuffers.assign (numPorts, {});
    atomBuffers.assign (numPorts, {});

    LilvNode* audio = world.uri (LV2_CORE__AudioPort);
    LilvNode* control = world.uri (LV2_CORE__ControlPort);
    LilvNode* atom = world.uri (LV2_ATOM__AtomPort);
    LilvNode* input = world.uri (LV2_CORE__InputPort);
    std::vector<float> minimums (numPorts), maximums (numPorts), defaults (numPorts);
    lilv_plugin_get_port_ranges_float (plugin, minimums.data(), maximums.data(), defaults.data());

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, input);
        if (lilv_port_is_a (plugin, port, audio))
        {
            // Buffers are maxBlock long because process never runs more frames than that at once.
            audioBuffers[i].assign ((size_t) maxBlock, 0.0f);
            (isInput ? audioInputs : audioOutputs).push_back (i);
            // The buffers are never resized after this, so the pointers given to the plug-in stay
            // valid.
            lilv_instance_connect_port (instance, i, audioBuffers[i].data());
        }
        else if (lilv_port_is_a (plugin, port, control))
        {
            controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
        else if (lilv_port_is_a (plugin, port, atom))
        {
            // An empty sequence: the host has nothing to say.
            atomBuffers[i].assign (512, 0);
            // The uint64_t storage keeps the sequence 8-byte aligned; every atom port, input or
            // output, gets this same buffer.
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atomBuffers[i].data());
            // The atom's size covers only the sequence body, which makes it a sequence with no
            // events.
            sequence->atom = { sizeof (LV2_Atom_Sequence_Body), urids.map (LV2_ATOM__Sequence) };
            sequence->body = { 0, 0 };
            atomInputs.push_back (i);
            lilv_instance_connect_port (instance, i, sequence);
        }
    }
    // Nodes made by world.uri belong to the caller and are freed here.
    for (auto* node : { audio, control, atom, input })
        lilv_node_free (node);

    // Activation comes last, after every port is connected, so the plug-in is ready for
    // lilv_instance_run.
    lilv_instance_activate (instance);
}

Instance::~Instance()
{
    if (instance != nullptr)
    {
        // The constructor activated the plug-in, so it is deactivated before being freed.
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

uint32_t Instance::portIndex (const char* symbol) const
{
    LilvNode* node = lilv_new_string (world.get(), symbol);
    const auto* port = lilv_plugin_get_port_by_symbol (plugin, node);
    lilv_node_free (node);
    // An unknown symbol throws instead of returning an index, so a mistyped name cannot index past
    // controls.
    if (port == nullptr)
        throw std::runtime_error (std::string ("no port ") + symbol);
    return lilv_port_get_index (plugin, port);
}

float& Instance::control (const char* symbol)
{
    // A reference into controls: writing it before process sets an input port, and reading it
    // afterwards reads an output port such as latency.
    return controls[portIndex (symbol)];
}

std::vector<std::vector<float>> Instance::process (const std::vector<std::vector<float>>& input, int blockSize)
{
    // The length comes from the first channel; empty input gives zero-length outputs and never
    // runs the plug-in.
    const auto length = input.empty() ? 0 : (int) input[0].size();
    std::vector<std::vector<float>> output (audioOutputs.size(), std::vector<float> ((size_t) length));
    // Clamped to the buffer size: 1000 samples at blockSize 512 run as 512 then 488, and 64
    // samples run once.
    blockSize = std::min (blockSize, maxBlock);

    for (int start = 0; start < length; start += blockSize)
    {
        const auto n = std::min (blockSize, length - start);
        for (size_t c = 0; c < audioInputs.size(); ++c)
            std::copy_n (input[c].begin() + start, n, audioBuffers[audioInputs[c]].begin());
        lilv_instance_run (instance, (uint32_t) n);
        for (size_t c = 0; c < audioOutputs.size(); ++c)
            std::copy_n (audioBuffers[audioOutputs[c]].begin(), n, output[c].begin() + start);
    }
    return output;
}

LilvState* Instance::saveState (const std::string& folder)
{
    auto& urids = world.urids;
    // lilv asks for each port's value by symbol; every port is given as a float from controls.
    const auto getValue = [] (const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void* {
        auto& me = *static_cast<Instance*> (self);
        *size = sizeof (float);
        *type = me.world.urids.map (LV2_ATOM__Float);
        return &me.controls[me.portIndex (symbol)];
    };
    LilvState* state = lilv_state_new_from_instance (plugin, instance, &urids.mapFeatureData, nullptr, nullptr, nullptr,
                                                     nullptr, getValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                     nullptr);
    // Written to folder/state.ttl and read back from there, so the returned state is what a host
    // would load; the caller frees it.
    lilv_state_save (world.get(), &urids.mapFeatureData, &urids.unmapFeatureData, state, nullptr, folder.c_str(), "state.ttl");
    lilv_state_free (state);
    return lilv_state_new_from_file (world.get(), &urids.mapFeatureData, nullptr, (folder + "/state.ttl").c_str());
}

void Instance::restoreState (const LilvState* state)
{
    const auto setValue = [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
        auto& me = *static_cast<Instance*> (self);
        // Only float values are taken; values of any other size or type are ignored.
        if (size == sizeof (float) && type == me.world.urids.map (LV2_ATOM__Float))
            me.controls[me.portIndex (symbol)] = *static_cast<const float*> (value);
    };
    lilv_state_restore (state, instance, setValue, this, 0, nullptr);
}

//==============================================================================
std::string commandOutput (const std::string& command, int& exitCode)
{
    // The same search path that World uses, passed to the command through its environment.
    const auto path = std::filesystem::path (K19VARN_LV2_BUNDLE).parent_path().string();
    // 2>&1 merges error output into what the pipe reads.
    const auto line = "LV2_PATH='" + path + ":/usr/lib/lv2' " + command + " 2>&1";
    FILE* pipe = popen (line.c_str(), "r");
    std::string output;
    std::array<char, 4096> chunk {};
    while (pipe != nullptr && fgets (chunk.data(), (int) chunk.size(), pipe) != nullptr)
        output += chunk.data();
    // -1 means the pipe could not be opened.
    exitCode = pipe != nullptr ? WEXITSTATUS (pclose (pipe)) : -1;
    return output;
}

int runRenderer (const std::vector<std::string>& arguments)
{
    // In the child, argv starts with the renderer's path and ends with the nullptr execv requires.
    const auto pid = fork();
    if (pid == 0)
    {
        std::vector<char*> argv { const_cast<char*> (K19VARN_RENDER) };
        for (const auto& a : arguments)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        // The renderer's report is not what the tests look at.
        if (freopen ("/dev/null", "w", stdout) == nullptr)
            _exit (126);
        execv (argv[0], argv.data());
        _exit (127);
    }
    int status = 0;
    waitpid (pid, &status, 0);
    // A child ended by a signal gives -1.
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

bool writeWav (const std::string& path, const std::vector<std::vector<float>>& channels)
{
    SF_INFO info {};
    info.samplerate = 48000;
    info.channels = (int) channels.size();
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    // Every channel is read for as many samples as the first one has.
    const auto length = channels.empty() ? 0 : channels[0].size();
    std::vector<float> interleaved (length * channels.size());
    // Frames are interleaved: with two channels the order is L0 R0 L1 R1, sample i of channel c at
    // i * 2 + c.
    for (size_t i = 0; i < length; ++i)
        for (size_t c = 0; c < channels.size(); ++c)
            interleaved[i * channels.size() + c] = channels[c][i];
    const auto written = sf_writef_float (file, interleaved.data(), (sf_count_t) length);
    sf_close (file);
    // Success only when every frame was written.
    return written == (sf_count_t) length;
}

std::vector<std::vector<float>> readWav (const std::string& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open (path.c_str(), SFM_READ, &info);
    // A file that cannot be opened gives no channels.
    if (file == nullptr)
        return {};
    std::vector<float> interleaved ((size_t) (info.frames * info.channels));
    sf_readf_float (file, interleaved.data(), info.frames);
    sf_close (file);
    std::vector<std::vector<float>> channels ((size_t) info.channels, std::vector<float> ((size_t) info.frames));
    for (size_t i = 0; i < (size_t) info.frames; ++i)
        for (size_t c = 0; c < channels.size(); ++c)
            channels[c][i] = interleaved[i * channels.size() + c];
    return channels;
}

TemporaryFolder::TemporaryFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "k19varn-lv2-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the folder's real name.
    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot make a temporary folder");
    folder = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all (folder, ignored);
}

std::vector<std::vector<float>> makeProgram (int numChannels, int numSamples)
{
    // The channels are copied into vectors of float, the form process and writeWav take.
    const auto program = Varn::Testing::makeProgramChannels (numChannels, numSamples, 0.944, 19);
    std::vector<std::vector<float>> channels ((size_t) numChannels);
    for (size_t c = 0; c < channels.size(); ++c)
        channels[c].assign (program[c].begin(), program[c].end());
    return channels;
}
} // namespace Lv2Test
