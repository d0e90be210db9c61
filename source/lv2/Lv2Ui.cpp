// The host-driven event loop below needs the framework's X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "lv2/Lv2Plugin.h"

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <set>
#include <thread>
#include <utility>

namespace Varn::Lv2
{
namespace
{
const void* featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

/**
    The editor inside the host's window. Everything the editor changes
    reaches the host as a write to the control port, between the touch
    feature's grab and release when it is a gesture, so the host records
    automation, marks its session changed and moves its own controls. The
    host's changes reach the editor through the processor, which takes them
    from the ports while it runs.
*/
class UiInstance : private juce::Component,
                   private juce::ComponentListener,
                   private juce::AudioProcessorListener
{
public:
    UiInstance (PluginInstance& pluginToUse, LV2UI_Write_Function writeToUse, LV2UI_Controller controllerToUse,
                void* parent, const LV2UI_Resize* hostResizeToUse, const LV2UI_Touch* touchToUse, LV2UI_Widget* widget)
        : plugin (pluginToUse),
          write (writeToUse),
          controller (controllerToUse),
          hostResize (hostResizeToUse),
          touch (touchToUse),
          editor (plugin.getProcessor().createEditorIfNeeded())
    {
        setOpaque (true);
        if (editor == nullptr)
            return;

        addAndMakeVisible (*editor);
        setSize (editor->getWidth(), editor->getHeight());
        addToDesktop (0, parent);
        *widget = getWindowHandle();
        setVisible (true);

        editor->addComponentListener (this);
        plugin.getProcessor().addListener (this);
        requestHostResize();
    }

    ~UiInstance() override
    {
        plugin.getProcessor().removeListener (this);

        // A gesture cut short by closing still ends for the host.
        for (const auto port : grabbed)
            if (touch != nullptr)
                touch->touch (touch->handle, port, false);

        if (editor != nullptr)
        {
            editor->removeComponentListener (this);
            plugin.getProcessor().editorBeingDeleted (editor.get());
        }
    }

    bool isValid() const noexcept { return editor != nullptr; }

    int idle()
    {
        eventLoop->processPendingEvents();

        if (std::exchange (answerHostsSize, false))
            requestHostResize();

        // Control inputs whose host value the processor does not hold (a
        // state from before there were control ports, or the default preset
        // of a new instance): the host learns the processor's value.
        const auto& parameters = plugin.getProcessor().getParameters();
        for (const auto& port : plugin.getPorts())
            if (port.isControlInput() && plugin.takeOutOfDate (port.index))
                writePort (port.index, portValueOf (port, *parameters[port.parameter]));
        return 0;
    }

    int resizeFromHost (int width, int height)
    {
        {
            const juce::ScopedValueSetter<bool> scope (hostRequestedResize, true);
            setSize (width, height);
        }

        // The editor keeps its proportions and limits. A size it could not
        // take is answered with the one it took, once the host's call has
        // returned (a host may ignore requests made from inside it).
        if (editor->getWidth() != width || editor->getHeight() != height)
            answerHostsSize = true;
        return 0;
    }

private:
    void resized() override
    {
        if (editor == nullptr)
            return;
        const juce::ScopedValueSetter<bool> scope (hostRequestedResize, true);
        editor->setBoundsConstrained (getLocalBounds());
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized && ! hostRequestedResize)
            requestHostResize();
    }

    void requestHostResize()
    {
        setSize (editor->getWidth(), editor->getHeight());
        if (hostResize != nullptr && hostResize->ui_resize != nullptr)
            hostResize->ui_resize (hostResize->handle, getWidth(), getHeight());
    }

    /** Only the host's UI thread may talk to the host; changes on the audio
        thread came from the host's ports in the first place. */
    bool onUiThread() const noexcept { return std::this_thread::get_id() == uiThread; }

    void writePort (uint32_t port, float value)
    {
        write (controller, port, sizeof (float), 0, &value);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int index, float) override
    {
        if (! onUiThread())
            return;
        if (const auto* port = plugin.portOfParameter (index))
            writePort (port->index, portValueOf (*port, *processor->getParameters()[index]));
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (const auto* port = plugin.portOfParameter (index); port != nullptr && onUiThread())
        {
            grabbed.insert (port->index);
            if (touch != nullptr)
                touch->touch (touch->handle, port->index, true);
        }
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (const auto* port = plugin.portOfParameter (index); port != nullptr && onUiThread())
        {
            grabbed.erase (port->index);
            if (touch != nullptr)
                touch->touch (touch->handle, port->index, false);
        }
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // The host's UI thread becomes the message thread while this UI exists.
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> eventLoop;

    PluginInstance& plugin;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Resize* const hostResize;
    const LV2UI_Touch* const touch;
    const std::thread::id uiThread = std::this_thread::get_id();

    std::set<uint32_t> grabbed;
    bool hostRequestedResize = false, answerHostsSize = false;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

UiInstance* uiOf (LV2UI_Handle handle)
{
    return static_cast<UiInstance*> (handle);
}

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    auto* plugin = static_cast<PluginInstance*> (const_cast<void*> (featureData (features, LV2_INSTANCE_ACCESS_URI)));
    auto* parent = const_cast<void*> (featureData (features, LV2_UI__parent));
    if (plugin == nullptr || parent == nullptr || findLayoutOfUri (pluginUri) == nullptr)
        return nullptr;

    const juce::SharedResourcePointer<juce::HostDrivenEventLoop> eventLoop;
    auto ui = std::make_unique<UiInstance> (*plugin, write, controller, parent,
                                            static_cast<const LV2UI_Resize*> (featureData (features, LV2_UI__resize)),
                                            static_cast<const LV2UI_Touch*> (featureData (features, LV2_UI__touch)),
                                            widget);
    return ui->isValid() ? ui.release() : nullptr;
}

void cleanupUi (LV2UI_Handle handle)
{
    const juce::SharedResourcePointer<juce::HostDrivenEventLoop> eventLoop;
    delete uiOf (handle);
}

const void* uiExtensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle h) { return uiOf (h)->idle(); } };
    static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle h, int width, int height) { return uiOf (h)->resizeFromHost (width, height); } };

    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idle;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resize;
    return nullptr;
}
} // namespace
} // namespace Varn::Lv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    static const std::string uri = Varn::Lv2::uiUri().toStdString();
    static const LV2UI_Descriptor descriptor {
        uri.c_str(),
        Varn::Lv2::instantiateUi,
        Varn::Lv2::cleanupUi,
        [] (LV2UI_Handle, uint32_t, uint32_t, uint32_t, const void*) {}, // host values arrive through the processor
        Varn::Lv2::uiExtensionData
    };
    return index == 0 ? &descriptor : nullptr;
}
