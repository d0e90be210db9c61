// The audio side of PluginProcessor: preparation, release and the block
// procedure that chains oversampler, clipper, LFE delay and meters.
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
double gainFromDb (double db) noexcept
{
    return db <= -100.0 ? 0.0 : std::pow (10.0, db / 20.0);
}

void applyGain (juce::AudioBuffer<double>& buffer, int numChannels, int numSamples, double gain) noexcept
{
    if (std::abs (gain - 1.0) <= 1.0e-6 || buffer.hasBeenCleared())
        return;

    for (int ch = 0; ch < juce::jmin (numChannels, buffer.getNumChannels()); ++ch)
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), gain, numSamples);
}

// A NaN or infinity from the host would otherwise stay in the filters' state
// for good; such samples are taken as silence.
void replaceNonFinite (juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0;
    }
}
} // namespace

//==============================================================================
void PluginProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    samplesPerBlock = juce::jmax (1, samplesPerBlock);
    preparedBlockSize = samplesPerBlock;

    for (const auto& id : parameterIds)
        if (auto* value = parameterState.getRawParameterValue (id))
            parameterChanged (id, value->load());

    analyseChannels (samplesPerBlock);

    doubleBuffer.setSize (juce::jmax (1, getChannelCountOfBus (true, 0)), samplesPerBlock);

    oversampler.prepare (getTotalNumInputChannels(), samplesPerBlock);
    oversampler.setSkippedChannels (channelLayout.lfeChannels); // the LFE path delays them instead

    dspModule.prepare (8.0 * sampleRate, channelLayout.numProcessed);
    dspModule.setParameters (driveValue.get(), juce::roundToInt (flavorValue.get()));

    meter.prepare (sampleRate, channelLayout.processedChannels, channelLayout.lfeChannels, channelGroups, loudnessWeights);

    lfeDelay.prepare ((int) channelLayout.lfeChannels.size(), oversampler.latencySamples, samplesPerBlock);

    heldInput.assign ((size_t) oversampler.numChannels, nullptr);
    lastProcessedChannel = channelLayout.processedChannels.empty()
                               ? -1
                               : *std::max_element (channelLayout.processedChannels.begin(), channelLayout.processedChannels.end());

    setLatencySamples (oversampler.latencySamples);
    wasBypassed = bypassValue.get() > 0.5f;
}

void PluginProcessor::analyseChannels (int)
{
    std::vector<int> types;
    for (auto type : getChannelLayoutOfBus (true, 0).getChannelTypes())
        types.push_back ((int) type);

    auto analysis = Varn::ChannelAnalysis::fromChannelTypes (types, getTotalNumInputChannels());
    channelLayout = std::move (analysis.layout);
    firstLfeChannel = analysis.firstLfeChannel;
    hasLfe = analysis.hasLfe;
    isMultichannel = analysis.isMultichannel;
    hasHeight = analysis.hasHeight;
    channelGroups = std::move (analysis.channelGroups);
    loudnessWeights = std::move (analysis.loudnessWeights);
}

void PluginProcessor::releaseResources()
{
    oversampler.reset();
    dspModule.clearStates();
}

//==============================================================================
void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numSamples < 1)
        return;

    doubleBuffer.setSize (numChannels, numSamples, false, false, true);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* src = buffer.getReadPointer (ch);
        auto* dst = doubleBuffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            dst[i] = (double) src[i];
    }

    processInDouble (doubleBuffer, midi);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* src = doubleBuffer.getReadPointer (ch);
        auto* dst = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            dst[i] = (float) src[i];
    }
}

void PluginProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    if (buffer.getNumSamples() >= 1)
        processInDouble (buffer, midi);
}

void PluginProcessor::processInDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int totalIn = getTotalNumInputChannels();
    const int totalOut = getTotalNumOutputChannels();
    if (! buffer.hasBeenCleared())
        for (int ch = totalIn; ch < juce::jmin (totalOut, buffer.getNumChannels()); ++ch)
            buffer.clear (ch, 0, buffer.getNumSamples());

    const int n = buffer.getNumSamples();
    if (n == 0)
        return;

    replaceNonFinite (buffer, n);

    // The work buffers hold preparedBlockSize samples: a longer block is
    // processed in pieces, which sounds exactly as if the host had sent them.
    const int chunk = preparedBlockSize > 0 ? preparedBlockSize : n;
    if (n <= chunk)
    {
        processChunk (buffer);
        return;
    }

    for (int start = 0; start < n; start += chunk)
    {
        const int length = juce::jmin (chunk, n - start);
        juce::AudioBuffer<double> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processChunk (piece);
    }
}

void PluginProcessor::processChunk (juce::AudioBuffer<double>& buffer)
{
    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int totalIn = juce::jmin (getTotalNumInputChannels(), numChannels);
    auto* const* channels = buffer.getArrayOfWritePointers();

    // Activity: playback, or a signal above -100 dBFS while stopped.
    bool active = true;
    if (auto* hostPlayHead = getPlayHead())
        if (auto position = hostPlayHead->getPosition())
            if (! position->getIsPlaying())
                active = ! buffer.hasBeenCleared() && buffer.getMagnitude (0, n) > 1.0e-5;

    if (active && ! isActive)
        meter.resetAccumulating (false);
    isActive = active;

    if (resetRequested.exchange (false))
        meter.resetAccumulating (false);

    // Processing, the input is measured at the end of the block together with
    // the output (one pass for both sets of filters), from the copy the
    // oversampler keeps; that needs every measured channel to go through it.
    const bool bypassed = bypassValue.get() > 0.5f;
    const int oversampledChannels = juce::jmin (numChannels, oversampler.numChannels);
    const bool measureInputWithOutput = ! bypassed && lastProcessedChannel < oversampledChannels
                                        && (int) heldInput.size() >= oversampledChannels && n <= oversampler.getMaxBlockSize();
    if (! measureInputWithOutput)
        meter.processInputLoudness (channels, numChannels, n);

    dspModule.setParameters (driveValue.get(), juce::roundToInt (flavorValue.get()));

    if (bypassed)
    {
        wasBypassed = true;
        if (matchValue.get() > 0.5f)
            applyGain (buffer, totalIn, n, gainFromDb (meter.matchBypassDb.load (std::memory_order_relaxed)));
        return;
    }

    if (wasBypassed)
    {
        dspModule.clearStates();
        wasBypassed = false;
    }

    lfeDelay.capture (channels, numChannels, n, channelLayout.lfeChannels);
    if (measureInputWithOutput)
        oversampler.holdInput (channels, oversampledChannels, n);

    const int blockLength = juce::jmin (8 * n, oversampler.getOversampledCapacity());
    dspModule.resetBlockStatistics (blockLength);

    // Up, clip and down in short pieces, so each piece's signal stays in the
    // first-level cache from one stage to the next. Every stage gives the
    // same samples however the block is cut, so this changes nothing else.
    constexpr int piece = 64;
    // Clipper states follow the processed channels in order, so every LFE
    // channel (not only the first) stays out of the clipper.
    auto* const* oversampled = oversampler.getOversampledChannels();
    const int numStates = std::min ((int) channelLayout.processedChannels.size(), dspModule.getNumChannels());
    for (int start = 0; start < n; start += piece)
    {
        const int length = juce::jmin (piece, n - start);
        oversampler.upsample (channels, oversampledChannels, length, start);

        // Channels go through two at a time: the clipper runs their recursions
        // side by side, with the results of one channel after the other.
        int pending = -1;
        for (int state = 0; state < numStates; ++state)
        {
            const int ch = channelLayout.processedChannels[(size_t) state];
            if (ch >= oversampledChannels)
                continue;
            if (pending < 0)
            {
                pending = state;
                continue;
            }
            const int first = channelLayout.processedChannels[(size_t) pending];
            dspModule.processChannelPair (pending, oversampled[first], state, oversampled[ch], 8 * length);
            pending = -1;
        }
        if (pending >= 0)
            dspModule.processChannel (pending, oversampled[channelLayout.processedChannels[(size_t) pending]], 8 * length);

        oversampler.downsample (channels, oversampledChannels, length, start);
    }

    lfeDelay.restore (channels, numChannels, n, channelLayout.lfeChannels);

    const double ceiling = dspModule.ceiling;
    for (int ch : channelLayout.processedChannels)
        if (ch < totalIn)
            juce::FloatVectorOperations::clip (channels[ch], channels[ch], -ceiling, ceiling, n);

    applyGain (buffer, totalIn, n, gainFromDb (-(double) trimValue.get()));

    meter.updateBlockStatistics (dspModule);
    meter.updateLfePeak (channels, numChannels, n, buffer.hasBeenCleared());
    if (measureInputWithOutput)
    {
        for (int ch = 0; ch < oversampledChannels; ++ch)
            heldInput[(size_t) ch] = oversampler.getHostInput (ch);
        meter.processLoudness (heldInput.data(), channels, oversampledChannels, n);
    }
    else
    {
        meter.processOutputLoudness (channels, numChannels, n);
    }
    meter.publish (meterReadings);

    if (matchValue.get() > 0.5f)
        applyGain (buffer, totalIn, n, gainFromDb (meter.matchProcessedDb.load (std::memory_order_relaxed)));
}
