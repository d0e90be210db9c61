#pragma once

#include <juce_graphics/juce_graphics.h>

/** Text that users write (preset and folder names) may be in any script,
    while the display font covers Latin only. The user-text typeface draws
    each character from the display font where it has it, then from the
    symbol font, then from the first font of the system that has it (found
    through fontconfig, cached per character); a character no font has is
    left out, as before. Text the product writes keeps the display font. */
namespace Varn::UserTextFont
{
/** The display font's size and style, drawn with the user-text typeface. */
juce::Font fromDisplayFont (const juce::Font& displayFont);

/** Whether the character can be drawn by any font of the chain. */
bool canDraw (juce::juce_wchar c);
} // namespace Varn::UserTextFont
