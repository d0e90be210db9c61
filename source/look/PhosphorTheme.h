#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

/** Colour and type of the whole editor: one amber hue on a near-black
    ground, addressed by brightness level (0.18 faint .. 0.95 hot) and shifted
    up or down the ramp by the INTENSITY setting. One per editor window. */
class PhosphorTheme
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void themeChanged() = 0;
    };

    /** Typeface from the embedded VT323 display font. */
    PhosphorTheme();

    /** Typeface from the given font file data; when the platform cannot make
        a typeface of it, `typeface` stays null and the fonts fall back to the
        default sans-serif family. */
    explicit PhosphorTheme (const juce::MemoryBlock& fontData);

    /** Colour of a brightness level with the intensity applied. Level 0.95 is
        the hot colour at every intensity. */
    juce::Colour getColor (float level) const noexcept;

    /** The display font for a nominal size: height = size * 1.15 * 1.18. */
    juce::Font getFont (float size) const;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Maps an INTENSITY percentage to the level offset and notifies the
        listeners when the offset really changed. Returns whether it did. */
    bool setIntensity (float percent);

    float getLevelOffset() const noexcept { return levelOffset; }

    static constexpr juce::uint32 hotColour = 0xFFFFEEC2;
    static constexpr float hotLevel = 0.95f;

    const juce::Colour background { 0xFF0A0800 };
    const juce::Typeface::Ptr typeface;

private:
    float levelOffset = 0.0f;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorTheme)
};
