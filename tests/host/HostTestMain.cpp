// Entry point of the hosting suite. The plug-in loads the user's default
// preset while it is constructed, so HOME and the XDG folders point at a
// private temporary tree before JUCE or any plug-in starts; the renderer run
// as a child process inherits them.
#include "JuceTestMain.h"

#if JUCE_LINUX
 #include <X11/Xlib.h>

namespace
{
// Every desktop host installs an X error handler (toolkits do; the framework
// does in stand-alone applications but not in this test host). Without one,
// the first X error ends the process; the framework's window code can meet
// one in a race with a window another connection is destroying (seen with a
// window manager moving the focus while the host closes its window). Errors
// are reported and the run goes on, as in a host.
int reportXError (Display* display, XErrorEvent* event)
{
    char text[128] {};
    XGetErrorText (display, event->error_code, text, (int) sizeof (text));
    std::fprintf (stderr, "X error (as a host would log it): %s, request %d, resource 0x%lx\n", text, (int) event->request_code,
                  event->resourceid);
    return 0;
}
} // namespace
#endif

int main (int argc, char** argv)
{
#if JUCE_LINUX
    XSetErrorHandler (reportXError);
#endif
    return Varn::Testing::runTestsWithJuce (argc, argv, "k19varn-host");
}
