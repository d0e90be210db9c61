#include "LookTestSupport.h"

#if JUCE_LINUX || JUCE_WINDOWS
namespace juce
{
// The framework's own single-message dispatcher; modal loops are disabled
// in this build, so the tests drive the queue with it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace LookTest
{
void pumpMessages (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

    while (juce::Time::getMillisecondCounter() < end)
    {
       #if JUCE_LINUX || JUCE_WINDOWS
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
       #else
        juce::Thread::sleep (1);
       #endif
    }
}
} // namespace LookTest
