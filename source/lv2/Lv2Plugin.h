#pragma once

#include "lv2/Lv2Description.h"
#include "processor/PluginProcessor.h"

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <memory>
#include <vector>

namespace Varn::Lv2
{
/** The transport as the host last told it through the time port. */
class TransportPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    void setPlaying (bool playing) noexcept;

private:
    std::atomic<int> state { unknown };
    static constexpr int unknown = -1;
};

/**
    One running LV2 plug-in: the processor on the bus of its layout, driven
    through control ports.

    Control inputs are applied when the host changes them, not every block:
    between two such changes the processor's own value stands, so a state
    restored from an older session (which kept the parameters in the state
    only) or a new instance's default preset are not overwritten by port
    values the host never chose. Such ports are marked out of date for the
    UI, which tells the host the processor's value.
*/
class PluginInstance
{
public:
    PluginInstance (const BusLayout& layout, double sampleRate, const LV2_Feature* const* features);
    ~PluginInstance();

    void connect (uint32_t index, void* data) noexcept;
    void activate();
    void run (uint32_t numSamples) noexcept;
    void deactivate();

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    PluginProcessor& getProcessor() noexcept { return *processor; }
    const std::vector<Port>& getPorts() const noexcept { return ports; }

    /** The port of a processor parameter, or nullptr. */
    const Port* portOfParameter (int parameterIndex) const noexcept;

    /** True once for a control input whose host value the processor does
        not hold; the caller then tells the host the processor's value. */
    bool takeOutOfDate (uint32_t portIndex) noexcept;

private:
    void applyControlInputs() noexcept;
    void readTransport() noexcept;
    void prepare();

    // The framework's message handling must exist before the processor and
    // outlive it; without a UI the messages run on a thread of their own.
    struct Messages;
    std::unique_ptr<Messages> messages;

    std::unique_ptr<PluginProcessor> processor;
    const BusLayout& layout;
    std::vector<Port> ports;
    double sampleRate;
    int blockSize = 1024;

    std::vector<void*> connections;
    std::unique_ptr<std::atomic<float>[]> lastSeen; // per port: the control input's value last taken
    std::unique_ptr<std::atomic<bool>[]> outOfDate; // per port
    std::atomic<bool> adoptControlInputs { false };

    juce::AudioBuffer<double> work;
    juce::MidiBuffer midi;
    TransportPlayHead playHead;

    struct OwnUriMap;
    std::unique_ptr<OwnUriMap> ownUriMap;
    LV2_URID_Map map {};
    LV2_URID atomObject = 0, atomBlank = 0, atomFloat = 0, atomDouble = 0, atomInt = 0, atomLong = 0, atomString = 0,
             atomBool = 0, timePosition = 0, timeSpeed = 0, stateKey = 0, portsKey = 0;
};
} // namespace Varn::Lv2
