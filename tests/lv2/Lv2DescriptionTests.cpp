// What an LV2 host reads from the bundle, through lilv and the LV2 tools:
// one plug-in per bus layout, its audio ports with their speakers, and the
// parameters as control ports with the processor's ranges and defaults.
#include "LilvHost.h"

#include <gtest/gtest.h>

#include <lv2/core/lv2.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <map>

using namespace Lv2Test;

namespace
{
// Speaker designations are port-groups URIs, so each name gets that prefix.
std::string pg (const char* name)
{
    return std::string (LV2_PORT_GROUPS_PREFIX) + name;
}

// One bus layout: the plug-in's URI, the name a host shows, and one designation per channel.
struct LayoutCase
{
    const char* uri;
    const char* name;
    std::vector<std::string> speakers; // designations, in port order; "" where LV2 names none
};

// Each speakers vector's size is the number of audio inputs and, equally, outputs: 7.1.4 lists 12
// entries, of which the last four carry no designation.
const LayoutCase kLayouts[] = {
    { K19VARN_LV2_URI "/mono", "K19 Varn (MONO)", { pg ("center") } },
    { K19VARN_LV2_URI, "K19 Varn", { pg ("left"), pg ("right") } },
    { K19VARN_LV2_URI "/lcr", "K19 Varn (LCR)", { pg ("left"), pg ("right"), pg ("center") } },
    { K19VARN_LV2_URI "/quad", "K19 Varn (QUAD)", { pg ("left"), pg ("right"), pg ("rearLeft"), pg ("rearRight") } },
    { K19VARN_LV2_URI "/5.0", "K19 Varn (5.0)", { pg ("left"), pg ("right"), pg ("center"), pg ("rearLeft"), pg ("rearRight") } },
    { K19VARN_LV2_URI "/5.1", "K19 Varn (5.1)", { pg ("left"), pg ("right"), pg ("center"), pg ("lowFrequencyEffects"), pg ("rearLeft"), pg ("rearRight") } },
    { K19VARN_LV2_URI "/7.0", "K19 Varn (7.0)", { pg ("left"), pg ("right"), pg ("center"), pg ("rearLeft"), pg ("rearRight"), pg ("sideLeft"), pg ("sideRight") } },
    { K19VARN_LV2_URI "/7.1", "K19 Varn (7.1)", { pg ("left"), pg ("right"), pg ("center"), pg ("lowFrequencyEffects"), pg ("rearLeft"), pg ("rearRight"), pg ("sideLeft"), pg ("sideRight") } },
    { K19VARN_LV2_URI "/7.1.2", "K19 Varn (7.1.2)", { pg ("left"), pg ("right"), pg ("center"), pg ("lowFrequencyEffects"), pg ("sideLeft"), pg ("sideRight"), pg ("rearLeft"), pg ("rearRight"), "", "" } },
    { K19VARN_LV2_URI "/7.1.4", "K19 Varn (7.1.4)", { pg ("left"), pg ("right"), pg ("center"), pg ("lowFrequencyEffects"), pg ("rearLeft"), pg ("rearRight"), pg ("sideLeft"), pg ("sideRight"), "", "", "", "" } },
    { K19VARN_LV2_URI "/9.1.6", "K19 Varn (9.1.6)", { pg ("left"), pg ("right"), pg ("center"), pg ("lowFrequencyEffects"), pg ("sideLeft"), pg ("sideRight"), pg ("rearLeft"), pg ("rearRight"), "", "", "", "", "", "", "", "" } },
};

// Takes ownership of the node and frees it; a null node gives an empty string.
std::string text (LilvNode* node)
{
    const std::string result = node != nullptr ? lilv_node_as_string (node) : "";
    lilv_node_free (node);
    return result;
}

// Each test gets a fresh World, so the bundle is loaded again for every test.
class DescriptionTest : public ::testing::Test
{
protected:
    World world;
};

//==============================================================================
TEST_F (DescriptionTest, OnePlugInPerLayoutWithItsNameAndSpeakers)
{
    // At least rather than equal, because /usr/lib/lv2 may hold other plug-ins.
    EXPECT_EQ (lilv_plugins_size (lilv_world_get_all_plugins (world.get())) >= std::size (kLayouts), true);

    LilvNode* audio = world.uri (LV2_CORE__AudioPort);
    LilvNode* input = world.uri (LV2_CORE__InputPort);
    LilvNode* output = world.uri (LV2_CORE__OutputPort);
    LilvNode* group = world.uri (LV2_PORT_GROUPS__group);
    LilvNode* mainInput = world.uri (LV2_PORT_GROUPS__mainInput);
    LilvNode* mainOutput = world.uri (LV2_PORT_GROUPS__mainOutput);

    for (const auto& c : kLayouts)
    {
        SCOPED_TRACE (c.uri);
        const auto* plugin = world.plugin (c.uri);
        ASSERT_NE (plugin, nullptr);
        EXPECT_TRUE (lilv_plugin_verify (plugin));
        EXPECT_EQ (text (lilv_plugin_get_name (plugin)), c.name);

        const auto inputs = lilv_plugin_get_num_ports_of_class (plugin, audio, input, nullptr);
        const auto outputs = lilv_plugin_get_num_ports_of_class (plugin, audio, output, nullptr);
        // ASSERT rather than EXPECT, because the loop below indexes speakers by port.
        ASSERT_EQ (inputs, c.speakers.size());
        ASSERT_EQ (outputs, c.speakers.size());

        // The plug-in's main input and output groups; text gives "" when a plug-in names none.
        const auto inputGroup = text (lilv_world_get (world.get(), lilv_plugin_get_uri (plugin), mainInput, nullptr));
        const auto outputGroup = text (lilv_world_get (world.get(), lilv_plugin_get_uri (plugin), mainOutput, nullptr));
        EXPECT_FALSE (inputGroup.empty());

        // Inputs first, then outputs, each in the same speaker order.
        for (uint32_t i = 0; i < 2 * inputs; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool isInput = i < inputs;
            EXPECT_TRUE (lilv_port_is_a (plugin, port, audio)) << "port " << i;
            EXPECT_TRUE (lilv_port_is_a (plugin, port, isInput ? input : output)) << "port " << i;

            LilvNodes* designations = lilv_port_get_value (plugin, port, world.uri (LV2_CORE__designation));
            // A port without a designation gives "", which matches the layout's empty entries.
            const std::string designation = designations != nullptr ? lilv_node_as_uri (lilv_nodes_get_first (designations)) : "";
            lilv_nodes_free (designations);
            EXPECT_EQ (designation, c.speakers[i % inputs]) << "port " << i;

            LilvNodes* groups = lilv_port_get_value (plugin, port, group);
            // Every audio port must belong to a group, so a missing one stops this layout.
            ASSERT_NE (groups, nullptr) << "port " << i;
            EXPECT_EQ (lilv_node_as_uri (lilv_nodes_get_first (groups)), isInput ? inputGroup : outputGroup) << "port " << i;
            lilv_nodes_free (groups);
        }
    }
    // Nodes from world.uri belong to the caller.
    for (auto* node : { audio, input, output, group, mainInput, mainOutput })
        lilv_node_free (node);
}

//==============================================================================
struct ControlCase
{
    const char* symbol;
    const char* nameEnd; // Ardour's scripts find DRIVE by "drive_s" at the end of its name
    float minimum, maximum, defaultValue;
    const char* property; // an lv2: port property, or nullptr
    // An lv2: designation URI the port must be found by, or nullptr.
    const char* designation;
};

// The number of entries is also the exact number of control inputs each plug-in must have.
const ControlCase kControls[] = {
    { "vx_k19_drive_s", "drive_s", 0.0f, 18.0f, 0.0f, nullptr, nullptr },
    { "vx_k19_flavor_s", "flavor_s", 0.0f, 2.0f, 1.0f, LV2_CORE__enumeration, nullptr },
    { "vx_k19_trim_s", "trim_s", 0.0f, 30.0f, 0.0f, nullptr, nullptr },
    // The host's bypass switch: on (1) while the plug-in works, BYPASS off.
    { "enabled", "Enabled", 0.0f, 1.0f, 1.0f, LV2_CORE__toggled, LV2_CORE__enabled },
    { "vx_k19_match_btn", "match_btn", 0.0f, 1.0f, 0.0f, LV2_CORE__toggled, nullptr },
};

TEST_F (DescriptionTest, EveryPlugInHasTheParametersAsControlInputsWithTheirRanges)
{
    LilvNode* control = world.uri (LV2_CORE__ControlPort);
    LilvNode* input = world.uri (LV2_CORE__InputPort);

    for (const auto& layout : kLayouts)
    {
        SCOPED_TRACE (layout.uri);
        const auto* plugin = world.plugin (layout.uri);
        ASSERT_NE (plugin, nullptr);
        // Exactly these control inputs, so an extra or missing parameter fails.
        EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, control, input, nullptr), std::size (kControls));

        for (const auto& c : kControls)
        {
            SCOPED_TRACE (c.symbol);
            LilvNode* symbol = lilv_new_string (world.get(), c.symbol);
            const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
            lilv_node_free (symbol);
            ASSERT_NE (port, nullptr);
            EXPECT_TRUE (lilv_port_is_a (plugin, port, control));
            EXPECT_TRUE (lilv_port_is_a (plugin, port, input));

            LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
            // The range nodes belong to the caller and are freed below.
            lilv_port_get_range (plugin, port, &def, &min, &max);
            ASSERT_TRUE (def != nullptr && min != nullptr && max != nullptr);
            EXPECT_FLOAT_EQ (lilv_node_as_float (min), c.minimum);
            EXPECT_FLOAT_EQ (lilv_node_as_float (max), c.maximum);
            EXPECT_FLOAT_EQ (lilv_node_as_float (def), c.defaultValue);
            for (auto* node : { def, min, max })
                lilv_node_free (node);

            const auto name = text (lilv_port_get_name (plugin, port));
            // A suffix check; the size comparison comes first so the start offset cannot wrap
            // around when the name is shorter than its expected ending.
            EXPECT_TRUE (name.size() >= std::strlen (c.nameEnd) && name.compare (name.size() - std::strlen (c.nameEnd), std::string::npos, c.nameEnd) == 0) << name;

            if (c.property != nullptr)
            {
                LilvNode* property = world.uri (c.property);
                EXPECT_TRUE (lilv_port_has_property (plugin, port, property));
                lilv_node_free (property);
            }
            if (c.designation != nullptr)
            {
                LilvNode* designation = world.uri (c.designation);
                // Looking the designation up among input ports must find exactly this port, as for
                // the enabled switch.
                EXPECT_EQ (lilv_plugin_get_port_by_designation (plugin, input, designation), port);
                lilv_node_free (designation);
            }
        }
    }
    lilv_node_free (control);
    lilv_node_free (input);
}

TEST_F (DescriptionTest, FlavorListsItsThreeFlavoursByName)
{
    const auto* plugin = world.plugin (kStereoUri);
    ASSERT_NE (plugin, nullptr);
    LilvNode* symbol = lilv_new_string (world.get(), "vx_k19_flavor_s");
    const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
    lilv_node_free (symbol);
    ASSERT_NE (port, nullptr);

    // Keyed by value, so the order in which lilv lists the points does not matter.
    std::map<float, std::string> points;
    LilvScalePoints* scalePoints = lilv_port_get_scale_points (plugin, port);
    LILV_FOREACH (scale_points, i, scalePoints)
    {
        const auto* point = lilv_scale_points_get (scalePoints, i);
        points[lilv_node_as_float (lilv_scale_point_get_value (point))] = lilv_node_as_string (lilv_scale_point_get_label (point));
    }
    lilv_scale_points_free (scalePoints);
    EXPECT_EQ (points, (std::map<float, std::string> { { 0.0f, "VINTAGE" }, { 1.0f, "MODERN" }, { 2.0f, "SHARP" } }));
}

TEST_F (DescriptionTest, ReportsLatencyAndTheReadingsThroughOutputPorts)
{
    const auto* plugin = world.plugin (kStereoUri);
    ASSERT_NE (plugin, nullptr);
    // True when the plug-in designates a port that reports its latency.
    EXPECT_TRUE (lilv_plugin_has_latency (plugin));

    LilvNode* control = world.uri (LV2_CORE__ControlPort);
    LilvNode* output = world.uri (LV2_CORE__OutputPort);
    std::vector<std::string> outputs;
    // Control outputs are gathered in port-index order, which is the order the expected list
    // gives.
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        if (lilv_port_is_a (plugin, port, control) && lilv_port_is_a (plugin, port, output))
            outputs.push_back (lilv_node_as_string (lilv_port_get_symbol (plugin, port)));
    }
    lilv_node_free (control);
    lilv_node_free (output);
    EXPECT_EQ (outputs, (std::vector<std::string> { "latency", "peak_in", "clip_depth", "clip_percent", "true_peak_max", "lufs_i", "lra", "match_drift" }));

    // And the value: 3 samples once it has run.
    Instance instance (world, kStereoUri);
    ASSERT_TRUE (instance.isValid());
    // Set to -1 first, so reading 3 afterwards shows the plug-in wrote the port while it ran.
    instance.control ("latency") = -1.0f;
    // 64 stereo samples run as a single block.
    instance.process (makeProgram (2, 64));
    EXPECT_EQ (instance.control ("latency"), 3.0f);
}

TEST_F (DescriptionTest, TheEditorIsTheX11UiOfEveryPlugIn)
{
    for (const auto& layout : kLayouts)
    {
        SCOPED_TRACE (layout.uri);
        const auto* plugin = world.plugin (layout.uri);
        ASSERT_NE (plugin, nullptr);
        LilvUIs* uis = lilv_plugin_get_uis (plugin);
        // Exactly one UI per plug-in.
        ASSERT_EQ (lilv_uis_size (uis), 1u);
        const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
        LilvNode* x11 = world.uri (LV2_UI__X11UI);
        EXPECT_TRUE (lilv_ui_is_a (ui, x11));
        lilv_node_free (x11);
        lilv_uis_free (uis);
    }
}

//==============================================================================
// The LV2 tools read the bundle as hosts do, and it is valid against the
// LV2 specifications' own schemas.
TEST (Lv2Tools, ListAndDescribeEveryPlugIn)
{
    int exitCode = -1;
    const auto listed = commandOutput ("lv2ls", exitCode);
    EXPECT_EQ (exitCode, 0) << listed;
    for (const auto& c : kLayouts)
    {
        // The newline suffix makes this a whole-line match, so the stereo URI is not found merely
        // as the start of its "/mono" sibling.
        EXPECT_NE (listed.find (std::string (c.uri) + "\n"), std::string::npos) << c.uri;
        const auto info = commandOutput (std::string ("lv2info '") + c.uri + "'", exitCode);
        EXPECT_EQ (exitCode, 0) << info;
        // The spacing matches lv2info's column alignment.
        EXPECT_NE (info.find (std::string ("Name:              ") + c.name + "\n"), std::string::npos) << info;
        EXPECT_NE (info.find ("Symbol:      vx_k19_drive_s"), std::string::npos) << info;
    }
}

TEST (Lv2Tools, TheBundleValidatesAgainstTheLv2Schemas)
{
    // command -v fails when the tool is missing, and the test is then skipped instead of failed.
    if (std::system ("command -v sord_validate > /dev/null") != 0)
        GTEST_SKIP() << "sord_validate is not installed (sordi)";

    const std::string bundle = K19VARN_LV2_BUNDLE;
    int exitCode = -1;
    // find lists the specifications' Turtle files; the bundle folder sits inside quotes but the
    // *.ttl stays outside them, so the shell still expands it.
    const auto output = commandOutput ("sord_validate $(find /usr/lib/lv2/core.lv2 /usr/lib/lv2/port-groups.lv2 /usr/lib/lv2/units.lv2 "
                                       "/usr/lib/lv2/ui.lv2 /usr/lib/lv2/atom.lv2 /usr/lib/lv2/state.lv2 /usr/lib/lv2/port-props.lv2 "
                                       "/usr/lib/lv2/options.lv2 /usr/lib/lv2/buf-size.lv2 /usr/lib/lv2/urid.lv2 /usr/lib/lv2/time.lv2 /usr/lib/lv2/instance-access.lv2 "
                                       "/usr/lib/lv2/schemas.lv2 -name '*.ttl') '"
                                           + bundle + "'/*.ttl",
                                       exitCode);
    EXPECT_EQ (exitCode, 0) << output;
    // Besides the exit code, any "error:" in the output fails the test.
    EXPECT_EQ (output.find ("error:"), std::string::npos) << output;
}
} // namespace
