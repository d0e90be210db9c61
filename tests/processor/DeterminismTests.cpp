// The same input and settings give the same output, bit for bit, however a
// host drives the processor: block sizes, buffer addresses, silence before
// the program and the order of its calls; and across the instruction sets
// that share their arithmetic.
#include "ProcessorTestUtils.h"

#include "../dsp/SimdLevels.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

using namespace Varn::Testing;

namespace
{
// Every test program has this length, and the SIMD comparison memcmps exactly this many doubles
// per channel.
constexpr int kLength = 48000; // one second at 48 kHz

// Drive is in dB and flavour is an index from 0 to 2; every test below passes both values
// explicitly.
struct Settings
{
    float drive = 9.0f;
    int flavor = 1;
};

// Tests apply settings before preparation, between preparations and after processing has started,
// so this helper is used at each of those points.
void applySettings (PluginProcessor& processor, Settings settings)
{
    setParameter (processor, pDriveSldr, settings.drive);
    setParameter (processor, pFlavorSldr, (float) settings.flavor);
}

// The plain way: settings first, one preparation, fixed blocks of 512.
juce::AudioBuffer<double> reference (const juce::AudioBuffer<double>& input, Settings settings)
{
    // A fresh processor for each render, so nothing carries over from an earlier render.
    auto processor = std::make_unique<PluginProcessor>();
    setLayout (*processor, juce::AudioChannelSet::stereo());
    applySettings (*processor, settings);
    processor->prepareToPlay (48000.0, 512);
    // processInBlocks overwrites this copy in place, which leaves the caller's input untouched.
    auto output = input;
    processInBlocks (*processor, output, 512);
    return output;
}

// Runs float blocks of the given sizes from buffers at an odd offset in
// memory, as a host with its own buffer pool may hand them over.
juce::AudioBuffer<double> runFloatBlocks (PluginProcessor& processor, const juce::AudioBuffer<double>& input,
                                          const std::vector<int>& sizes, int misalignFloats)
{
    juce::AudioBuffer<double> output (input.getNumChannels(), input.getNumSamples());
    // Each channel gets 8192 + 64 floats, leaving room for blocks up to 8192 samples even after
    // the start is shifted by misalignFloats.
    std::vector<std::vector<float>> storage ((size_t) input.getNumChannels(), std::vector<float> (8192 + 64));
    juce::MidiBuffer midi;
    int start = 0;
    size_t next = 0;
    while (start < input.getNumSamples())
    {
        // Sizes repeat in a cycle through the vector, and the final block is cut to whatever
        // remains. With sizes {1024} and 48000 samples, that gives 46 full blocks and one of 896.
        const int n = std::min (sizes[next++ % sizes.size()], input.getNumSamples() - start);
        std::vector<float*> pointers;
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
        {
            // Shifting by misalignFloats floats, 4 bytes each, moves the block start off any wider
            // alignment the storage may have. The processor must therefore cope with unaligned
            // pointers.
            auto* data = storage[(size_t) ch].data() + misalignFloats;
            for (int i = 0; i < n; ++i)
                data[i] = (float) input.getSample (ch, start + i);
            pointers.push_back (data);
        }
        // The block wraps the storage pointers without copying, so processBlock leaves its result
        // in storage, and the loop below copies it from there.
        juce::AudioBuffer<float> block (pointers.data(), (int) pointers.size(), n);
        processor.processBlock (block, midi);
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
                output.setSample (ch, start + i, block.getSample (ch, i));
        start += n;
    }
    return output;
}

// Rounding each sample to float and back makes the double reference and the float renders start
// from the same values, so any difference can come only from the output rounding.
juce::AudioBuffer<double> floatInput (double peak, unsigned seed)
{
    auto input = makeProgram (2, kLength, peak, seed);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kLength; ++i)
            input.setSample (ch, i, (double) (float) input.getSample (ch, i));
    return input;
}

juce::AudioBuffer<float> toFloat (const juce::AudioBuffer<double>& in)
{
    juce::AudioBuffer<float> out (in.getNumChannels(), in.getNumSamples());
    for (int ch = 0; ch < in.getNumChannels(); ++ch)
        for (int i = 0; i < in.getNumSamples(); ++i)
            out.setSample (ch, i, (float) in.getSample (ch, i));
    return out;
}

::testing::AssertionResult bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int offsetB = 0)
{
    // Compares the bytes of each float rather than using ==, so NaNs and the sign of zero must
    // match too. offsetB skips the leading silence of a padded render in b.
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const float x = a.getSample (ch, i), y = b.getSample (ch, i + offsetB);
            if (std::memcmp (&x, &y, sizeof x) != 0)
                return ::testing::AssertionFailure() << "channel " << ch << " sample " << i << ": " << x << " vs " << y;
        }
    return ::testing::AssertionSuccess();
}
} // namespace

// A host hands over blocks of any size, from buffers anywhere in memory.
TEST (Determinism, AnyBlockSequenceAndBufferAddressGiveTheFixedBlockRender)
{
    // For each flavour, five host patterns must reproduce bit for bit the 512-block double
    // reference rounded to float.
    const auto input = floatInput (0.98, 11);
    for (int flavor = 0; flavor < 3; ++flavor)
    {
        const Settings settings { 9.0f, flavor };
        const auto expected = toFloat (reference (input, settings));

        struct Pattern
        {
            const char* name;
            int maxBlock;
            std::vector<int> sizes;
            int misalign;
        };
        // The seed depends on the flavour, so the random sizes differ between flavours but repeat
        // from run to run.
        std::mt19937 random ((unsigned) flavor + 3);
        std::vector<int> randomSizes, tinySizes;
        for (int i = 0; i < 400; ++i)
            randomSizes.push_back (std::uniform_int_distribution<int> (1, 4096) (random));
        for (int i = 0; i < 64; ++i)
            tinySizes.push_back (std::uniform_int_distribution<int> (1, 5) (random));

        // A maxBlock smaller than some of the block sizes makes the processor handle blocks larger
        // than it was prepared for. misalign shifts the buffers by that many floats.
        const Pattern patterns[] = {
            { "random sizes up to the prepared 4096, odd addresses", 4096, randomSizes, 1 },
            { "random sizes above the prepared 256 (split inside)", 256, randomSizes, 3 },
            { "tiny blocks of 1 to 5 samples", 512, tinySizes, 0 },
            { "a typical host's 1024, aligned", 1024, { 1024 }, 0 },
            { "odd fixed size", 333, { 333 }, 5 },
        };
        for (const auto& pattern : patterns)
        {
            auto processor = std::make_unique<PluginProcessor>();
            setLayout (*processor, juce::AudioChannelSet::stereo());
            applySettings (*processor, settings);
            processor->prepareToPlay (48000.0, pattern.maxBlock);
            EXPECT_TRUE (bitIdentical (expected, toFloat (runFloatBlocks (*processor, input, pattern.sizes, pattern.misalign))))
                << "flavour " << flavor << ", " << pattern.name;
        }
    }
}

// Hosts run their plug-ins on silence while the transport stands still, for
// as long as it stands: the program must sound the same however long that was.
TEST (Determinism, SilenceBeforeTheProgramChangesNothing)
{
    // Padding the program with 1 to 48000 zeros must not change a single output sample once the
    // padding is skipped. The odd counts 47 and 4411 also shift the program against the 512-sample
    // block boundaries.
    const auto input = floatInput (0.98, 5);
    for (int flavor = 0; flavor < 3; ++flavor)
    {
        const Settings settings { 12.0f, flavor };
        const auto expected = toFloat (reference (input, settings));
        for (int silence : { 1, 47, 1000, 4411, 48000 })
        {
            juce::AudioBuffer<double> padded (2, kLength + silence);
            padded.clear();
            for (int ch = 0; ch < 2; ++ch)
                padded.copyFrom (ch, silence, input, ch, 0, kLength);
            // offsetB = silence lines the padded render up with the unpadded one. The processor's
            // latency is the same in both renders, so it cancels out.
            EXPECT_TRUE (bitIdentical (expected, toFloat (reference (padded, settings)), silence))
                << "flavour " << flavor << ", " << silence << " samples of silence first";
        }
    }
}

// AVX2 and AVX-512 fuse the same multiply-adds in the same order: they give
// each other's samples to the bit, before any rounding to float. The
// baseline, which has no fused multiply-add, rounds those products once more
// and may differ from them, but only in the last bits.
TEST (Determinism, AvxSetsGiveTheSameSamplesAndTheBaselineDiffersOnlyByRounding)
{
    // Baseline and AVX2 renders may differ by at most 1e-12 per sample. Where the CPU has AVX-512,
    // its render must match AVX2 bit for bit over all kLength doubles of each channel.
    const auto input = floatInput (0.98, 17);
    for (int flavor = 0; flavor < 3; ++flavor)
    {
        const Settings settings { 12.0f, flavor };
        juce::AudioBuffer<double> baseline, avx2;
        {
            // Each ScopedSimdLimit caps the instruction set only within its own scope, so baseline
            // and AVX2 are rendered under separate limits.
            VarnTest::ScopedSimdLimit limit (Varn::Simd::Level::baseline);
            baseline = reference (input, settings);
        }
        {
            VarnTest::ScopedSimdLimit limit (Varn::Simd::Level::avx2);
            if (! limit.isAvailable())
                GTEST_SKIP() << "this CPU lacks AVX2";
            avx2 = reference (input, settings);
        }

        double largest = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kLength; ++i)
                largest = std::max (largest, std::abs (avx2.getSample (ch, i) - baseline.getSample (ch, i)));
        EXPECT_LE (largest, 1.0e-12) << "flavour " << flavor;

        // This limit lasts until the end of the loop iteration and covers only the AVX-512 render.
        VarnTest::ScopedSimdLimit limit (Varn::Simd::Level::avx512);
        if (! limit.isAvailable())
            continue;
        const auto avx512 = reference (input, settings);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (avx512.getReadPointer (ch), avx2.getReadPointer (ch), sizeof (double) * kLength), 0)
                << "flavour " << flavor << ", channel " << ch;
    }
}

// The orders in which hosts call: state before or after preparation,
// preparation repeated at the same or another rate, settings live.
TEST (Determinism, HostCallOrdersGiveTheSameOutput)
{
    // Six call orders, each followed by 1024-sample float blocks, must all reproduce the reference
    // rendered with drive 9 and flavour 2.
    const auto input = floatInput (0.98, 23);
    const Settings settings { 9.0f, 2 };
    const auto expected = toFloat (reference (input, settings));

    // The state is saved from a processor that was never prepared and only had the settings
    // applied, so restoring it brings back those settings.
    juce::MemoryBlock savedState;
    {
        PluginProcessor configured;
        applySettings (configured, settings);
        configured.getStateInformation (savedState);
    }

    const std::vector<int> blocks { 1024 };
    struct Order
    {
        const char* name;
        std::function<void (PluginProcessor&)> prepare;
    };
    const Order orders[] = {
        { "state restored before preparation",
          [&] (PluginProcessor& p) {
              p.setStateInformation (savedState.getData(), (int) savedState.getSize());
              p.prepareToPlay (48000.0, 1024);
          } },
        { "state restored after preparation",
          [&] (PluginProcessor& p) {
              p.prepareToPlay (48000.0, 1024);
              p.setStateInformation (savedState.getData(), (int) savedState.getSize());
          } },
        { "prepared at 44.1 kHz, then at 48 kHz",
          [&] (PluginProcessor& p) {
              p.prepareToPlay (44100.0, 1024);
              applySettings (p, settings);
              p.prepareToPlay (48000.0, 1024);
          } },
        { "prepared twice at the same rate, settings in between",
          [&] (PluginProcessor& p) {
              p.prepareToPlay (48000.0, 1024);
              applySettings (p, settings);
              p.prepareToPlay (48000.0, 1024);
          } },
        { "settings made live after a stretch of silence",
          [&] (PluginProcessor& p) {
              p.prepareToPlay (48000.0, 1024);
              // 3001 zero samples: two full blocks and one of 953, all processed before the
              // settings arrive.
              auto silence = makeProgram (2, 3001, 0.0);
              processInBlocks (p, silence, 1024);
              applySettings (p, settings);
          } },
        { "played with other settings, released and prepared again",
          [&] (PluginProcessor& p) {
              // Drive 18 with flavour 1 on a loud program leaves the processor with a different
              // history, which releaseResources and a second preparation must erase.
              applySettings (p, { 18.0f, 1 });
              p.prepareToPlay (48000.0, 1024);
              auto loud = makeProgram (2, 5000, 1.0, 99);
              processInBlocks (p, loud, 1024);
              p.releaseResources();
              applySettings (p, settings);
              p.prepareToPlay (48000.0, 1024);
          } },
    };
    for (const auto& order : orders)
    {
        auto processor = std::make_unique<PluginProcessor>();
        setLayout (*processor, juce::AudioChannelSet::stereo());
        order.prepare (*processor);
        EXPECT_TRUE (bitIdentical (expected, toFloat (runFloatBlocks (*processor, input, blocks, 0)))) << order.name;
    }
}
