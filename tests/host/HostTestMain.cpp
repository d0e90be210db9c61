// Entry point of the hosting suite. The plug-in loads the user's default
// preset while it is constructed, so HOME and the XDG folders point at a
// private temporary tree before JUCE or any plug-in starts; the renderer run
// as a child process inherits them.
#include "JuceTestMain.h"
#include "WindowManagerAtoms.h"

int main (int argc, char** argv)
{
    // The editor tests open real windows on the test display.
    Varn::Testing::createWindowManagerAtoms();
    return Varn::Testing::runTestsWithJuce (argc, argv, "k19varn-host");
}
