#include "processor/ABSlotManager.h"

ABSlotManager::ABSlotManager (juce::AudioProcessorValueTreeState& state)
    : parameterState (state),
      slotA (state.copyState()),
      slotB (state.copyState())
{
}

void ABSlotManager::toggleActive()
{
    auto& leaving = aActive ? slotA : slotB;
    auto& leavingStored = aActive ? slotAStored : slotBStored;
    auto& entering = aActive ? slotB : slotA;
    auto& enteringStored = aActive ? slotBStored : slotAStored;

    leaving = parameterState.copyState();
    leavingStored = true;
    aActive = ! aActive;

    // The first visit to a slot starts from the current sound.
    if (! enteringStored)
    {
        entering = parameterState.copyState();
        enteringStored = true;
    }

    replaceLiveState (entering);
}

void ABSlotManager::copyActiveToInactive()
{
    if (aActive)
    {
        slotB = parameterState.copyState();
        slotBStored = true;
    }
    else
    {
        slotA = parameterState.copyState();
        slotAStored = true;
    }
}

void ABSlotManager::replaceLiveState (const juce::ValueTree& slot)
{
    // A copy, so later edits of the live state never reach the slot.
    parameterState.replaceState (slot.createCopy());

    // replaceState clears the history already; an undo across a slot change
    // would mix the two settings, so make sure of it.
    if (auto* undo = parameterState.undoManager)
        undo->clearUndoHistory();
}
