/*
 * Declares the processor, which keeps each parameter twice: once in the value tree state that
 * hosts, presets and undo see, and once as an Atomic mirror that parameterChanged keeps current
 * for the audio thread. Session state passes through getStateInformation and setStateInformation,
 * which strip the A/B slots and sanitise parameter values. The channel analysis fields are rebuilt
 * in every preparation and read while processing. The members rely on their declaration order,
 * because parameterState is built from members declared before it.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/ChannelLayout.h"
#include "dsp/Oversampler8x.h"
#include "dsp/VarnDspModule.h"
#include "meter/MeterReadings.h"
#include "meter/VarnMeter.h"
#include "presets/VXUtils.h"
#include "processor/ABSlotManager.h"
#include "processor/Globals.h"

#include <atomic>
#include <functional>

/**
    The K19 Varn processor: parameters and their audio-thread mirrors, bus
    layouts, session state, A/B slots and the whole signal chain with its
    meters.
*/
class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::MultiTimer,
                        private juce::ChangeListener
{
public:
    using LfeAlignmentDelay = Varn::LfeAlignmentDelay;

    PluginProcessor();
    ~PluginProcessor() override;

    //==============================================================================
    // Host answers
    const juce::String getName() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    // The constructor selects double precision.
    bool supportsDoublePrecisionProcessing() const override { return true; }

    // A single fixed program; presets go through presetUtils.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    //==============================================================================
    // Audio
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    // Empty, so while the host's bypass is engaged the buffer stays as the host passed it.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    void processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) override {}

    /** The block procedure; both processBlock forms end here. */
    void processInDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi);

    //==============================================================================
    // Parameters
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    // Session state
    void getStateInformation (juce::MemoryBlock& destData) override;
    // Drops any A/B slot children and repairs each parameter's value before replacing the live
    // state.
    void setStateInformation (const void* data, int sizeInBytes) override;

    // EXTRA entries are children of type treeName matched by their id without regard to case; a
    // missing entry reads back as "-1".
    void setEXTRAState (juce::var value, juce::String key, juce::String treeName);
    juce::var getEXTRAState (juce::String key, juce::String treeName);
    bool valueTreeHasExtra (juce::String key, juce::String treeName);

    //==============================================================================
    void timerCallback (int timerID) override;

    /** Short name of the input bus's channel format for the editor. */
    juce::String getChannelLayoutLabel() const;

    //==============================================================================
    int redDotState = 0;
    int hostDisplayUpdatePending = 0;

    // Written by parameterChanged and read on the audio thread; addToTree takes these initial
    // values as the parameter defaults.
    juce::Atomic<float> driveValue { 0.0f };
    juce::Atomic<float> flavorValue { 1.0f };
    juce::Atomic<float> trimValue { 0.0f };
    juce::Atomic<float> bypassValue { 0.0f };
    juce::Atomic<float> matchValue { 0.0f };

    // Must stay declared before parameterState: createParameterLayout adds to it while
    // parameterState is constructed, and the undo manager's address is passed in that same
    // construction.
    juce::StringArray parameterIds;
    juce::UndoManager undoManager;
    VXUtils presetUtils;
    juce::AudioProcessorValueTreeState parameterState;
    // Built from parameterState, so it must stay declared after it; its slots never reach the
    // saved state.
    ABSlotManager abSlots;

    juce::String wrapperTypeName;
    juce::String systemDescription;

    // Signal chain (owned for the processor's whole life)
    juce::AudioBuffer<double> doubleBuffer;
    // Its latencySamples is what the constructor reports to the host.
    Oversampler8x oversampler;
    VarnDspModule dspModule;
    VarnMeter meter;
    LfeAlignmentDelay lfeDelay;

    // Channel analysis, rebuilt in every preparation
    Varn::ChannelLayout channelLayout;
    // Stays -1 when the layout has no LFE channel.
    int firstLfeChannel = -1;
    bool hasLfe = false;
    bool isMultichannel = false;
    bool hasHeight = false;
    std::vector<int> channelGroups;
    std::vector<double> loudnessWeights;
    std::vector<const double*> heldInput; // per channel, the block's input as the oversampler keeps it
    int lastProcessedChannel = -1;

    MeterReadings meterReadings;
    std::atomic<bool> resetRequested { false };

private:
    using FloatToText = std::function<juce::String (float, int)>;
    using TextToFloat = std::function<float (const juce::String&)>;

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void addToTree (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                    const juce::String& parameterID, const juce::String& name,
                    juce::Atomic<float>& mirror,
                    float minimum, float maximum, float step, float skew, bool symmetricSkew,
                    FloatToText valueToText, TextToFloat textToValue = leadingNumber);

    void addToTree (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                    const juce::String& parameterID, const juce::String& name,
                    juce::Atomic<float>& mirror,
                    FloatToText valueToText, TextToFloat textToValue = leadingNumber);

    static float leadingNumber (const juce::String& text);

    // Caps undo transactions at 256 actions.
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void analyseChannels (int maximumBlockSize);
    void processChunk (juce::AudioBuffer<double>& buffer);

    bool wasBypassed = false;
    bool isActive = false;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
