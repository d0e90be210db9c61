/*
 * Builds the DRIVE dial for a snapshot. When "drive" is given, it is written into the processor's
 * parameter before the dial attaches to that parameter. The dial then gets the signal and
 * clip-ring levels it draws, at -140 and 0 dB when those settings are absent.
 */
#include "ControlSnapshots.h"

#include "controls/DriveDial.h"
#include "processor/Globals.h"

namespace ControlSnapshots
{
std::unique_ptr<juce::Component> createDriveDial (Setup& setup)
{
    if (setup.settings.containsKey ("drive"))
        setParameter (setup.processor, pDriveSldr, getFloat (setup.settings, "drive", 0.0f));

    auto dial = std::make_unique<DriveDial> (setup.theme, *setup.processor.parameterState.getParameter (pDriveSldr),
                                             &setup.processor.undoManager);
    dial->signalDb = getFloat (setup.settings, "signal", -140.0f);
    dial->clipRingDb = getFloat (setup.settings, "clip", 0.0f);
    return dial;
}
} // namespace ControlSnapshots
