// Two tests put the browser in a real window. The test display may run
// without a window manager, whose atoms the framework reads once, when it
// first connects: they are made before that, as the program starts, on a
// connection held to the end so that the display keeps them. (Apart from the
// tests: X11's headers define names such as KeyPress.)

#include <juce_core/juce_core.h> // JUCE_LINUX

#if JUCE_LINUX
 #include <X11/Xlib.h>

namespace
{
struct AtomsForTheFramework
{
    AtomsForTheFramework()
    {
        if (display == nullptr)
            return;

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                  "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_ALLOWED_ACTIONS",
                                  "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_RESIZE", "_NET_FRAME_EXTENTS",
                                  "_NET_WORKAREA", "_MOTIF_WM_HINTS" })
            XInternAtom (display, name, False);

        XSync (display, False);
    }

    ~AtomsForTheFramework()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* const display = XOpenDisplay (nullptr);
};

const AtomsForTheFramework atoms;
} // namespace
#endif
