// The message thread helper below needs the framework's X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "lv2/Lv2Plugin.h"

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace Varn::Lv2
{
namespace
{
// Longer host blocks are processed in pieces of this size: the processor
// sounds the same either way and costs no more time per sample, while its
// buffers (the oversampler's above all, 21 doubles per sample and channel)
// shrink with the block they are sized for.
constexpr int kLargestPreparedBlock = 256;

// Walks the host's null-terminated feature array and returns the data of the first feature whose
// URI matches. A null array or a missing feature gives nullptr.
const void* featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

// Looks for an integer option in the host's options feature. It gives 0 when there is no options
// feature, no such key, or an entry of the wrong type or size, so callers treat 0 as "not given".
// The list ends at the entry whose key is 0 and whose value is null.
int intOption (const LV2_Feature* const* features, const LV2_URID_Map& map, const char* key)
{
    const auto* options = static_cast<const LV2_Options_Option*> (featureData (features, LV2_OPTIONS__options));
    if (options == nullptr)
        return 0;

    // Both URIDs are mapped on every call. This is cheap enough here because it only runs during
    // construction.
    const auto keyUrid = map.map (map.handle, key);
    const auto intType = map.map (map.handle, LV2_ATOM__Int);
    for (auto* o = options; o->key != 0 || o->value != nullptr; ++o)
        if (o->key == keyUrid && o->type == intType && o->size == sizeof (int32_t) && o->value != nullptr)
            return *static_cast<const int32_t*> (o->value);
    return 0;
}

/** Whether the parameter holds what a control input of this value sets. */
bool holds (const Port& port, const juce::AudioProcessorParameter& parameter, float portValue)
{
    // The reference dynamic_cast throws std::bad_cast for a parameter that is not ranged. Both
    // values are compared in the parameter's plain units, not normalised ones.
    const auto& r = dynamic_cast<const juce::RangedAudioParameter&> (parameter);
    const auto wanted = r.convertFrom0to1 (normalisedValueOf (port, parameter, portValue));
    const auto current = r.convertFrom0to1 (parameter.getValue());
    // The tolerance grows with the range but never drops below 1e-5. A range of 0..20 allows 2e-4,
    // while a range of 0..0.5 still allows 1e-5 because of jmax.
    return std::abs (wanted - current) <= 1.0e-5f * juce::jmax (1.0f, r.getNormalisableRange().getRange().getLength());
}

// These keys are mapped to stateKey and portsKey in the constructor and label the two properties
// that save writes and restore reads.
const juce::String stateKeyUri = baseUri() + ":StateString";
const juce::String portsKeyUri = baseUri() + ":ParametersInPorts";
} // namespace

// initialiser is declared before thread, so it is constructed first and destroyed last. The
// message thread therefore never outlives the framework setup.
struct PluginInstance::Messages
{
    juce::ScopedJuceInitialiser_GUI initialiser;
    juce::SharedResourcePointer<juce::MessageThread> thread;
};

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> TransportPlayHead::getPosition() const
{
    // State is -1 until a time port has reported a speed. After that only the playing flag is
    // reported, never a position or tempo.
    const auto s = state.load (std::memory_order_relaxed);
    if (s == unknown)
        return {};
    PositionInfo info;
    info.setIsPlaying (s != 0);
    return info;
}

void TransportPlayHead::setPlaying (bool playing) noexcept
{
    // readTransport calls this with any nonzero speed counting as playing.
    state.store (playing ? 1 : 0, std::memory_order_relaxed);
}

//==============================================================================
/** A host without a URI map of its own (lv2apply, which offers no features at
    all) exchanges nothing with the plug-in that needs one: the instance maps
    its few URIs itself. */
struct PluginInstance::OwnUriMap
{
    // The URI at position i has URID i + 1, because 0 is not a valid URID.
    std::vector<std::string> uris;

    // Lookup is a linear search, and unknown URIs are appended. Mapping "a", then "b", then "a"
    // again gives 1, 2, 1.
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& uris = static_cast<OwnUriMap*> (handle)->uris;
        const auto found = std::find (uris.begin(), uris.end(), uri);
        if (found != uris.end())
            return (LV2_URID) (found - uris.begin()) + 1;
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }
};

// The URID map must be settled first, because every URID below and both intOption calls go through
// it.
PluginInstance::PluginInstance (const BusLayout& layoutToUse, double rate, const LV2_Feature* const* features)
    : messages (std::make_unique<Messages>()),
      layout (layoutToUse),
      sampleRate (rate)
{
    // The host's map struct is copied, but its handle still points into the host.
    if (const auto* hostMap = static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map)))
        map = *hostMap;
    else
    {
        // The map's handle points into ownUriMap, so ownUriMap must stay alive as long as map is
        // used.
        ownUriMap = std::make_unique<OwnUriMap>();
        map = { ownUriMap.get(), &OwnUriMap::map };
    }
    const auto urid = [this] (const char* uri) { return map.map (map.handle, uri); };
    atomObject = urid (LV2_ATOM__Object);
    atomBlank = urid (LV2_ATOM__Blank);
    atomFloat = urid (LV2_ATOM__Float);
    atomDouble = urid (LV2_ATOM__Double);
    atomInt = urid (LV2_ATOM__Int);
    atomLong = urid (LV2_ATOM__Long);
    atomString = urid (LV2_ATOM__String);
    atomBool = urid (LV2_ATOM__Bool);
    timePosition = urid (LV2_TIME__Position);
    timeSpeed = urid (LV2_TIME__speed);
    stateKey = urid (stateKeyUri.toRawUTF8());
    portsKey = urid (portsKeyUri.toRawUTF8());

    // The nominal length is preferred, then the maximum, then 256, and the result is clamped to
    // 1..256. With no nominal length and a maximum of 4096 the result is 256; with a nominal
    // length of 64 it is 64.
    const auto nominal = intOption (features, map, LV2_BUF_SIZE__nominalBlockLength);
    const auto maximum = intOption (features, map, LV2_BUF_SIZE__maxBlockLength);
    blockSize = juce::jlimit (1, kLargestPreparedBlock, nominal > 0 ? nominal : (maximum > 0 ? maximum : kLargestPreparedBlock));

    // The wrapper type is set before the processor is constructed so that it sees itself as LV2.
    // It is reset afterwards so that processors created later are not tagged.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_LV2;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    processor = std::make_unique<PluginProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    // One input bus and one output bus, both carrying the layout's channel set.
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout.channels());
    buses.outputBuses.add (layout.channels());
    const auto accepted = processor->setBusesLayout (buses);
    jassert (accepted); // every layout of the table is one the processor takes
    juce::ignoreUnused (accepted);

    // The processor keeps a pointer to playHead. This is why the destructor destroys the processor
    // first.
    processor->setPlayHead (&playHead);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);

    // The three per-port arrays below are indexed by port.index and sized to ports.size().
    ports = describePorts (layout, *processor);
    connections.assign (ports.size(), nullptr);
    lastSeen = std::make_unique<std::atomic<float>[]> (ports.size());
    outOfDate = std::make_unique<std::atomic<bool>[]> (ports.size());

    // The host starts every control input at its declared default: until it
    // sets another value, the default preset's stands.
    const auto& parameters = processor->getParameters();
    // A control input is out of date when the processor's current value differs from the port's
    // declared default. The UI's idle call then writes the processor's value to the host.
    for (const auto& port : ports)
        if (port.isControlInput())
        {
            const auto& parameter = *parameters[port.parameter];
            const auto declared = declaredDefaultOf (port, parameter);
            lastSeen[port.index].store (declared);
            outOfDate[port.index].store (! holds (port, parameter, declared));
        }

    work.setSize (layout.channels().size(), blockSize);
}

// Members are destroyed in reverse order, which would destroy playHead, work and midi before
// processor. Resetting processor here makes it go while everything it may use, messages included,
// still exists.
PluginInstance::~PluginInstance()
{
    processor.reset();
}

// Indices out of range are ignored. A null pointer marks the port disconnected, and run skips it.
void PluginInstance::connect (uint32_t index, void* data) noexcept
{
    if (index < connections.size())
        connections[index] = data;
}

void PluginInstance::activate()
{
    prepare();
}

void PluginInstance::deactivate()
{
    processor->releaseResources();
}

void PluginInstance::prepare()
{
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    work.setSize (layout.channels().size(), blockSize);
}

// A linear scan. Parameters without a control input port give nullptr, which the UI uses to skip
// them.
const Port* PluginInstance::portOfParameter (int parameterIndex) const noexcept
{
    for (const auto& port : ports)
        if (port.isControlInput() && port.parameter == parameterIndex)
            return &port;
    return nullptr;
}

// The exchange clears the flag, so each mismatch is reported once. An index out of range gives
// false.
bool PluginInstance::takeOutOfDate (uint32_t portIndex) noexcept
{
    return portIndex < ports.size() && outOfDate[portIndex].exchange (false);
}

//==============================================================================
void PluginInstance::readTransport() noexcept
{
    // Only connected time ports are read. Their buffers hold atom sequences.
    for (const auto& port : ports)
    {
        if (port.kind != PortKind::time || connections[port.index] == nullptr)
            continue;

        const auto* sequence = static_cast<const LV2_Atom_Sequence*> (connections[port.index]);
        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            // Time positions may arrive as Object or as Blank, so both types are accepted.
            if (event->body.type != atomObject && event->body.type != atomBlank)
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != timePosition)
                continue;

            // An event without a speed leaves the last known transport state unchanged.
            const LV2_Atom* speed = nullptr;
            lv2_atom_object_get (object, timeSpeed, &speed, 0);
            if (speed == nullptr)
                continue;
            // A speed of any type other than Float or Double is ignored.
            if (speed->type == atomFloat)
                playHead.setPlaying (reinterpret_cast<const LV2_Atom_Float*> (speed)->body != 0.0f);
            else if (speed->type == atomDouble)
                playHead.setPlaying (reinterpret_cast<const LV2_Atom_Double*> (speed)->body != 0.0);
        }
    }
}

void PluginInstance::applyControlInputs() noexcept
{
    // Set by restore and consumed by the first run after it.
    const auto adopt = adoptControlInputs.exchange (false);
    const auto& parameters = processor->getParameters();

    for (const auto& port : ports)
    {
        const auto* data = static_cast<const float*> (connections[port.index]);
        if (! port.isControlInput() || data == nullptr)
            continue;

        const auto value = *data;
        auto& last = lastSeen[port.index];
        // Non-finite values are skipped, as are values equal to the last one taken, so the
        // processor's own value stands between host changes. After restore, lastSeen holds NaN,
        // which compares unequal to everything, so every finite port value counts as new on the
        // next run.
        if (! std::isfinite (value) || value == last.load (std::memory_order_relaxed))
            continue;

        auto& parameter = *parameters[port.parameter];
        last.store (value, std::memory_order_relaxed);

        // In adopt mode the host's value is recorded but not applied. The port is only marked if
        // the processor holds a different value.
        if (adopt)
        {
            outOfDate[port.index].store (! holds (port, parameter, value));
            continue;
        }

        outOfDate[port.index].store (false);
        const auto normalised = normalisedValueOf (port, parameter, value);
        // Listeners are notified only on a real change. The UI's listener ignores calls that
        // arrive off its own thread.
        if (normalised != parameter.getValue())
        {
            parameter.setValue (normalised);
            parameter.sendValueChangedMessageToListeners (normalised);
        }
    }
}

void PluginInstance::run (uint32_t numSamples) noexcept
{
    readTransport();
    applyControlInputs();

    // The host block is processed in pieces of at most blockSize. With 600 samples and a blockSize
    // of 256, the pieces are 256, 256 and 88.
    for (uint32_t start = 0; start < numSamples; start += (uint32_t) blockSize)
    {
        const auto length = (int) juce::jmin ((uint32_t) blockSize, numSamples - start);
        // length never exceeds the size work was prepared with, so avoidReallocating lets the
        // buffer shrink in place.
        work.setSize (work.getNumChannels(), length, false, false, true);

        for (const auto& port : ports)
            if (port.kind == PortKind::audioInput)
            {
                auto* destination = work.getWritePointer (port.channel);
                // An unconnected audio input is processed as silence.
                if (const auto* source = static_cast<const float*> (connections[port.index]))
                    for (int i = 0; i < length; ++i)
                        destination[i] = (double) source[start + (uint32_t) i];
                else
                    std::fill (destination, destination + length, 0.0);
            }

        // The midi buffer is passed as it is and never filled here.
        processor->processBlock (work, midi);

        for (const auto& port : ports)
            if (port.kind == PortKind::audioOutput)
                if (auto* destination = static_cast<float*> (connections[port.index]))
                {
                    const auto* source = work.getReadPointer (port.channel);
                    for (int i = 0; i < length; ++i)
                        destination[start + (uint32_t) i] = (float) source[i];
                }
    }

    // Latency and reading outputs are written once per run, after all pieces, and reflect the
    // processor at the end of the block.
    for (const auto& port : ports)
        if (auto* data = static_cast<float*> (connections[port.index]))
        {
            if (port.kind == PortKind::latency)
                *data = (float) processor->getLatencySamples();
            else if (port.kind == PortKind::reading)
                *data = readings()[(size_t) port.reading].read (*processor);
        }
}

//==============================================================================
LV2_State_Status PluginInstance::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    // The processor's state is stored as a base64 string. Its size includes the terminating null.
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    const auto text = block.toBase64Encoding();
    const auto stored = store (handle, stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, atomString,
                               LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    if (stored != LV2_STATE_SUCCESS)
        return stored;

    // Whether the host's ports, saved beside this, hold what the processor
    // plays: not while one still shows a value the processor never took (a
    // new instance's default preset before the editor told the host).
    bool portsHoldParameters = true;
    // A single out-of-date control input is enough to mark the saved ports as not holding the
    // processor's parameters.
    for (const auto& port : ports)
        if (port.isControlInput() && outOfDate[port.index].load())
            portsHoldParameters = false;

    // The flag is stored as an int32 typed as an atom Bool. restore checks for exactly that type
    // and size.
    const int32_t marker = portsHoldParameters ? 1 : 0;
    return store (handle, portsKey, &marker, sizeof (marker), atomBool, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status PluginInstance::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    // Without the state property nothing is changed, and the error is returned to the host.
    const auto* data = retrieve (handle, stateKey, &size, &type, &flags);
    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != atomString)
        return LV2_STATE_ERR_BAD_TYPE;

    juce::MemoryBlock block;
    // At most size bytes are read. Text that cannot be decoded leaves the processor's state
    // untouched.
    if (! block.fromBase64Encoding (juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (data)), size)))
        return LV2_STATE_ERR_UNKNOWN;
    processor->setStateInformation (block.getData(), (int) block.getSize());

    // A state whose ports hold its parameters: the host sets them, and they
    // win. Otherwise (an older state held the parameters only, or the ports
    // were not yet told the processor's values) the ports the host has are
    // not its choice, and are taken as seen without being applied.
    const auto* marker = retrieve (handle, portsKey, &size, &type, &flags);
    // A missing marker, or one of another type or size, counts as 0. The ports are then adopted
    // rather than applied.
    const auto portsCarryParameters = marker != nullptr && type == atomBool && size == sizeof (int32_t)
                                      && *static_cast<const int32_t*> (marker) != 0;
    // NaN makes the next run treat every control input's value as new.
    for (const auto& port : ports)
        if (port.isControlInput())
            lastSeen[port.index].store (std::numeric_limits<float>::quiet_NaN());
    adoptControlInputs.store (! portsCarryParameters);
    return LV2_STATE_SUCCESS;
}
} // namespace Varn::Lv2

//==============================================================================
namespace
{
using Varn::Lv2::PluginInstance;

PluginInstance* instanceOf (LV2_Handle handle)
{
    return static_cast<PluginInstance*> (handle);
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state {
        [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle sh, uint32_t, const LV2_Feature* const*) { return instanceOf (h)->save (store, sh); },
        [] (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle sh, uint32_t, const LV2_Feature* const*) { return instanceOf (h)->restore (retrieve, sh); }
    };
    // State is the only extension offered. Any other URI gives nullptr.
    return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

LV2_Handle instantiate (const LV2_Descriptor* descriptor, double sampleRate, const char*, const LV2_Feature* const* features)
{
    // A URI outside the layout table gives nullptr, which tells the host that instantiation
    // failed.
    const auto* layout = Varn::Lv2::findLayoutOfUri (descriptor->URI);
    if (layout == nullptr)
        return nullptr;
    // The host owns the handle from here on and frees it through the descriptor's cleanup, which
    // deletes the instance.
    return new PluginInstance (*layout, sampleRate, features);
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    // The URI strings are kept in their own vector and filled completely before any descriptor
    // takes c_str(). Descriptors therefore never see a string that later moves.
    struct Descriptors
    {
        std::vector<std::string> uris;
        std::vector<LV2_Descriptor> descriptors;

        Descriptors()
        {
            for (const auto& layout : Varn::busLayouts())
                uris.push_back (Varn::Lv2::pluginUri (layout).toStdString());
            for (const auto& uri : uris)
                descriptors.push_back ({ uri.c_str(),
                                         instantiate,
                                         [] (LV2_Handle h, uint32_t port, void* data) { instanceOf (h)->connect (port, data); },
                                         [] (LV2_Handle h) { instanceOf (h)->activate(); },
                                         [] (LV2_Handle h, uint32_t n) { instanceOf (h)->run (n); },
                                         [] (LV2_Handle h) { instanceOf (h)->deactivate(); },
                                         [] (LV2_Handle h) { delete instanceOf (h); },
                                         extensionData });
        }
    };
    // Built once on first call and kept for the life of the library, so the returned pointers stay
    // valid.
    static const Descriptors all;
    // Descriptor i belongs to the i-th bus layout. An index past the end gives nullptr, which ends
    // the host's enumeration.
    return index < all.descriptors.size() ? &all.descriptors[index] : nullptr;
}
