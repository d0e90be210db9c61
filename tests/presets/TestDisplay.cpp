// Two tests put the browser in a real window. The test display may run
// without a window manager, whose atoms the framework reads once, when it
// first connects: they are made before that, as the program starts. (Kept
// apart from the tests: X11's headers define names such as KeyPress.)

#include <juce_core/juce_core.h> // JUCE_LINUX

#include "WindowManagerAtoms.h"

namespace
{
[[maybe_unused]] const bool atomsMade = [] {
    Varn::Testing::createWindowManagerAtoms();
    return true;
}();
} // namespace
