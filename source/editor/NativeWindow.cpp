#include "NativeWindow.h"

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xlib.h>

 #include <algorithm>
 #include <vector>

namespace
{
/** A connection of our own to the X server, with the few calls we need
    loaded at run time like the framework loads its own: the plug-in then
    needs no X library to load, and a renderer without a display never
    opens one.

    A host may destroy its window, and ours inside it, while the editor still
    runs; a question about a window that has gone then fails with an X error,
    which the default handler turns into the end of the process. So every
    question is asked inside an error trap (see ErrorTrap), and a failed one
    reads as no answer. */
class X11Connection
{
public:
    static X11Connection* get()
    {
        static X11Connection connection;
        return connection.display != nullptr ? &connection : nullptr;
    }

    /** Catches the X errors of our own connection while it lives and hands
        any other connection's to the handler that was installed before. */
    class ErrorTrap
    {
    public:
        explicit ErrorTrap (const X11Connection& c) : connection (c)
        {
            trapped = &connection;
            failed = false;
            previous = connection.setErrorHandler (handle);
        }

        ~ErrorTrap()
        {
            connection.setErrorHandler (previous);
            trapped = nullptr;
        }

        /** Whether a request made inside the trap failed. Every request we
            make waits for its reply, so its error has arrived by then. */
        bool anyFailed() const { return failed; }

    private:
        static int handle (::Display* display, XErrorEvent* event)
        {
            if (trapped != nullptr && display == trapped->display)
            {
                failed = true;
                return 0;
            }
            return previous != nullptr ? previous (display, event) : 0;
        }

        const X11Connection& connection;
        static inline const X11Connection* trapped = nullptr;
        static inline XErrorHandler previous = nullptr;
        static inline bool failed = false;
    };

    ~X11Connection()
    {
        if (display != nullptr)
            closeDisplay (display);
    }

    std::optional<juce::Rectangle<int>> boundsOnScreen (::Window window) const
    {
        ::Window root = 0, child = 0;
        int x = 0, y = 0, rootX = 0, rootY = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;

        ErrorTrap trap (*this);
        if (getGeometry (display, window, &root, &x, &y, &width, &height, &border, &depth) == 0
            || translateCoordinates (display, window, root, 0, 0, &rootX, &rootY, &child) == 0 || trap.anyFailed())
            return std::nullopt;

        return juce::Rectangle<int> (rootX, rootY, (int) width, (int) height);
    }

    /** Hands the keyboard focus to the window's parent, if the window has it. */
    void giveFocusToParent (::Window window) const
    {
        ErrorTrap trap (*this);
        if (focusWindow() != window)
            return;

        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (queryTree (display, window, &root, &parent, &children, &count) == 0 || trap.anyFailed())
            return;
        if (children != nullptr)
            xFree (children);

        setInputFocus (display, parent != 0 ? parent : (::Window) PointerRoot, RevertToPointerRoot, CurrentTime);
        flush (display);
    }

    ::Window focusWindow() const
    {
        ::Window focus = 0;
        int revertTo = 0;
        getInputFocus (display, &focus, &revertTo);
        return focus;
    }

    /** The window's ancestors below the root, nearest first; none when it has
        gone. */
    std::vector<::Window> ancestorsOf (::Window window) const
    {
        std::vector<::Window> result;
        ErrorTrap trap (*this);
        for (;;)
        {
            ::Window root = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;
            if (queryTree (display, window, &root, &parent, &children, &count) == 0)
                break;
            if (children != nullptr)
                xFree (children);
            if (parent == 0 || parent == root)
                break;
            result.push_back (parent);
            window = parent;
        }
        if (trap.anyFailed())
            result.clear();
        return result;
    }

private:
    X11Connection()
    {
        if (! library.open ("libX11.so.6"))
            return;

        auto load = [this] (auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (library.getFunction (name));
            return function != nullptr;
        };

        decltype (&XOpenDisplay) openDisplay = nullptr;
        if (load (openDisplay, "XOpenDisplay") && load (closeDisplay, "XCloseDisplay") && load (getGeometry, "XGetGeometry")
            && load (translateCoordinates, "XTranslateCoordinates") && load (getInputFocus, "XGetInputFocus")
            && load (queryTree, "XQueryTree") && load (xFree, "XFree") && load (setErrorHandler, "XSetErrorHandler")
            && load (setInputFocus, "XSetInputFocus") && load (flush, "XFlush"))
            display = openDisplay (nullptr);
    }

    juce::DynamicLibrary library;
    ::Display* display = nullptr;
    decltype (&XCloseDisplay) closeDisplay = nullptr;
    decltype (&XGetGeometry) getGeometry = nullptr;
    decltype (&XTranslateCoordinates) translateCoordinates = nullptr;
    decltype (&XGetInputFocus) getInputFocus = nullptr;
    decltype (&XQueryTree) queryTree = nullptr;
    decltype (&XFree) xFree = nullptr;
    decltype (&XSetErrorHandler) setErrorHandler = nullptr;
    decltype (&XSetInputFocus) setInputFocus = nullptr;
    decltype (&XFlush) flush = nullptr;
};

::Window nativeWindowOf (const juce::Component& component)
{
    if (auto* peer = component.getPeer())
        return (::Window) peer->getNativeHandle();
    return 0;
}
} // namespace

std::optional<juce::Rectangle<int>> NativeWindow::getScreenBounds (const juce::Component& component)
{
    const auto window = nativeWindowOf (component);
    auto* x11 = X11Connection::get();
    if (window == 0 || x11 == nullptr)
        return std::nullopt;

    const auto physical = x11->boundsOnScreen (window);
    if (! physical)
        return std::nullopt;

    return juce::Desktop::getInstance().getDisplays().physicalToLogical (*physical);
}

NativeWindow::Focus NativeWindow::getKeyboardFocus (const juce::Component& component)
{
    const auto window = nativeWindowOf (component);
    auto* x11 = X11Connection::get();
    if (window == 0 || x11 == nullptr)
        return Focus::unknown;

    const auto focus = x11->focusWindow();
    if (focus == window)
        return Focus::inside;
    if (focus == None || focus == PointerRoot)
        return Focus::elsewhere;

    // "Around" is anywhere in the top-level window that holds ours: the
    // host's plug-in window, or a window of the host's inside it that takes
    // the keys for it. The answer holds while the focus stays on the same
    // window, and the window tree is asked again only when it moves.
    struct Answer
    {
        ::Window window = 0, focus = 0;
        Focus focusIs = Focus::unknown;
    };
    static Answer last;

    if (last.window != window || last.focus != focus)
    {
        const auto ours = x11->ancestorsOf (window);
        const auto theirs = x11->ancestorsOf (focus);
        const auto topLevel = ours.empty() ? window : ours.back();
        const auto inTopLevel = focus == topLevel || std::find (theirs.begin(), theirs.end(), topLevel) != theirs.end();
        const auto insideOurs = std::find (theirs.begin(), theirs.end(), window) != theirs.end();
        last = { window, focus, insideOurs ? Focus::inside : inTopLevel ? Focus::around : Focus::elsewhere };
    }
    return last.focusIs;
}

void NativeWindow::giveKeyboardFocusBack (const juce::Component& component)
{
    const auto window = nativeWindowOf (component);
    if (auto* x11 = X11Connection::get(); window != 0 && x11 != nullptr)
        x11->giveFocusToParent (window);
}

#else

void NativeWindow::giveKeyboardFocusBack (const juce::Component&) {}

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

#endif
