#pragma once

// Modal loops are off in these builds, so tests that need the message thread
// (parameter-state timers, posted callbacks, flashes) drive JUCE's queue with
// its own single-message dispatcher.

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_WINDOWS
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace Varn::Testing
{
/** Dispatches every message already queued. */
inline void runPendingMessages()
{
#if JUCE_LINUX || JUCE_WINDOWS
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
#endif
}

/** Dispatches messages as they come until the condition holds or the time
    is up; returns the condition. Waiting for an event this way stays
    reliable on a loaded machine, where timers fire late. */
template <typename Condition>
bool pumpMessagesUntil (Condition&& condition, int timeoutMilliseconds = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
#if JUCE_LINUX || JUCE_WINDOWS
        if (! juce::dispatchNextMessageOnSystemQueue (true))
#endif
            juce::Thread::sleep (1);
    }
    return true;
}

/** Dispatches messages as they come for the given time. */
inline void pumpMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    do
    {
#if JUCE_LINUX || JUCE_WINDOWS
        if (! juce::dispatchNextMessageOnSystemQueue (true))
#endif
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}
} // namespace Varn::Testing
