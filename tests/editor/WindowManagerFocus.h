#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What a window manager does when the user clicks a window's frame: the
    keyboard goes to that top-level window itself, whatever inside it had it. */
void giveKeysToTopLevelWindow (juce::ComponentPeer& topLevel);
