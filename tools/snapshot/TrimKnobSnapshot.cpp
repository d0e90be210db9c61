/*
 * Builds the trim knob for a snapshot, first setting the trim parameter from the "trim" setting,
 * which defaults to 0.
 */
#include "ControlSnapshots.h"

#include "controls/TrimKnob.h"
#include "processor/Globals.h"

namespace ControlSnapshots
{
std::unique_ptr<juce::Component> createTrimKnob (Setup& setup)
{
    setParameter (setup.processor, pTrimSldr, getFloat (setup.settings, "trim", 0.0f));
    auto* trim = setup.processor.parameterState.getParameter (pTrimSldr);
    return std::make_unique<TrimKnob> (setup.theme, *trim, &setup.processor.undoManager);
}
} // namespace ControlSnapshots
