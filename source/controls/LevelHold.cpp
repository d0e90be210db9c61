/*
 * Makes TRIM follow a decibel offset: start records TRIM in dB and opens one gesture, step sets it
 * to the recorded value plus the delta, and end closes the gesture.
 */
#include "LevelHold.h"

LevelHold::LevelHold (juce::RangedAudioParameter& trimParameter, juce::UndoManager* um)
    : trim (trimParameter), undoManager (um)
{
}

void LevelHold::start()
{
    // A repeated start closes the open gesture first, so begin and end calls stay paired.
    if (active)
        end();

    startDb = trim.convertFrom0to1 (trim.getValue());

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    trim.beginChangeGesture();
    active = true;
}

void LevelHold::step (float deltaDb)
{
    if (! active)
        return;

    const auto& range = trim.getNormalisableRange();
    const auto target = juce::jlimit (range.start, range.end, startDb + deltaDb);
    const auto norm = trim.convertTo0to1 (target);

    if (norm != trim.getValue())
        trim.setValueNotifyingHost (norm);
}

void LevelHold::end()
{
    if (! active)
        return;

    trim.endChangeGesture();
    active = false;
}
