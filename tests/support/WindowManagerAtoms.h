#pragma once

// The test display (Xvfb) runs no window manager, so the atoms a window
// manager would create do not exist, and the framework, asking only for
// existing ones, sets window properties with no name: the X server then
// ends the process (BadAtom). Creating them first lets real windows open.

#if JUCE_LINUX
 #include <X11/Xlib.h>

namespace Varn::Testing
{
inline void createWindowManagerAtoms()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                              "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_SKIP_TASKBAR",
                              "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_FULLSCREEN",
                              "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_RESIZE", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
                              "_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" })
        XInternAtom (display, name, False);

    // Kept open: the server forgets its atoms when its last client leaves.
    XSync (display, False);
}
} // namespace Varn::Testing
#else
namespace Varn::Testing
{
inline void createWindowManagerAtoms() {}
} // namespace Varn::Testing
#endif
