// Entry point of the hosting suite. The plug-in loads the user's default
// preset while it is constructed, so HOME and the XDG folders point at a
// private temporary tree before JUCE or any plug-in starts; the renderer run
// as a child process inherits them.
#include "HostedPlugin.h"
#include "JuceTestMain.h"

int main (int argc, char** argv)
{
    HostTest::installXErrorHandler();
    return Varn::Testing::runTestsWithJuce (argc, argv, "k19varn-host");
}
