/*
 * Registers each snapshotable control by name with its design bounds, help text and factory, and
 * renders one control alone into an image. render builds a fresh theme, look-and-feel and
 * processor for each call and hands them to the entry's factory through Setup. It then places the
 * result in a Stage, which scales it from design units to pixels over the theme's background. The
 * helpers getFloat and setParameter let the factories read settings and push them into the
 * processor's parameters.
 */
#include "ControlSnapshots.h"

#include "controls/DriveDial.h"
#include "controls/FlavorSelector.h"
#include "controls/ReadoutPanel.h"
#include "look/PhosphorLookAndFeel.h"

namespace ControlSnapshots
{
// Each control's factory lives in a snapshot file of its own.
std::unique_ptr<juce::Component> createDriveDial (Setup&);
std::unique_ptr<juce::Component> createFlavorSelector (Setup&);
std::unique_ptr<juce::Component> createTrimKnob (Setup&);
std::unique_ptr<juce::Component> createReadoutPanel (Setup&);

const std::vector<Entry>& entries()
{
    // Built once on the first call and never changed, so the pointers that find returns stay valid
    // for the rest of the program.
    static const std::vector<Entry> table {
        { "drive-dial", DriveDial::getDesignBounds(), "DRIVE dial with signal arc and clip ring", "signal=<peak dBFS, -140> clip=<clip depth dB, 0> drive=<DRIVE dB>", createDriveDial },
        { "flavor-selector", FlavorSelector::getDesignBounds(), "FLAVOR radio choices", "flavor=<0 VINTAGE, 1 MODERN, 2 SHARP>", createFlavorSelector },
        { "trim-knob", { 446, 193, 56, 56 }, "the TRIM knob (as the readout panel places it)", "trim=<dB 0..30>", createTrimKnob },
        { "readout-panel", ReadoutPanel::getDesignBounds(), "the readout panel with the TRIM knob and reset button", "pk, depth, clip, tp, tpmax, lufs, lra, lfe, balf, bals, balh, match (LU; absent: no value), matchon=0|1, "
                                                                                                                     "valid=0|1 (a gated loudness block exists), bus=stereo|5.1|7.1.4, trim=<dB>",
          createReadoutPanel },
    };
    return table;
}

const Entry* find (const juce::String& name)
{
    // A linear search by exact name; when nothing matches it returns nullptr, which callers must
    // check.
    for (const auto& entry : entries())
        if (name == entry.name)
            return &entry;
    return nullptr;
}

float getFloat (const Settings& settings, const char* key, float fallback)
{
    // A present but non-numeric value gives whatever getFloatValue parses, for example 0 for
    // "abc", not the fallback.
    return settings.containsKey (key) ? settings[key].getFloatValue() : fallback;
}

void setParameter (PluginProcessor& processor, const juce::String& id, float value)
{
    // Unknown ids are skipped. The value is in the parameter's own units and is converted to 0..1
    // for the host call; for a linear 0..30 range, 15 becomes 0.5.
    if (auto* parameter = processor.parameterState.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

namespace
{
/** The ground, with the control placed at its design origin and scaled. */
class Stage : public juce::Component
{
public:
    Stage (PhosphorTheme& t, std::unique_ptr<juce::Component> c, juce::Rectangle<int> design, float scale)
        : theme (t), control (std::move (c))
    {
        addAndMakeVisible (*control);
        // The control keeps its design size and is scaled by the transform, so it lays itself out
        // as in the editor.
        control->setBounds (0, 0, design.getWidth(), design.getHeight());
        control->setTransform (juce::AffineTransform::scale (scale));
        // The stage takes the scaled size; a 56-unit knob at 780/700 becomes round(62.4) = 62
        // pixels.
        setSize (juce::roundToInt ((float) design.getWidth() * scale), juce::roundToInt ((float) design.getHeight() * scale));
    }

    // Detaches the control from any look-and-feel before the control is destroyed.
    ~Stage() override { control->setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (theme.background); }

private:
    PhosphorTheme& theme;
    std::unique_ptr<juce::Component> control;
};
} // namespace

juce::Image render (const Entry& entry, const Settings& settings, float scale, float intensity)
{
    PhosphorTheme theme;
    theme.setIntensity (intensity);
    PhosphorLookAndFeel laf (theme);
    PluginProcessor processor;
    Setup setup { theme, processor, settings };

    juce::Image image;
    {
        // The inner scope destroys the stage, and the control with it, while laf, theme and
        // processor, which the control refers to, still exist.
        Stage stage (theme, entry.create (setup), entry.designBounds, scale);
        stage.setLookAndFeel (&laf);
        // Children are included, at scale 1, because the scale is already in the control's
        // transform.
        image = stage.createComponentSnapshot (stage.getLocalBounds(), true, 1.0f);
        stage.setLookAndFeel (nullptr);
    }
    return image;
}
} // namespace ControlSnapshots
