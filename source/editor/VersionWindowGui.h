#pragma once

#include "look/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessor;

/** The about window: logo, product, version, build date and format, with a
    link to the maker's site. Shown by the editor as an overlay over a
    blurred picture of itself; a click anywhere but the link closes it. */
class VersionWindowGui : public juce::Component,
                         public PhosphorTheme::Listener
{
public:
    VersionWindowGui (PluginProcessor& processor, PhosphorTheme& theme);
    ~VersionWindowGui() override;

    juce::HyperlinkButton link;
    juce::String versionText { JucePlugin_VersionString };
    juce::String buildDate;
    bool showing = false;
    int referenceHeight = 250;

    /** "VST3 plug-in for Linux" and the like. */
    juce::String getFormatLine() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Closes the overlay, as a click outside the link does. */
    void close();
    void themeChanged() override { repaint(); }

    void drawProceduralLogo (juce::Graphics&, juce::Rectangle<float> area);

private:
    PluginProcessor* processor;
    PhosphorTheme* theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionWindowGui)
};
