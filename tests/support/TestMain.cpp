// Entry point of the test suites that link the plug-in's shared code.
#include "JuceTestMain.h"

int main (int argc, char** argv)
{
    return Varn::Testing::runTestsWithJuce (argc, argv, "k19varn-test");
}
