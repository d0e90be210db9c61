#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "WindowManagerFocus.h"

void giveKeysToTopLevelWindow (juce::ComponentPeer& topLevel)
{
#if JUCE_LINUX
    // The framework's own grab does nothing while a window inside has the
    // keys, so ask the X server directly.
    auto* windowSystem = juce::XWindowSystem::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    x->xSetInputFocus (windowSystem->getDisplay(), (::Window) topLevel.getNativeHandle(), RevertToParent, CurrentTime);
    x->xSync (windowSystem->getDisplay(), False);
#else
    topLevel.grabFocus();
#endif
}
