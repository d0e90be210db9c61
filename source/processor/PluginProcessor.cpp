/*
 * Builds the processor: it declares the five parameters, mirrors their changes into atomics and
 * answers the host. The value tree state calls parameterChanged, which copies each new value into
 * its Atomic mirror for the audio thread. Match is the exception: its mirror turns on only when
 * the meter grants it. The undo manager's change callback caps each transaction's size. Timer 0
 * writes a red-dot flag into the EXTRA tree once and then stops.
 */
#include "processor/PluginProcessor.h"
#include "processor/BusLayouts.h"

#include "editor/PluginEditor.h"

namespace
{
// One decimal place, so 3.14 reads "3.1".
juce::String oneDecimal (float value)
{
    return juce::String (value, 1);
}

// Anything above half counts as on, so a host value of 0.7 reads "ON".
juce::String onOff (float value)
{
    return value > 0.5f ? "ON" : "OFF";
}
} // namespace

//==============================================================================
PluginProcessor::PluginProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState (*this, &undoManager, juce::Identifier (Globals::PluginNameInPresetFile), createParameterLayout()),
      abSlots (parameterState)
{
    // The loop below can register listeners because createParameterLayout, run while
    // parameterState was built in the initialiser list, has already filled parameterIds.
    presetUtils.setPresetsFolder (VXUtils::getDefaultPresetsFolder());

    for (const auto& id : parameterIds)
        parameterState.addParameterListener (id, this);

    undoManager.addChangeListener (this);

    wrapperTypeName = juce::AudioProcessor::getWrapperTypeDescription (wrapperType);
    systemDescription = juce::SystemStats::getOperatingSystemName();

    presetUtils.setState (&parameterState, &undoManager);
    // Runs after the listeners are in place, so the default preset's values also reach the
    // mirrors; it needs setState first.
    presetUtils.loadDefaultPreset (*this);

    // Hosts may still call the float processBlock; both forms end in processInDouble.
    setProcessingPrecision (doublePrecision);
    setLatencySamples (oversampler.latencySamples);
}

PluginProcessor::~PluginProcessor()
{
    undoManager.removeChangeListener (this);
    stopTimer (0);
    for (const auto& id : parameterIds)
        parameterState.removeParameterListener (id, this);
}

const juce::String PluginProcessor::getName() const
{
    return Globals::ProjectName;
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new PluginEditor (*this);
}

//==============================================================================
float PluginProcessor::leadingNumber (const juce::String& text)
{
    // getFloatValue reads the leading number and ignores what follows, so "6.5 dB" gives 6.5 and
    // "abc" gives 0.
    return text.getFloatValue();
}

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // A skew below 1 spreads the low end of 0 to 18 dB over more of the control's travel.
    addToTree (layout, pDriveSldr, "Drive", driveValue, 0.0f, 18.0f, 0.1f, 0.465f, false,
               [] (float v, int) { return oneDecimal (v) + " dB"; });
    // A step of 1 over 0 to 2 allows three flavors, shown as integers.
    addToTree (layout, pFlavorSldr, "Flavor", flavorValue, 0.0f, 2.0f, 1.0f, 1.0f, false,
               [] (float v, int) { return juce::String ((int) v); });
    // Trim is stored positive but shown negated, so 12 reads "-12.0"; zero is kept apart so it
    // reads "0.0", not "-0.0".
    addToTree (layout, pTrimSldr, "Trim", trimValue, 0.0f, 30.0f, 0.1f, 1.0f, false,
               [] (float v, int) { return oneDecimal (v == 0.0f ? 0.0f : -v); });
    addToTree (layout, pBypassBtn, "Bypass", bypassValue, [] (float v, int) { return onOff (v); });
    addToTree (layout, pMatchBtn, "Match", matchValue, [] (float v, int) { return onOff (v); });

    return layout;
}

void PluginProcessor::addToTree (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                 const juce::String& parameterID, const juce::String& name,
                                 juce::Atomic<float>& mirror,
                                 float minimum, float maximum, float step, float skew, bool symmetricSkew,
                                 FloatToText valueToText, TextToFloat textToValue)
{
    // This fills parameterIds in declaration order; the constructor, destructor and state
    // sanitising walk that list.
    parameterIds.add (parameterID);

    auto attributes = juce::AudioParameterFloatAttributes()
                          .withStringFromValueFunction (std::move (valueToText))
                          .withValueFromStringFunction (std::move (textToValue));

    // The default is the mirror's current value, so the mirrors' initial values in the header are
    // the parameter defaults.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { parameterID, 1 },
        juce::translate (name),
        juce::NormalisableRange<float> (minimum, maximum, step, skew, symmetricSkew),
        mirror.get(),
        attributes));
}

void PluginProcessor::addToTree (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                 const juce::String& parameterID, const juce::String& name,
                                 juce::Atomic<float>& mirror,
                                 FloatToText valueToText, TextToFloat textToValue)
{
    parameterIds.add (parameterID);

    // Wraps the float text functions: on becomes 1 and off 0 for display, and any nonzero parsed
    // number means on.
    auto attributes = juce::AudioParameterBoolAttributes()
                          .withStringFromValueFunction ([toText = std::move (valueToText)] (bool on, int length) { return toText (on ? 1.0f : 0.0f, length); })
                          .withValueFromStringFunction ([toValue = std::move (textToValue)] (const juce::String& text) { return toValue (text) != 0.0f; });

    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { parameterID, 1 },
        juce::translate (name),
        mirror.get() != 0.0f,
        attributes));
}

// Every registered ID lands here; each store is atomic, so the audio thread reads a whole value.
void PluginProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == pDriveSldr)
        driveValue = newValue;
    else if (parameterID == pFlavorSldr)
        flavorValue = newValue;
    else if (parameterID == pTrimSldr)
        trimValue = newValue;
    else if (parameterID == pBypassBtn)
        bypassValue = newValue;
    else if (parameterID == pMatchBtn)
    {
        if (newValue > 0.5f)
        {
            // The meter decides whether matching may start; when it refuses, the mirror stays off
            // and matchCancelled is raised for whoever watches it.
            if (meter.tryEngageMatch())
            {
                matchValue = 1.0f;
            }
            else
            {
                matchValue = 0.0f;
                meter.matchCancelled.store (true);
            }
        }
        else
        {
            // Turning Match off always releases the meter's hold before the mirror clears.
            meter.releaseMatch();
            matchValue = 0.0f;
        }
    }
}

juce::AudioProcessorParameter* PluginProcessor::getBypassParameter() const
{
    return parameterState.getParameter (pBypassBtn);
}

//==============================================================================
bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Input and output must be the same set and a known layout, so stereo in with mono out is
    // refused.
    const auto in = layouts.getMainInputChannelSet();
    return in == layouts.getMainOutputChannelSet() && Varn::findBusLayout (in) != nullptr;
}

juce::String PluginProcessor::getChannelLayoutLabel() const
{
    const auto set = getChannelLayoutOfBus (true, 0);

    // A bus with no channels reads "-".
    if (set.size() == 0)
        return "-";

    if (const auto* layout = Varn::findBusLayout (set))
        return layout->label;

    // The LFE count comes from the prepared channel analysis.
    const int lfe = (int) channelLayout.lfeChannels.size();
    // For a set no entry accepts, 12 channels with 2 LFE read "10.2 (12ch)".
    return juce::String (set.size() - lfe) + "." + juce::String (lfe) + " (" + juce::String (set.size()) + "ch)";
}

//==============================================================================
void PluginProcessor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The parameter state copies every parameter change into its tree through
    // the undo manager. Only a user gesture starts a new transaction, so host
    // automation alone would grow one transaction for as long as the session
    // runs: the manager trims whole old transactions only. Closing long ones
    // keeps the history within the manager's limits. A user's drag coalesces
    // into one action, so only heavy automation of other parameters during
    // it could split it.
    constexpr int maxActionsPerTransaction = 256;

    // Checked on every undo manager change, so a transaction never grows past 256 actions before a
    // new one starts.
    if (undoManager.getNumActionsInCurrentTransaction() >= maxActionsPerTransaction)
        undoManager.beginNewTransaction();
}

//==============================================================================
void PluginProcessor::timerCallback (int timerID)
{
    // Only timer 0 is handled; stopping it makes the flag write happen once per start.
    if (timerID != 0)
        return;

    // The write goes through the undo manager, as setEXTRAState records every property change
    // there.
    setEXTRAState (1, Globals::pRedDotState, Globals::pEXTRATree);
    redDotState = 1;
    stopTimer (0);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}
