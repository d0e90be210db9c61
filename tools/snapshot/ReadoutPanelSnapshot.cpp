/*
 * Builds the readout panel for a snapshot from string settings. The bus setting chooses the
 * panel's channel layout, the meter fields take any given values over the panel's own defaults,
 * and the match and validity flags are read from the settings.
 */
#include "ControlSnapshots.h"

#include "controls/ReadoutPanel.h"
#include "processor/Globals.h"

namespace ControlSnapshots
{
std::unique_ptr<juce::Component> createReadoutPanel (Setup& setup)
{
    const auto& s = setup.settings;
    setParameter (setup.processor, pTrimSldr, getFloat (s, "trim", 0.0f));
    auto* trim = setup.processor.parameterState.getParameter (pTrimSldr);

    const auto bus = s.containsKey ("bus") ? s["bus"] : juce::String ("stereo");
    // stereo or any other value gives the plain layout; 5.1 sets both surround flags; 7.1.4 also
    // sets the third.
    const auto surround = bus == "5.1" || bus == "7.1.4";
    auto panel = std::make_unique<ReadoutPanel> (setup.theme, *trim, surround, surround, bus == "7.1.4",
                                                 &setup.processor.undoManager);

    // getFloat falls back to the current field value, so a setting that is left out keeps the
    // panel's default reading.
    panel->peakInDb = getFloat (s, "pk", panel->peakInDb);
    panel->clipDepthDb = getFloat (s, "depth", panel->clipDepthDb);
    panel->clipPercent = getFloat (s, "clip", panel->clipPercent);
    panel->truePeakDb = getFloat (s, "tp", panel->truePeakDb);
    panel->truePeakMaxDb = getFloat (s, "tpmax", panel->truePeakMaxDb);
    panel->integratedLufs = getFloat (s, "lufs", panel->integratedLufs);
    panel->lraLu = getFloat (s, "lra", panel->lraLu);
    panel->lfePeakDb = getFloat (s, "lfe", panel->lfePeakDb);
    panel->clipBalanceFront = getFloat (s, "balf", panel->clipBalanceFront);
    panel->clipBalanceSurround = getFloat (s, "bals", panel->clipBalanceSurround);
    panel->clipBalanceHeight = getFloat (s, "balh", panel->clipBalanceHeight);
    // The match readout counts as valid as soon as the key is present; its value defaults to 0.
    panel->matchReadoutValid = s.containsKey ("match");
    panel->matchReadout = getFloat (s, "match", 0.0f);
    // Values above 0.5 switch these on, so "1" turns them on and "0" or a missing key leaves them
    // off.
    panel->matchEngaged = getFloat (s, "matchon", 0.0f) > 0.5f;
    panel->loudnessValid = getFloat (s, "valid", 0.0f) > 0.5f;
    return panel;
}
} // namespace ControlSnapshots
