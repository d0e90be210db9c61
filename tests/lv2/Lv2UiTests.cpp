// The editor as an LV2 host shows it: an X11 UI in a window of the host's,
// idled by the host, its gestures ending in the host's port writes and
// touch callbacks.
#include "LilvHost.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace Lv2Test;

namespace
{
// Records one message from the UI to the host. It is either a port write, with the float written,
// or a touch grab or release, for which value is left at 0.
struct HostEvent
{
    enum Kind
    {
        write,
        grab,
        release
    } kind;
    uint32_t port;
    float value;
};

// Counts the window and all its descendants recursively, starting at 1 for the window itself. If
// XQueryTree fails, only the window is counted.
int countWindows (Display* display, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    int total = 1;
    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
            total += countWindows (display, children[i]);
        XFree (children);
    }
    return total;
}

/** A host window with the plug-in's UI in it. */
class UiHost
{
public:
    // Opens the default X display and, if none is available, returns with display null, which
    // UiTest::SetUp rejects. The host's 900×700 parent window is mapped and synced before the UI
    // can be put inside it. Any later failure leaves descriptor null, so open() returns false.
    UiHost (World& world, Instance& instance) : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 900, 700, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);

        // Only the first UI the plug-in lists is used. Its URI is copied into a string before
        // lilv_uis_free releases the collection that owns the node.
        LilvUIs* uis = lilv_plugin_get_uis (instance.getPlugin());
        const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
        char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
        library = dlopen (path, RTLD_NOW | RTLD_LOCAL);
        lilv_free (path);
        const std::string uiUri = lilv_node_as_uri (lilv_ui_get_uri (ui));
        lilv_uis_free (uis);
        if (library == nullptr)
            return;

        auto* entry = reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2ui_descriptor"));
        // Walks the descriptor indices until the URI matches or the entry returns null. With no
        // match, descriptor ends null.
        for (uint32_t i = 0; entry != nullptr && (descriptor = entry (i)) != nullptr; ++i)
            if (uiUri == descriptor->URI)
                break;
        if (descriptor == nullptr)
            return;

        // The lambdas capture nothing, so they convert to the plain function pointers LV2 expects,
        // and the UiHost arrives through the handle. Every size the UI requests is recorded and
        // the call reports success with 0.
        resizeFeatureData = { this, [] (LV2UI_Feature_Handle h, int width, int height) {
                                 auto& host = *static_cast<UiHost*> (h);
                                 host.requestedSizes.push_back ({ width, height });
                                 return 0;
                             } };
        touchFeatureData = { this, [] (LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
                                static_cast<UiHost*> (h)->events.push_back ({ grabbed ? HostEvent::grab : HostEvent::release, port, 0.0f });
                            } };
        // Gives the UI the running plug-in's handle. The features hold addresses of this object's
        // members, so a UiHost must stay where it was constructed.
        instanceAccess = { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance.get()) };
        parentFeature = { LV2_UI__parent, reinterpret_cast<void*> (parent) };
        resizeFeature = { LV2_UI__resize, &resizeFeatureData };
        touchFeature = { LV2_UI__touch, &touchFeatureData };
        // LV2 requires the feature array to end with a null entry.
        features = { &world.urids.mapFeature, &instanceAccess, &parentFeature, &resizeFeature, &touchFeature, nullptr };
        pluginUri = lilv_node_as_uri (lilv_plugin_get_uri (instance.getPlugin()));
    }

    // Cleans up the UI before destroying the parent window and closing the display, so the UI's
    // windows go before their parent and the connection.
    ~UiHost()
    {
        close();
        if (display != nullptr)
        {
            XDestroyWindow (display, parent);
            XCloseDisplay (display);
        }
    }

    // Instantiates the UI with an empty bundle path and write as its port callback, and the UI
    // fills in widget. Success needs the idle interface and a widget that becomes viewable within
    // waitFor's limit. A missing resize interface is left for the tests to catch.
    bool open()
    {
        if (descriptor == nullptr)
            return false;
        widget = nullptr;
        handle = descriptor->instantiate (descriptor, pluginUri.c_str(), "", &UiHost::write, this, &widget, features.data());
        if (handle == nullptr)
            return false;
        idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        resizeInterface = static_cast<const LV2UI_Resize*> (descriptor->extension_data (LV2_UI__resize));
        return idleInterface != nullptr && waitFor ([this] { return isViewable(); });
    }

    // The 50 ms of idling drains the X events caused by tearing the UI down, so a window count
    // taken right after close sees the result.
    void close()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);
        handle = nullptr;
        idleFor (50);
    }

    // Runs one idle of the UI, if open, then reads and discards every pending event on the host's
    // own connection.
    void idle()
    {
        if (handle != nullptr)
            idleInterface->idle (handle);
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
        }
    }

    // Idles about every 5 ms until the time is up. With 0 ms it does not idle at all.
    void idleFor (int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            idle();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    /** Idles until the condition holds, for five seconds at most. */
    bool waitFor (const std::function<bool()>& condition)
    {
        // 1000 tries with a 5 ms sleep each come to at least five seconds. The condition is
        // checked after each idle, never before the first.
        for (int i = 0; i < 1000; ++i)
        {
            idle();
            if (condition())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return false;
    }

    XWindowAttributes widgetAttributes() const
    {
        // Zeroed first, so a widget that has not been set reads as width 0 and map_state
        // IsUnmapped.
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, reinterpret_cast<Window> (widget), &attributes);
        return attributes;
    }

    // IsViewable needs the widget and all its ancestors mapped, which is why the constructor maps
    // the parent.
    bool isViewable() const { return widget != nullptr && widgetAttributes().map_state == IsViewable; }

    /** A point of the widget in root coordinates. */
    std::pair<int, int> onScreen (int x, int y) const
    {
        // XTest moves the pointer in root coordinates, so points inside the widget must be
        // translated first.
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates (display, reinterpret_cast<Window> (widget), DefaultRootWindow (display), x, y, &rx, &ry, &child);
        return { rx, ry };
    }

    // The fields below are public so the tests can read the display, the UI handle, the resize
    // interface, and the events and size requests in the order they arrived.
    Display* display = nullptr;
    Window parent = 0;
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = nullptr;
    const LV2UI_Resize* resizeInterface = nullptr;
    std::vector<HostEvent> events;
    std::vector<std::pair<int, int>> requestedSizes;

private:
    // Only 4-byte writes with protocol 0, the plain float of a control port, are recorded.
    // Anything else is ignored.
    static void write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        if (size == sizeof (float) && protocol == 0)
            static_cast<UiHost*> (controller)->events.push_back ({ HostEvent::write, port, *static_cast<const float*> (buffer) });
    }

    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    std::string pluginUri;
    // These structures must outlive the UI, because features points at them.
    LV2UI_Resize resizeFeatureData {};
    LV2UI_Touch touchFeatureData {};
    LV2_Feature instanceAccess {}, parentFeature {}, resizeFeature {}, touchFeature {};
    std::vector<const LV2_Feature*> features;
};

// Members are built in declaration order, so world, then instance, then host. They are destroyed
// in reverse, so the UI is closed while the plug-in instance still exists.
class UiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (instance.isValid());
        ASSERT_NE (host.display, nullptr) << "no X display";
    }

    World world;
    Instance instance { world, kStereoUri };
    UiHost host { world, instance };
};

//==============================================================================
TEST_F (UiTest, OpensResizesAndClosesTwentyTimesWithoutLeavingAWindow)
{
    // The first opening starts what the framework keeps for the process.
    ASSERT_TRUE (host.open());
    // The baseline is counted after a first open and close, so that the windows the framework
    // keeps for the process are not taken for leaks.
    host.close();
    const auto windowsBefore = countWindows (host.display, DefaultRootWindow (host.display));

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        host.requestedSizes.clear();
        ASSERT_TRUE (host.open());

        // The editor tells the host its size, in the editor's proportions.
        ASSERT_FALSE (host.requestedSizes.empty());
        // 780/577 ≈ 1.352, so a 540-wide request should be about 399 high.
        const auto [width, height] = host.requestedSizes.back();
        EXPECT_GE (width, 540);
        EXPECT_NEAR ((double) width / height, 780.0 / 577.0, 0.01);

        // The host resizes: the editor follows, keeping its proportions.
        ASSERT_NE (host.resizeInterface, nullptr);
        // 1000/740 ≈ 1.351, inside the editor's proportions, so the widget is expected to take
        // exactly 1000 in width.
        host.resizeInterface->ui_resize (host.handle, 1000, 740);
        EXPECT_TRUE (host.waitFor ([&] { return host.widgetAttributes().width == 1000; }));

        // A size below the editor's limits is answered with the size it took.
        host.requestedSizes.clear();
        // 300×200 is narrower than the editor's 540 minimum, so the editor answers with a new size
        // request of its own, which is checked for width and ratio.
        host.resizeInterface->ui_resize (host.handle, 300, 200);
        ASSERT_TRUE (host.waitFor ([&] { return ! host.requestedSizes.empty(); }));
        EXPECT_GE (host.requestedSizes.back().first, 540);
        EXPECT_NEAR ((double) host.requestedSizes.back().first / host.requestedSizes.back().second, 780.0 / 577.0, 0.01);
        host.close();
    }

    // Twenty open and close rounds must leave the same number of windows as the baseline.
    EXPECT_EQ (countWindows (host.display, DefaultRootWindow (host.display)), windowsBefore);
}

TEST_F (UiTest, DraggingTheDialWritesDriveBetweenTheHostsGrabAndRelease)
{
    ASSERT_TRUE (host.open());
    const auto drive = instance.portIndex ("vx_k19_drive_s");
    const auto attributes = host.widgetAttributes();

    // The middle of the dial on the editor's 700-unit design canvas.
    const double scale = attributes.width / 700.0;
    // The dial's centre is at (233, 230) on the 700-unit design canvas. For a 1000-wide widget the
    // scale is about 1.4286, giving about (332, 328).
    auto [x, y] = host.onScreen ((int) (233 * scale), (int) (230 * scale));
    // Screen −1 means the current screen. Idling between the motion and the press lets the UI see
    // the pointer arrive before the button goes down.
    XTestFakeMotionEvent (host.display, -1, x, y, CurrentTime);
    host.idleFor (50);
    XTestFakeButtonEvent (host.display, 1, True, CurrentTime);
    host.idleFor (50);
    // Ten upward moves of 6 px each, 60 px in all, with 20 ms of idle after each.
    for (int step = 1; step <= 10; ++step)
    {
        XTestFakeMotionEvent (host.display, -1, x, y - 6 * step, CurrentTime);
        host.idleFor (20);
    }
    XTestFakeButtonEvent (host.display, 1, False, CurrentTime);
    ASSERT_TRUE (host.waitFor ([&] { return ! host.events.empty() && host.events.back().kind == HostEvent::release; }));

    // At least a grab, one write and a release are expected.
    ASSERT_GE (host.events.size(), 3u);
    EXPECT_EQ (host.events.front().kind, HostEvent::grab);
    EXPECT_EQ (host.events.front().port, drive);
    EXPECT_EQ (host.events.back().port, drive);
    float last = 0.0f;
    // Every event between the grab and the release must be a write to DRIVE, with values that
    // never decrease, and last keeps the final one.
    for (size_t i = 1; i + 1 < host.events.size(); ++i)
    {
        const auto& e = host.events[i];
        EXPECT_EQ (e.kind, HostEvent::write) << "event " << i;
        EXPECT_EQ (e.port, drive) << "event " << i;
        EXPECT_GE (e.value, last) << "event " << i;
        last = e.value;
    }
    EXPECT_GT (last, 0.5f) << "the drag moved DRIVE up";

    // The Up key steps DRIVE by 1 dB, again as one gesture.
    host.events.clear();
    // A single key press and release should give exactly grab, one write of the previous value +
    // 1, and release.
    XTestFakeKeyEvent (host.display, XKeysymToKeycode (host.display, XK_Up), True, CurrentTime);
    XTestFakeKeyEvent (host.display, XKeysymToKeycode (host.display, XK_Up), False, CurrentTime);
    ASSERT_TRUE (host.waitFor ([&] { return host.events.size() >= 3 && host.events.back().kind == HostEvent::release; }));
    ASSERT_EQ (host.events.size(), 3u);
    EXPECT_EQ (host.events[0].kind, HostEvent::grab);
    EXPECT_EQ (host.events[1].kind, HostEvent::write);
    EXPECT_EQ (host.events[1].port, drive);
    EXPECT_NEAR (host.events[1].value, last + 1.0f, 1.0e-4f);
    EXPECT_EQ (host.events[2].kind, HostEvent::release);
}

// After a state from before there were control ports the host's ports hold
// its defaults: the UI tells the host the values the plug-in plays with.
TEST_F (UiTest, TellsTheHostTheValuesAnOldStateBroughtBack)
{
    LilvState* state = lilv_state_new_from_file (world.get(), &world.urids.mapFeatureData, nullptr,
                                                 K19VARN_LV2_TEST_DATA "/state-0.1.0/state.ttl");
    ASSERT_NE (state, nullptr);
    instance.restoreState (state);
    lilv_state_free (state);
    // One 512-frame block runs after the old state is restored and before the UI opens.
    instance.process (makeProgram (2, 512));

    ASSERT_TRUE (host.open());
    host.idleFor (100);
    // Only the last value written to each port is kept. Exactly the three parameter ports must be
    // written, with the old state's settings 9.3, 0 and 7.5.
    std::map<uint32_t, float> written;
    for (const auto& e : host.events)
        if (e.kind == HostEvent::write)
            written[e.port] = e.value;

    EXPECT_EQ (written.size(), 3u);
    EXPECT_NEAR (written[instance.portIndex ("vx_k19_drive_s")], 9.3f, 1.0e-4f);
    EXPECT_EQ (written[instance.portIndex ("vx_k19_flavor_s")], 0.0f);
    EXPECT_NEAR (written[instance.portIndex ("vx_k19_trim_s")], 7.5f, 1.0e-4f);
}
} // namespace
