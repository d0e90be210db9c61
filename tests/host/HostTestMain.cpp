// Entry point of the hosting suite. The plug-in loads the user's default
// preset while it is constructed, so HOME and the XDG folders point at a
// private temporary tree before JUCE or any plug-in starts; the renderer run
// as a child process inherits them.
#include "PrivateHome.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    const auto home = Varn::Testing::usePrivateHome ("k19varn-host");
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
