/*
 * Test helpers that set up a PluginProcessor and run audio through it. They set a parameter from a
 * value in its own units, give the processor matching input and output buses, prepare it, and feed
 * a double-precision buffer to processBlock in fixed-size blocks. makePrepared applies the layout
 * before prepareToPlay, so the processor is prepared for the layout it will run with. makeProgram
 * forwards to makeProgramBuffer for a seeded, repeatable test signal.
 */
#pragma once

#include "processor/PluginProcessor.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <memory>

namespace Varn::Testing
{
inline void setParameter (PluginProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameterState.getParameter (id);
    // A fatal assertion here returns only from this helper, not from the calling test; the
    // streamed id names the missing parameter.
    ASSERT_NE (parameter, nullptr) << id;
    // The value is given in the parameter's own range; convertTo0to1 maps it to the normalised
    // value the host setter takes.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline bool setLayout (PluginProcessor& processor, const juce::AudioChannelSet& set)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return processor.setBusesLayout (layout);
}

inline std::unique_ptr<PluginProcessor> makePrepared (const juce::AudioChannelSet& set = juce::AudioChannelSet::stereo(),
                                                      double sampleRate = 48000.0, int blockSize = 512)
{
    auto processor = std::make_unique<PluginProcessor>();
    EXPECT_TRUE (setLayout (*processor, set));
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

/** Deterministic program: a sum of sines and noise at the given peak level. */
inline juce::AudioBuffer<double> makeProgram (int numChannels, int numSamples, double peak, unsigned seed = 7)
{
    return makeProgramBuffer<juce::AudioBuffer<double>> (numChannels, numSamples, peak, seed);
}

/** Runs the processor over a whole buffer in blocks of blockSize (double precision). */
inline void processInBlocks (PluginProcessor& processor, juce::AudioBuffer<double>& buffer, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: 1000 samples at blockSize 512 run as 512 and then 488.
        const int n = std::min (blockSize, buffer.getNumSamples() - start);
        // The block points into the caller's buffer at offset start without copying, so processing
        // writes the result in place.
        juce::AudioBuffer<double> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        processor.processBlock (block, midi);
    }
}
} // namespace Varn::Testing
