#pragma once

// The body of main() for the test binaries that start JUCE: a private HOME
// first, then GoogleTest inside a running JUCE, then the folder is removed.

#include "PrivateHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace Varn::Testing
{
inline int runTestsWithJuce (int argc, char** argv, const char* homePrefix)
{
    const auto home = usePrivateHome (homePrefix);
    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        juce::DeletedAtShutdown::deleteAll();
    }

    removePrivateHome (home);
    return result;
}
} // namespace Varn::Testing
