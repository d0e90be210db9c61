/*
 * Builds the flavor selector for a snapshot, bound to the processor's flavor parameter and its
 * undo manager.
 */
#include "ControlSnapshots.h"

#include "controls/FlavorSelector.h"
#include "processor/Globals.h"

namespace ControlSnapshots
{
std::unique_ptr<juce::Component> createFlavorSelector (Setup& setup)
{
    // Without a "flavor" setting the parameter keeps whatever value it already holds.
    if (setup.settings.containsKey ("flavor"))
        setParameter (setup.processor, pFlavorSldr, getFloat (setup.settings, "flavor", 1.0f));

    return std::make_unique<FlavorSelector> (setup.theme, *setup.processor.parameterState.getParameter (pFlavorSldr),
                                             &setup.processor.undoManager);
}
} // namespace ControlSnapshots
