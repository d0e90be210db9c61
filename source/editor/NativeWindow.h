#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** What the framework does not keep current for an editor embedded in a
    host's window: where the window really is on the screen (a host moving
    its own window sends the embedded one no event, so the framework's
    position goes stale) and whether the keyboard focus sits in the host's
    window around the editor. Answers come from the window system itself,
    on the message thread. */
namespace NativeWindow
{
/** Keeps the window system's errors about the editor's windows from the
    host's error handler (some end the host); see the implementation. */
void guardHostAgainstWindowErrors();

/** The component's native window on the screen, in logical pixels; nothing
    when it has no window or the platform gives no answer. */
std::optional<juce::Rectangle<int>> getScreenBounds (const juce::Component&);

enum class Focus
{
    unknown,   // no window, or the platform gives no answer
    elsewhere, // another application has the keyboard
    host,      // another window of this process (the host's) has it
    around,    // the window around this one has it (the host's plug-in window)
    inside     // this window has it
};

/** Where the keyboard focus is, seen from the component's native window. */
Focus getKeyboardFocus (const juce::Component&);

/** Whether the component's native window can be seen: it and every window
    around it are mapped (a host hides its plug-in window rather than
    closing the editor). True where the platform gives no answer. */
bool isViewable (const juce::Component&);

/** Hands the keyboard focus from the component's native window to the window
    around it (the host's), before the component's window goes: the host gets
    its keys back, and no focus event arrives for a window that is gone. */
void giveKeyboardFocusBack (const juce::Component&);
} // namespace NativeWindow
