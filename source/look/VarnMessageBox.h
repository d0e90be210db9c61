#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/**
    Every message box of the product: a warning with a title, a text and one
    OK button, drawn in the phosphor look (amber text on the dark ground,
    the display font, a small warning sign in a column of its own so that it
    never meets the text). It opens asynchronously; Return and Escape close
    it.
*/
class VarnMessageBox
{
public:
    /** Shows the box centred on `near`, or on the screen when it is null. */
    static void show (const juce::String& title, const juce::String& text, juce::Component* near = nullptr);

    /** The window show() puts on the screen, laid out but not shown: for
        pictures and for tests of its layout. */
    static std::unique_ptr<juce::Component> create (const juce::String& title, const juce::String& text,
                                                    juce::Component* near = nullptr);

    /** Where the title and text go instead of a window while this is set:
        tests read what the user would see. */
    using Sink = std::function<void (const juce::String& title, const juce::String& text)>;
    static Sink& sink();

    /** Where the warning sign is drawn in a box made by create(); the text
        starts right of it. */
    static juce::Rectangle<int> getIconArea (const juce::Component& box);
};
