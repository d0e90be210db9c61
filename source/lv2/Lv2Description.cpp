/*
 * Derives what LV2 hosts are told about the plug-in and writes it as Turtle text. describePorts
 * lays out each layout's ports in index order, describePort turns each port into a blank node with
 * its type, range, designation and unit, and describePlugin wraps them into one plug-in entry with
 * its input and output groups. writeBundleDescription repeats this for every bus layout into
 * dsp.ttl, lists each plug-in and the UI in manifest.ttl and writes ui.ttl. The port value helpers
 * convert between a parameter's normalised value and the plain value a control port carries,
 * inverting the bypass for the enabled port.
 */
#include "lv2/Lv2Description.h"

#include "controls/FlavorSelector.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace Varn::Lv2
{
namespace
{
using Set = juce::AudioChannelSet;

// Compared with layout names to pick the stereo plug-in, which gets the base URI and the plain
// project name.
const juce::String stereoLayoutName { "stereo" };

/** Where LV2 names a speaker, its designation; empty for the heights and
    wides, which it does not name. Surrounds of the 5.x and quad sets sit
    where LV2's 5.x groups put them: rear. */
const char* designationOf (Set::ChannelType type)
{
    struct Entry
    {
        Set::ChannelType type;
        const char* designation;
    };
    // Two channel types map to each of pg:rearLeft and pg:rearRight: the 5.x surrounds and the 7.x
    // rear surrounds.
    static constexpr Entry kDesignations[] = {
        { Set::left, "pg:left" },
        { Set::right, "pg:right" },
        { Set::centre, "pg:center" },
        { Set::LFE, "pg:lowFrequencyEffects" },
        { Set::leftSurround, "pg:rearLeft" },
        { Set::rightSurround, "pg:rearRight" },
        { Set::leftCentre, "pg:centerLeft" },
        { Set::rightCentre, "pg:centerRight" },
        { Set::centreSurround, "pg:rearCenter" },
        { Set::leftSurroundSide, "pg:sideLeft" },
        { Set::rightSurroundSide, "pg:sideRight" },
        { Set::leftSurroundRear, "pg:rearLeft" },
        { Set::rightSurroundRear, "pg:rearRight" },
    };
    // A linear search; a type not in the table, such as a height channel, yields an empty string,
    // and describePort then writes no designation for that port.
    for (const auto& entry : kDesignations)
        if (entry.type == type)
            return entry.designation;
    return "";
}

/** LV2's own group class where one has exactly these speakers. */
const char* groupClassOf (const BusLayout& layout)
{
    struct Entry
    {
        const char* layout;
        const char* groupClass;
    };
    // Matched by layout name, not by channel set; any other name falls back to pg:DiscreteGroup.
    static constexpr Entry kGroups[] = { { "mono", "pg:MonoGroup" },
                                         { "stereo", "pg:StereoGroup" },
                                         { "5.0", "pg:FivePointZeroGroup" },
                                         { "5.1", "pg:FivePointOneGroup" },
                                         { "7.1", "pg:SevenPointOneGroup" } };
    for (const auto& entry : kGroups)
        if (juce::String (entry.layout) == layout.name)
            return entry.groupClass;
    return "pg:DiscreteGroup";
}

// Precondition: the parameter derives from RangedAudioParameter; only debug builds check it.
const juce::RangedAudioParameter& ranged (const juce::AudioProcessorParameter& parameter)
{
    const auto* r = dynamic_cast<const juce::RangedAudioParameter*> (&parameter);
    jassert (r != nullptr); // every parameter of the processor is ranged
    return *r;
}

// A parameter without an ID gives an empty string.
juce::String idOf (const juce::AudioProcessorParameter& parameter)
{
    if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
        return withId->paramID;
    return {};
}

/** The part of the IDs after the prefix they all share, up to an underscore. */
juce::String idTail (const juce::String& id, const juce::Array<juce::AudioProcessorParameter*>& all)
{
    // Shrinks the prefix one character at a time until every ID starts with it, then cuts it back
    // to its last underscore (kept). E.g. IDs "drive_amount" and "drive_mode" share "drive_", so
    // "drive_mode" gives "mode". An ID-less parameter drives the prefix to empty, and the whole ID
    // is then the tail.
    auto prefix = id;
    for (const auto* p : all)
        while (! idOf (*p).startsWith (prefix))
            prefix = prefix.dropLastCharacters (1);
    prefix = prefix.upToLastOccurrenceOf ("_", true, false);
    return id.substring (prefix.length());
}

float readingOfMatch (const PluginProcessor& p)
{
    // Tells the meter whether MATCH is on (its value above 0.5); when the meter has no reading the
    // port shows 0.
    return p.meter.matchReadingDb (p.matchValue.get() > 0.5f).value_or (0.0f);
}

juce::String number (double value)
{
    // Six decimals with trailing zeros cut, keeping one zero after a bare point so Turtle reads a
    // decimal: 0.5 gives "0.500000" then "0.5"; 2 gives "2." then "2.0".
    auto text = juce::String (value, 6).trimCharactersAtEnd ("0");
    if (text.endsWithChar ('.'))
        text << '0';
    return text;
}

juce::String quoted (const juce::String& text)
{
    // Backslashes are escaped before quotes, so the backslash added in front of a quote is not
    // doubled again.
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

juce::String relativeUri (const juce::String& fileName)
{
    // Escapes the file name for use inside a relative IRI in angle brackets, resolved against the
    // bundle folder.
    return "<" + juce::URL::addEscapeChars (fileName, false) + ">";
}

juce::String unitOf (Reading::Unit unit)
{
    // Decibel and percent use units the vocabulary defines; LUFS and LU are declared inline as
    // blank-node units with their own label, symbol and print format.
    switch (unit)
    {
        case Reading::Unit::decibel: return "units:db";
        case Reading::Unit::percent: return "units:pc";
        case Reading::Unit::lufs: return "[ a units:Unit ; rdfs:label \"loudness units full scale\" ; units:symbol \"LUFS\" ; units:render \"%f LUFS\" ]";
        case Reading::Unit::loudnessUnit: return "[ a units:Unit ; rdfs:label \"loudness units\" ; units:symbol \"LU\" ; units:render \"%f LU\" ]";
    }
    return {};
}

/** How a host should print a parameter: DRIVE is dB of gain, TRIM dB of
    attenuation (the editor shows it negative). */
juce::String unitOfParameter (const juce::String& id)
{
    // Compared against the processor's parameter IDs; any other parameter gets no unit line.
    if (id == pDriveSldr)
        return "units:db";
    // TRIM's port carries a positive amount, so its render format adds the minus sign in front of
    // the printed value.
    if (id == pTrimSldr)
        return "[ a units:Unit ; rdfs:label \"decibels of attenuation\" ; units:symbol \"dB\" ; units:render \"-%f dB\" ]";
    return {};
}

juce::String prefixes()
{
    return "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
           "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
           "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
           "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
           "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
           "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
           "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
           "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
           "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
           "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";
}

juce::String describePort (const Port& port, const juce::String& pluginUri, juce::AudioProcessor& processor)
{
    // Properties are collected as lines joined with " ;" into one blank node; the type line is
    // inserted at the front once the kind is known, after index, symbol and name were added. Audio
    // outputs, latency and readings count as outputs; every other kind as input.
    juce::StringArray lines;
    const auto add = [&lines] (const juce::String& line) { lines.add ("\t\t" + line); };
    const auto input = port.kind != PortKind::audioOutput && port.kind != PortKind::latency && port.kind != PortKind::reading;

    add ("lv2:index " + juce::String (port.index));
    add ("lv2:symbol " + quoted (port.symbol));
    add ("lv2:name " + quoted (port.name));

    switch (port.kind)
    {
        case PortKind::audioInput:
        case PortKind::audioOutput:
        {
            lines.insert (0, juce::String ("\t\ta lv2:AudioPort , ") + (input ? "lv2:InputPort" : "lv2:OutputPort"));
            add ("pg:group <" + pluginUri + (input ? "#in>" : "#out>"));
            const juce::String designation = designationOf (port.channelType);
            if (designation.isNotEmpty())
                add ("lv2:designation " + designation);
            break;
        }
        case PortKind::parameter:
        case PortKind::enabled:
        {
            lines.insert (0, "\t\ta lv2:ControlPort , lv2:InputPort");
            // port.parameter indexes the processor's parameter list as describePorts recorded it;
            // the default comes from declaredDefaultOf so the enabled port declares the inverted
            // bypass default.
            auto& parameter = *processor.getParameters()[port.parameter];
            const auto& range = ranged (parameter).getNormalisableRange();
            add ("lv2:default " + number (declaredDefaultOf (port, parameter)));
            add ("lv2:minimum " + number (range.start));
            add ("lv2:maximum " + number (range.end));

            if (port.kind == PortKind::enabled)
            {
                add ("lv2:designation lv2:enabled");
                add ("lv2:portProperty lv2:toggled");
                // The enabled port stops here: it gets no scale points or unit.
                break;
            }

            const auto id = idOf (parameter);
            if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
                add ("lv2:portProperty lv2:toggled");
            else if (id == pFlavorSldr)
            {
                // Each flavour item becomes a scale point labelled with its label and valued by
                // its position, 0 for the first.
                add ("lv2:portProperty lv2:integer , lv2:enumeration");
                juce::StringArray points;
                for (size_t i = 0; i < FlavorSelector::kItems.size(); ++i)
                    points.add ("[ rdfs:label " + quoted (FlavorSelector::kItems[i].label) + " ; rdf:value " + number ((double) i) + " ]");
                add ("lv2:scalePoint " + points.joinIntoString (" , "));
            }

            const auto unit = unitOfParameter (id);
            if (unit.isNotEmpty())
                add ("units:unit " + unit);
            break;
        }
        case PortKind::latency:
            lines.insert (0, "\t\ta lv2:ControlPort , lv2:OutputPort");
            add ("lv2:designation lv2:latency");
            add ("lv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI");
            add ("lv2:minimum 0");
            // The declared maximum is the processor's latency at description time, at least 1 so
            // the maximum stays above the minimum of 0.
            add ("lv2:maximum " + juce::String (juce::jmax (1, processor.getLatencySamples())));
            add ("units:unit units:frame");
            break;
        case PortKind::reading:
        {
            lines.insert (0, "\t\ta lv2:ControlPort , lv2:OutputPort");
            // port.reading indexes readings(); the range and unit come from that table row.
            const auto& reading = readings()[(size_t) port.reading];
            add ("lv2:portProperty lv2:connectionOptional");
            add ("lv2:minimum " + number (reading.minimum));
            add ("lv2:maximum " + number (reading.maximum));
            add ("units:unit " + unitOf (reading.unit));
            break;
        }
        case PortKind::time:
            // An atom sequence input carrying time position events; optional, so a host may leave
            // it unconnected.
            lines.insert (0, "\t\ta atom:AtomPort , lv2:InputPort");
            add ("atom:bufferType atom:Sequence");
            add ("atom:supports time:Position");
            add ("lv2:portProperty lv2:connectionOptional");
            break;
    }

    // The lines become one tab-indented blank node, ready to be joined into the plug-in's lv2:port
    // list.
    return "[\n" + lines.joinIntoString (" ;\n") + "\n\t]";
}

juce::String describePlugin (const BusLayout& layout, juce::AudioProcessor& processor, const juce::String& version)
{
    const auto uri = pluginUri (layout);
    const auto ports = describePorts (layout, processor);
    // Splits "major.minor.micro"; a missing part reads as 0, since StringArray gives an empty
    // string out of range. E.g. "1.2.3" gives minorVersion 102 and microVersion 3.
    const auto parts = juce::StringArray::fromTokens (version, ".", {});
    const int major = parts[0].getIntValue(), minor = parts[1].getIntValue(), micro = parts[2].getIntValue();

    juce::StringArray portTexts;
    for (const auto& port : ports)
        portTexts.add (describePort (port, uri, processor));

    juce::String text;
    text << "<" << uri << ">\n"
         << "\ta lv2:Plugin , lv2:LimiterPlugin , doap:Project ;\n"
         << "\tdoap:name " << quoted (pluginName (layout)) << " ;\n"
         << "\tdoap:maintainer [\n\t\ta foaf:Person ;\n\t\tfoaf:name \"Corvane\" ;\n"
         << "\t\tfoaf:homepage <https://corvane.audio> ;\n\t\tfoaf:mbox <mailto:support@corvane.audio>\n\t] ;\n"
         << "\tdoap:release [ a doap:Version ; doap:revision " << quoted (version) << " ] ;\n"
         // LV2 versions have no major number: the major release leads the minor one.
         << "\tlv2:minorVersion " << (major * 100 + minor) << " ;\n"
         << "\tlv2:microVersion " << micro << " ;\n"
         << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufs:boundedBlockLength ;\n"
         << "\topts:supportedOption bufs:maxBlockLength , bufs:nominalBlockLength ;\n"
         << "\tlv2:extensionData state:interface ;\n"
         << "\tui:ui <" << uiUri() << "> ;\n"
         << "\tpg:mainInput <" << uri << "#in> ;\n"
         << "\tpg:mainOutput <" << uri << "#out> ;\n"
         << "\tlv2:port " << portTexts.joinIntoString (" , ") << " .\n\n";

    // Emits the two group nodes the audio ports point at via pg:group; both take the layout's
    // group class.
    for (const auto input : { true, false })
        text << "<" << uri << (input ? "#in" : "#out") << ">\n"
             << "\ta " << (input ? "pg:InputGroup" : "pg:OutputGroup") << " , " << groupClassOf (layout) << " ;\n"
             << "\tlv2:symbol " << (input ? "\"in\"" : "\"out\"") << " ;\n"
             << "\tlv2:name " << (input ? "\"Input\"" : "\"Output\"") << " .\n\n";
    return text;
}
} // namespace

//==============================================================================
juce::String baseUri()
{
    // The URI is fixed at build time by a macro.
    return K19VARN_LV2_URI;
}

juce::String uiUri()
{
    return baseUri() + ":UI";
}

juce::String pluginUri (const BusLayout& layout)
{
    // The stereo plug-in keeps the URI the sessions saved before know it by.
    if (stereoLayoutName == layout.name)
        return baseUri();
    // Other layouts append their name as a path segment.
    return baseUri() + "/" + layout.name;
}

juce::String pluginName (const BusLayout& layout)
{
    // The stereo plug-in has the plain project name; others add the layout's label in brackets.
    if (stereoLayoutName == layout.name)
        return Globals::ProjectName;
    return Globals::ProjectName + " (" + layout.label + ")";
}

const BusLayout* findLayoutOfUri (const char* uri)
{
    // Compares against each layout's URI, so a URI resolves exactly as pluginUri produced it; an
    // unknown URI gives nullptr.
    for (const auto& layout : busLayouts())
        if (pluginUri (layout) == juce::CharPointer_UTF8 (uri))
            return &layout;
    return nullptr;
}

const std::vector<Reading>& readings()
{
    using U = Reading::Unit;
    // Built once; its order sets the order of the reading ports and the index each reading Port
    // stores. Each row reads a relaxed atomic of the processor, except MATCH/DRIFT, which asks the
    // meter.
    static const std::vector<Reading> table {
        { "peak_in", "PK IN", U::decibel, -140.0f, 24.0f, [] (const PluginProcessor& p) { return p.meterReadings.peakInDb.load (std::memory_order_relaxed); } },
        { "clip_depth", "CLIP DEPTH", U::decibel, 0.0f, 48.0f, [] (const PluginProcessor& p) { return p.meterReadings.clipDepthDb.load (std::memory_order_relaxed); } },
        { "clip_percent", "CLIP %", U::percent, 0.0f, 100.0f, [] (const PluginProcessor& p) { return p.meterReadings.clipPercent.load (std::memory_order_relaxed); } },
        { "true_peak_max", "TP MAX", U::decibel, -140.0f, 24.0f, [] (const PluginProcessor& p) { return p.meterReadings.truePeakMaxDb.load (std::memory_order_relaxed); } },
        { "lufs_i", "LUFS-I", U::lufs, -100.0f, 24.0f, [] (const PluginProcessor& p) { return p.meterReadings.integratedLufs.load (std::memory_order_relaxed); } },
        { "lra", "LRA", U::loudnessUnit, 0.0f, 60.0f, [] (const PluginProcessor& p) { return p.meterReadings.lraLu.load (std::memory_order_relaxed); } },
        { "match_drift", "MATCH/DRIFT", U::decibel, -48.0f, 48.0f, &readingOfMatch },
    };
    return table;
}

std::vector<Port> describePorts (const BusLayout& layout, juce::AudioProcessor& processor)
{
    std::vector<Port> ports;
    // Each port's index is its position in the vector, so the order of add calls is the port order
    // hosts see. The returned reference is used only before the next add, since emplace_back may
    // move the elements.
    const auto add = [&ports] (PortKind kind, const juce::String& symbol, const juce::String& name) -> Port& {
        auto& port = ports.emplace_back();
        port.kind = kind;
        port.index = (uint32_t) ports.size() - 1;
        port.symbol = symbol;
        port.name = name;
        return port;
    };

    // channelIndices maps a file-order position to a processor channel; inputs come first as
    // audio_in_1, audio_in_2 and so on, then outputs, so stereo gives ports 0 and 1 in, 2 and 3
    // out.
    const auto channelIndices = layout.processorIndicesOfFileChannels();
    for (const auto input : { true, false })
        for (size_t i = 0; i < layout.fileOrder.size(); ++i)
        {
            auto& port = add (input ? PortKind::audioInput : PortKind::audioOutput,
                              juce::String (input ? "audio_in_" : "audio_out_") + juce::String ((int) i + 1),
                              Set::getChannelTypeName (layout.fileOrder[i]) + (input ? " In" : " Out"));
            port.channel = channelIndices[i];
            port.channelType = layout.fileOrder[i];
        }

    const auto& parameters = processor.getParameters();
    const auto* bypass = processor.getBypassParameter();
    // The host's bypass parameter becomes the enabled port; every other parameter keeps its ID as
    // symbol, so changing an ID changes the port's symbol.
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& parameter = *parameters[i];
        const auto id = idOf (parameter);
        // Hosts and their scripts find a control port by its name; the ID's
        // tail keeps it findable as it was before there were ports.
        auto& port = &parameter == bypass
                         ? add (PortKind::enabled, "enabled", "Enabled")
                         : add (PortKind::parameter, id, parameter.getName (100) + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + idTail (id, parameters));
        // The index into getParameters() is stored, so parameter order fixes the control ports'
        // indices.
        port.parameter = i;
    }

    // Latency follows the parameters, then the readings, and the time port comes last.
    add (PortKind::latency, "latency", "Latency");

    for (size_t i = 0; i < readings().size(); ++i)
        add (PortKind::reading, readings()[i].symbol, readings()[i].name).reading = (int) i;

    add (PortKind::time, "time", "Time");
    return ports;
}

float portValueOf (const Port& port, const juce::AudioProcessorParameter& parameter)
{
    // The plain value within the parameter's range; the enabled port gets 1 minus it, so bypass on
    // (1) reads enabled 0.
    const auto value = ranged (parameter).convertFrom0to1 (parameter.getValue());
    return port.kind == PortKind::enabled ? 1.0f - value : value;
}

float normalisedValueOf (const Port& port, const juce::AudioProcessorParameter& parameter, float portValue)
{
    const auto& r = ranged (parameter);
    // The enabled port thresholds at 0.5: a value above it gives normalised 0 (bypass off),
    // otherwise 1.
    if (port.kind == PortKind::enabled)
        return portValue > 0.5f ? 0.0f : 1.0f;
    const auto& range = r.getNormalisableRange();
    // Other host values are clamped to the range before normalising, so an out-of-range port value
    // lands on an end of the range.
    return r.convertTo0to1 (juce::jlimit (range.start, range.end, portValue));
}

float declaredDefaultOf (const Port& port, const juce::AudioProcessorParameter& parameter)
{
    // Same inversion as portValueOf, applied to the parameter's default.
    const auto value = ranged (parameter).convertFrom0to1 (parameter.getDefaultValue());
    return port.kind == PortKind::enabled ? 1.0f - value : value;
}

juce::Result writeBundleDescription (const juce::File& folder, juce::AudioProcessor& processor,
                                     const juce::String& binaryName, const juce::String& version)
{
    // The same relative binary reference serves every plug-in entry and the UI.
    const auto binary = relativeUri (binaryName);

    juce::String manifest = prefixes();
    juce::String dsp = prefixes();
    // Each layout gets a manifest entry pointing at dsp.ttl and a full description in dsp.ttl; the
    // UI is listed once after them.
    for (const auto& layout : busLayouts())
    {
        manifest << "<" << pluginUri (layout) << ">\n\ta lv2:Plugin ;\n\tlv2:binary " << binary
                 << " ;\n\trdfs:seeAlso <dsp.ttl> .\n\n";
        dsp << describePlugin (layout, processor, version);
    }
    manifest << "<" << uiUri() << ">\n\ta ui:X11UI ;\n\tlv2:binary " << binary << " ;\n\trdfs:seeAlso <ui.ttl> .\n";

    juce::String ui = prefixes();
    ui << "<" << uiUri() << ">\n"
       << "\tlv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
       << "\tlv2:optionalFeature ui:resize , ui:touch , opts:options ;\n"
       << "\tlv2:extensionData ui:idleInterface , ui:resize ;\n"
       << "\topts:supportedOption ui:scaleFactor .\n";

    // Files are written in this order and the first failure returns; files written before it stay
    // on disk.
    for (const auto& [name, text] : { std::pair { "manifest.ttl", manifest }, std::pair { "dsp.ttl", dsp }, std::pair { "ui.ttl", ui } })
        if (! folder.getChildFile (name).replaceWithText (text, false, false, "\n"))
            return juce::Result::fail ("cannot write " + folder.getChildFile (name).getFullPathName());
    return juce::Result::ok();
}
} // namespace Varn::Lv2
