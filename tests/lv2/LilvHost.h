#pragma once

// A small LV2 host on lilv, as Linux hosts are built: it finds the bundle's
// plug-ins, connects every port to a buffer of its own, runs them and saves
// and restores their state through lilv.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Lv2Test
{
constexpr const char* kStereoUri = K19VARN_LV2_URI;

/** The URI map shared by every instance of a world. */
class UridMap
{
public:
    UridMap();
    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map mapFeatureData {};
    LV2_URID_Unmap unmapFeatureData {};
    LV2_Feature mapFeature { LV2_URID__map, &mapFeatureData };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmapFeatureData };

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

/** lilv's world with the built bundle (K19VARN_LV2_BUNDLE) and the system's
    LV2 specifications, so classes and designations resolve. */
class World
{
public:
    World();
    ~World();

    LilvWorld* get() const noexcept { return world; }
    const LilvPlugin* plugin (const std::string& uri) const;
    LilvNode* uri (const char* text) const { return lilv_new_uri (world, text); }

    UridMap urids;

private:
    LilvWorld* world = nullptr;
};

/** A running instance with every port connected to a buffer of its own. */
class Instance
{
public:
    Instance (World& world, const std::string& uri, double sampleRate = 48000.0, int blockSize = 512);
    ~Instance();

    bool isValid() const noexcept { return instance != nullptr; }
    const LilvPlugin* getPlugin() const noexcept { return plugin; }
    LilvInstance* get() const noexcept { return instance; }

    uint32_t portIndex (const char* symbol) const;
    float& control (const char* symbol);

    int numAudioInputs() const noexcept { return (int) audioInputs.size(); }
    int numAudioOutputs() const noexcept { return (int) audioOutputs.size(); }

    /** Runs the plug-in over whole channels (the input's channel count must
        be its input count) in blocks of blockSize, and returns the output. */
    std::vector<std::vector<float>> process (const std::vector<std::vector<float>>& input, int blockSize = 512);

    /** The state as a host saves it (ports and the plug-in's own), written
        to folder and read back from there. */
    LilvState* saveState (const std::string& folder);
    void restoreState (const LilvState* state);

private:
    World& world;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    int maxBlock = 512;

    std::vector<float> controls;                  // one per port (control ports only used)
    std::vector<std::vector<float>> audioBuffers; // one per port (audio ports only used)
    std::vector<uint32_t> audioInputs, audioOutputs;
    std::vector<uint32_t> atomInputs;
    std::vector<std::vector<uint64_t>> atomBuffers; // one per port, 8-byte aligned

    LV2_Options_Option options[3] {};
    int32_t nominalBlock = 512, maximumBlock = 512;
    LV2_Feature optionsFeature {};
    std::vector<const LV2_Feature*> features;
};

/** A shell command's output (and its error output) as a host sees the
    plug-ins: with the built bundle's folder and the system's specifications
    as the only LV2 path. */
std::string commandOutput (const std::string& command, int& exitCode);

/** The built renderer over a file, with extra arguments; returns its exit code. */
int runRenderer (const std::vector<std::string>& arguments);

/** A float WAV of channels at 48 kHz, and the channels of one. */
bool writeWav (const std::string& path, const std::vector<std::vector<float>>& channels);
std::vector<std::vector<float>> readWav (const std::string& path);

/** A fresh temporary folder, removed with the object. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::string& path() const noexcept { return folder; }

private:
    std::string folder;
};

/** A busy, loud program with a different tone per channel. */
std::vector<std::vector<float>> makeProgram (int numChannels, int numSamples);
} // namespace Lv2Test
