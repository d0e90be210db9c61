// The stand-alone application: the framework's plug-in window and audio
// player, plus what a user without a working sound card needs to hear about.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "look/VarnMessageBox.h"

namespace
{
/** The application's window. The framework gives the keys to the window
    itself when it is activated and what had them last is hidden (a button of
    a panel the about overlay covers); keys are the editor's business. */
class ApplicationWindow : public juce::StandaloneFilterWindow
{
public:
    using juce::StandaloneFilterWindow::StandaloneFilterWindow;

    void focusGained (FocusChangeType cause) override
    {
        juce::StandaloneFilterWindow::focusGained (cause);
        if (auto* content = getContentComponent())
            for (auto* child : content->getChildren())
                if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (child))
                    editor->grabKeyboardFocus();
    }
};

class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        window = std::make_unique<ApplicationWindow> (
            getApplicationName(), juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            properties.getUserSettings(), false);
        window->setVisible (true);

        // The device manager opens the first device type that lists devices;
        // when none opens, the settings would only say "<< none >>".
        if (window->getDeviceManager().getCurrentAudioDevice() == nullptr)
            juce::MessageManager::callAsync ([safeWindow = juce::Component::SafePointer<juce::Component> (window.get())] {
                if (safeWindow != nullptr)
                    VarnMessageBox::show (getNoDeviceTitle(), getNoDeviceText(), safeWindow.getComponent());
            });
    }

    void shutdown() override
    {
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

    static juce::String getNoDeviceTitle() { return "No audio device"; }

    static juce::String getNoDeviceText()
    {
        return "K19 Varn could not open an audio device, so it hears and plays nothing.\n\n"
               "Choose one under Options > Audio/MIDI Settings. "
               "For JACK or PipeWire's JACK, start the server first; K19 Varn then finds it.";
    }

private:
    juce::ApplicationProperties properties;
    std::unique_ptr<ApplicationWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
