// Entry point of the test suites that use JUCE: a private HOME and XDG tree,
// and a JUCE message manager for the processor and its components.
#include "PrivateHome.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    const auto home = Varn::Testing::usePrivateHome ("k19varn-test");
    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        juce::DeletedAtShutdown::deleteAll();
    }

    Varn::Testing::removePrivateHome (home);
    return result;
}
