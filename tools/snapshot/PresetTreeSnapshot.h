#pragma once

#include <juce_graphics/juce_graphics.h>

/** The preset folder tree alone, over the editor's ground: three levels of
    folders, a drop highlight on one folder and an open name editor. */
juce::Image renderPresetTreeSnapshot (int width, int height, float intensity);
