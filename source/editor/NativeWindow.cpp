// The window system's own answers go through the framework's connection to
// the X server, which it opens to draw the editor anyway.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "NativeWindow.h"

#if JUCE_LINUX || JUCE_BSD

 #include <algorithm>
 #include <vector>

 #include <unistd.h>

namespace
{
::Display* display()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

::Window nativeWindowOf (const juce::Component& component)
{
    if (auto* peer = component.getPeer())
        return (::Window) peer->getNativeHandle();
    return 0;
}

/** The window's ancestors below the root, nearest first; none when it has
    gone (a failed request answers 0, its error is filtered, see below). */
std::vector<::Window> ancestorsOf (::Display* d, ::Window window)
{
    std::vector<::Window> result;
    const auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    for (;;)
    {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (x.xQueryTree (d, window, &root, &parent, &children, &count) == 0)
            return {};
        if (children != nullptr)
            x.xFree (children);
        if (parent == 0 || parent == root)
            return result;
        result.push_back (parent);
        window = parent;
    }
}

/** Whether the window or one of its ancestors belongs to this process: the
    window-manager property naming the process sits on the top-level window
    of an application, below any frame of the window manager. */
bool belongsToThisProcess (::Display* d, ::Window window)
{
    const auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto pidAtom = x.xInternAtom (d, "_NET_WM_PID", True);
    if (pidAtom == None)
        return false;

    auto chain = ancestorsOf (d, window);
    chain.insert (chain.begin(), window);
    for (const auto w : chain)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (x.xGetWindowProperty (d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success
            && data != nullptr)
        {
            const auto pid = format == 32 && count == 1 ? (long) *reinterpret_cast<unsigned long*> (data) : -1L;
            x.xFree (data);
            if (format == 32 && count == 1)
                return pid == (long) getpid();
        }
    }
    return false;
}

::Window focusWindow (::Display* d)
{
    ::Window focus = 0;
    int revertTo = 0;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xGetInputFocus (d, &focus, &revertTo);
    return focus;
}

/** A host destroys its window, and the editor's window inside it, while the
    editor still runs; the framework then meets an X error on its next
    question about a window that has gone (it asks about the focus on every
    focus event). A plug-in's framework installs no error handler, so the
    host's handles it, and a toolkit's handler ends the host (seen in a DAW
    closing the plug-in's window). This handler, installed for as long as
    the framework runs in the plug-in, takes the errors of the framework's
    own connection and hands every other one to the handler it found. */
class ErrorFilter : private juce::DeletedAtShutdown
{
public:
    ErrorFilter()
    {
        ownDisplay = display();
        previous = juce::X11Symbols::getInstance()->xSetErrorHandler (filter);
    }

    ~ErrorFilter() override
    {
        const auto& x = *juce::X11Symbols::getInstance();
        // Put back what was there, unless someone installed theirs since.
        if (const auto current = x.xSetErrorHandler (previous); current != filter)
            x.xSetErrorHandler (current);
        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ErrorFilter)

private:
    static int filter (::Display* d, XErrorEvent* event)
    {
        if (d == ownDisplay)
            return 0;
        return previous != nullptr ? previous (d, event) : 0;
    }

    static inline ::Display* ownDisplay = nullptr;
    static inline XErrorHandler previous = nullptr;
};

JUCE_IMPLEMENT_SINGLETON (ErrorFilter)
} // namespace

void NativeWindow::guardHostAgainstWindowErrors()
{
    // A stand-alone application's framework handles them itself.
    if (! juce::JUCEApplicationBase::isStandaloneApp() && display() != nullptr)
        ErrorFilter::getInstance();
}

std::optional<juce::Rectangle<int>> NativeWindow::getScreenBounds (const juce::Component& component)
{
    auto* d = display();
    const auto window = nativeWindowOf (component);
    if (d == nullptr || window == 0)
        return std::nullopt;

    const auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window root = 0, child = 0;
    int relativeX = 0, relativeY = 0, rootX = 0, rootY = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;

    if (x.xGetGeometry (d, window, &root, &relativeX, &relativeY, &width, &height, &border, &depth) == 0
        || x.xTranslateCoordinates (d, window, root, 0, 0, &rootX, &rootY, &child) == 0)
        return std::nullopt;

    return juce::Desktop::getInstance().getDisplays().physicalToLogical (juce::Rectangle<int> (rootX, rootY, (int) width, (int) height));
}

NativeWindow::Focus NativeWindow::getKeyboardFocus (const juce::Component& component)
{
    auto* d = display();
    const auto window = nativeWindowOf (component);
    if (d == nullptr || window == 0)
        return Focus::unknown;

    const auto focus = focusWindow (d);
    if (focus == window)
        return Focus::inside;
    if (focus == None || focus == PointerRoot)
        return Focus::elsewhere;

    // "Around" is anywhere in the top-level window that holds ours: the
    // host's plug-in window, or a window of the host's inside it that takes
    // the keys for it. The answer holds while the focus stays on the same
    // window; the window tree is asked again only when it moves.
    struct Answer
    {
        ::Window window = 0, focus = 0;
        Focus focusIs = Focus::unknown;
    };
    static Answer last;

    if (last.window != window || last.focus != focus)
    {
        const auto ours = ancestorsOf (d, window);
        const auto theirs = ancestorsOf (d, focus);
        const auto topLevel = ours.empty() ? window : ours.back();
        const auto contains = [] (const std::vector<::Window>& windows, ::Window w) { return std::find (windows.begin(), windows.end(), w) != windows.end(); };
        auto focusIs = Focus::elsewhere;
        if (contains (theirs, window))
            focusIs = Focus::inside;
        else if (focus == topLevel || contains (theirs, topLevel))
            focusIs = Focus::around;
        else if (belongsToThisProcess (d, focus))
            focusIs = Focus::host;
        last = { window, focus, focusIs };
    }
    return last.focusIs;
}

bool NativeWindow::isViewable (const juce::Component& component)
{
    auto* d = display();
    const auto window = nativeWindowOf (component);
    if (d == nullptr || window == 0)
        return true;

    XWindowAttributes attributes {};
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xGetWindowAttributes (d, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

void NativeWindow::giveKeyboardFocusBack (const juce::Component& component)
{
    auto* d = display();
    const auto window = nativeWindowOf (component);
    if (d == nullptr || window == 0 || focusWindow (d) != window)
        return;

    const auto ancestors = ancestorsOf (d, window);
    const auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    x.xSetInputFocus (d, ancestors.empty() ? (::Window) PointerRoot : ancestors.front(), RevertToPointerRoot, CurrentTime);
    x.xFlush (d);
}

#else

void NativeWindow::guardHostAgainstWindowErrors() {}

std::optional<juce::Rectangle<int>> NativeWindow::getScreenBounds (const juce::Component& component)
{
    if (component.getPeer() == nullptr)
        return std::nullopt;
    return component.getScreenBounds();
}

NativeWindow::Focus NativeWindow::getKeyboardFocus (const juce::Component& component)
{
    if (auto* peer = component.getPeer())
        return peer->isFocused() ? Focus::inside : Focus::unknown;
    return Focus::unknown;
}

bool NativeWindow::isViewable (const juce::Component&)
{
    return true;
}

void NativeWindow::giveKeyboardFocusBack (const juce::Component&) {}

#endif
