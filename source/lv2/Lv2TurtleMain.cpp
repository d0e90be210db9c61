// k19varn-lv2-ttl FOLDER BINARY VERSION: writes the LV2 bundle's description
// into FOLDER, read from a processor built as the plug-in builds it.
#include "lv2/Lv2Description.h"
#include "processor/PluginProcessor.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 4)
    {
        std::cerr << "usage: k19varn-lv2-ttl FOLDER BINARY-NAME VERSION\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
    const auto result = Varn::Lv2::writeBundleDescription (juce::File (juce::CharPointer_UTF8 (argv[1])), processor,
                                                           juce::CharPointer_UTF8 (argv[2]), juce::CharPointer_UTF8 (argv[3]));
    if (result.failed())
    {
        std::cerr << result.getErrorMessage() << '\n';
        return 1;
    }
    return 0;
}
