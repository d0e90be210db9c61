// libFuzzer target: arbitrary bytes handed to setStateInformation, as a host
// project or a preset file could.
//
// Besides crashes and sanitizer reports it stops on:
//  - bytes the blob reader refuses that still changed the state;
//  - a parameter or mirror that is not a finite value within its range;
//  - a saved state that does not load back to itself.
#include "PrivateHome.h"
#include "presets/StateBlob.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

namespace
{
std::filesystem::path privateHome;

/** Everything lives in a throw-away HOME: constructing the processor writes
    the default preset. */
void usePrivateHome()
{
    privateHome = Varn::Testing::usePrivateHome ("k19varn-fuzz");
    std::atexit ([] { Varn::Testing::removePrivateHome (privateHome); });
}

struct Harness
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
    juce::MemoryBlock startingState;

    Harness() { processor->getStateInformation (startingState); }
    ~Harness() { processor.reset(); }
};

Harness& harness()
{
    static Harness instance;
    return instance;
}

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "state fuzzer: %s\n", what);
    std::fflush (stderr);
    __builtin_trap();
}

juce::MemoryBlock save (PluginProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

void checkParameters (PluginProcessor& processor)
{
    for (const auto& id : processor.parameterIds)
    {
        auto* parameter = processor.parameterState.getParameter (id);
        const auto& range = parameter->getNormalisableRange();
        const float value = processor.parameterState.getRawParameterValue (id)->load();
        if (! std::isfinite (value) || value < range.start || value > range.end)
        {
            std::fprintf (stderr, "state fuzzer: %s = %g\n", id.toRawUTF8(), (double) value);
            fail ("parameter outside its range");
        }
    }

    for (const float mirror : { processor.driveValue.get(), processor.flavorValue.get(), processor.trimValue.get(),
                                processor.bypassValue.get(), processor.matchValue.get() })
        if (! std::isfinite (mirror) || mirror < 0.0f || mirror > 30.0f)
            fail ("parameter mirror outside every range");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    usePrivateHome();
    harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    auto& processor = *harness().processor;
    const auto& start = harness().startingState;
    processor.setStateInformation (start.getData(), (int) start.getSize());
    const auto before = save (processor);

    processor.setStateInformation (data, (int) size);
    const auto after = save (processor);

    if (! StateBlob::readTree (data, size).isValid() && after != before)
        fail ("refused bytes changed the state");

    checkParameters (processor);

    processor.setStateInformation (after.getData(), (int) after.getSize());
    if (save (processor) != after)
        fail ("saved state does not load back to itself");

    return 0;
}
