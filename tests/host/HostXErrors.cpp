// The test host's X error handler. Every desktop host installs one, and a
// toolkit's ends the host on an error it did not expect. This one stands for
// it: errors on the host's own connection are reported and the run goes on;
// errors from a plug-in's connection (a plug-in has one of its own) are
// counted, since in such a host they would have ended it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "HostedPlugin.h"

#include <cstdio>

#if JUCE_LINUX
namespace
{
int pluginErrors = 0;

int hostXErrorHandler (Display* display, XErrorEvent* event)
{
    char text[128] {};
    XGetErrorText (display, event->error_code, text, (int) sizeof (text));
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto fromHost = windowSystem != nullptr && windowSystem->getDisplay() == display;
    pluginErrors += fromHost ? 0 : 1;
    std::fprintf (stderr, "X error on the %s connection: %s, request %d, resource 0x%lx\n", fromHost ? "host's" : "plug-in's", text,
                  (int) event->request_code, event->resourceid);
    return 0;
}
} // namespace

void HostTest::installXErrorHandler()
{
    XSetErrorHandler (hostXErrorHandler);
}

int HostTest::xErrorsReachingTheHostFromPlugins()
{
    return pluginErrors;
}
#else
void HostTest::installXErrorHandler() {}

int HostTest::xErrorsReachingTheHostFromPlugins()
{
    return 0;
}
#endif
