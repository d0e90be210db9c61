#include "processor/ABSlotManager.h"

ABSlotManager::ABSlotManager (juce::AudioProcessorValueTreeState& state)
    : parameterState (state),
      slotA (state.copyState()),
      slotB (state.copyState())
{
}

void ABSlotManager::toggleActive()
{
}

void ABSlotManager::copyActiveToInactive()
{
}
