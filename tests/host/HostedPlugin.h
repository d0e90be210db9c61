#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace HostTest
{
enum class Format
{
    vst3,
    lv2
};

juce::String formatName (Format format);

/** The plug-in's own parameter IDs, in the order it declares them. */
extern const char* const kParameterIds[5];

/** Loads the built bundle of a format through JUCE's hosting, as a DAW
    does. Returns nothing and sets error when the bundle is missing or does
    not load. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (Format format, double sampleRate, int blockSize,
                                                       juce::String& error);

/** The ID under which a host of this format lists a plug-in parameter: VST3
    hosts see a number derived from the ID (the one they store automation
    and projects under); JUCE's LV2 host prefixes a control port's symbol
    with "sym:". */
juce::String hostParameterId (Format format, const juce::String& pluginId);

/** The hosted parameter for a plug-in parameter ID, or nullptr. */
juce::HostedAudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, Format format,
                                                    const juce::String& pluginId);

/** Sets a parameter as a host's text entry would: the plug-in (VST3) or the
    port range (LV2) turns the text into a value; a list of items (an LV2
    enumeration) takes an item's number as well. */
void setFromText (juce::HostedAudioProcessorParameter& parameter, const juce::String& text);

/** Runs the message loop for a while, so that callbacks a plug-in or host
    posts asynchronously are delivered. */
void pumpMessages (int milliseconds);

/** Installs the host's X error handler (see HostXErrors.cpp), before any
    plug-in loads. */
void installXErrorHandler();

/** How many X errors of a plug-in's own connection have reached the host's
    error handler (a desktop toolkit's handler ends the host on them). */
int xErrorsReachingTheHostFromPlugins();
} // namespace HostTest

// Readable failure messages for JUCE strings.
namespace juce
{
inline void PrintTo (const String& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo (const StringArray& texts, std::ostream* os)
{
    *os << "{ \"" << texts.joinIntoString ("\", \"").toStdString() << "\" }";
}
} // namespace juce
