// Counts heap allocations made by the audio thread inside processBlock: the
// global operator new of this test binary is replaced by a counting one.
#include "ProcessorTestUtils.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// thread_local, so only the thread inside a CountAllocations scope counts; allocations on other
// threads are left out.
thread_local bool countingAllocations = false;
// Atomic, since operator new may run on any thread.
std::atomic<long> allocationCount { 0 };

void* allocate (std::size_t size)
{
    if (countingAllocations)
        allocationCount.fetch_add (1);
    // malloc(0) may return null, so at least one byte is requested and new always yields a usable
    // pointer.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Counting is on for exactly the lifetime of this object.
struct CountAllocations
{
    CountAllocations() { countingAllocations = true; }
    ~CountAllocations() { countingAllocations = false; }
};
} // namespace

// Every form routes to malloc and every delete to free, so each pair matches across the whole test
// binary.
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn bad_alloc into a null return.
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

using namespace Varn::Testing;

TEST (RealTimeSafety, ProcessBlockNeverAllocatesAfterPreparation)
{
    // The layouts run from 2 to 16 channels.
    for (const auto& set : { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create5point1(),
                             juce::AudioChannelSet::create9point1point6() })
    {
        constexpr int maxBlock = 512;
        auto processor = makePrepared (set, 48000.0, maxBlock);
        const int numChannels = set.size();
        auto program = makeProgram (numChannels, maxBlock, 1.3);
        juce::AudioBuffer<double> doubles (numChannels, maxBlock);
        juce::AudioBuffer<float> floats (numChannels, maxBlock);
        juce::MidiBuffer midi;

        // The float path sizes its work buffer on first use: give it the largest block first.
        {
            // This warm-up block is not counted, because counting starts only at the reset below.
            floats.makeCopyOf (program, true);
            processor->processBlock (floats, midi);
        }

        allocationCount = 0;
        int step = 0;
        // Ten block sizes times six variants gives 60 counted steps, including odd sizes and the
        // full 512.
        for (int blockSize : { 1, 2, 3, 7, 64, 100, 255, 256, 511, 512 })
            for (int variant = 0; variant < 6; ++variant, ++step)
            {
                // Parameter changes arrive between blocks, as host automation would.
                setParameter (*processor, pFlavorSldr, (float) (step % 3));
                // DRIVE cycles through 0 to 18 while flavor and trim cycle on shorter periods, so
                // combinations vary from step to step.
                setParameter (*processor, pDriveSldr, (float) (step % 19));
                setParameter (*processor, pTrimSldr, (float) (step % 4));
                // Variant 3 bypasses, 4 requests a reset and 5 turns on matching; variants 0 to 2
                // process plainly.
                setParameter (*processor, pBypassBtn, variant == 3 ? 1.0f : 0.0f);
                setParameter (*processor, pMatchBtn, variant == 5 ? 1.0f : 0.0f);
                if (variant == 4)
                    processor->resetRequested = true;

                // These buffers reuse the full-size buffers' memory at blockSize and are built
                // before counting starts, so building them is not counted.
                juce::AudioBuffer<double> d (doubles.getArrayOfWritePointers(), numChannels, blockSize);
                juce::AudioBuffer<float> f (floats.getArrayOfWritePointers(), numChannels, blockSize);
                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        // Each block gets the same opening samples of the program in both
                        // precisions.
                        d.setSample (ch, i, program.getSample (ch, i));
                        f.setSample (ch, i, (float) program.getSample (ch, i));
                    }

                // Only the two processBlock calls are counted; the scope ends with each iteration.
                CountAllocations counting;
                processor->processBlock (d, midi);
                processor->processBlock (f, midi);
            }

        // One check per layout, labelled with its description.
        EXPECT_EQ (allocationCount.load(), 0) << set.getDescription();
    }
}
