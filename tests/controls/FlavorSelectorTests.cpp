/*
 * Tests FlavorSelector's three items (VINTAGE, MODERN, SHARP) on the FLAVOR parameter by sending
 * clicks and moves at design coordinates, which local converts to selector coordinates. A click on
 * an unselected item must report onFlavourChosen before the parameter moves, then set the
 * parameter in one gesture and one undo step, and then report onChange. Clicks on the selected
 * item or outside the hit areas do nothing. Further tests cover hover texts, host-driven changes
 * that call onChange but not onFlavourChosen, a radio-group accessibility tree, and the lit dot in
 * rendered snapshots.
 */
#include "ControlTestSupport.h"

#include "controls/FlavorSelector.h"
#include "processor/Globals.h"

#include <vector>

namespace
{
using ControlTest::mouseEvent;

const juce::String vintageText ("VINTAGE -- asymmetric warmth and harmonic richness  reach for body and width");
const juce::String modernText ("MODERN -- cleanest response, minimal coloration  reach for transparent loudness");
const juce::String sharpText ("SHARP -- defined edge, presence and transient focus  reach for snap and energy");

/** A design point in the selector's own coordinates. */
juce::Point<float> local (float x, float y)
{
    // The selector's top-left sits at design (16, 380). Example: (126, 408) becomes (110, 28).
    return { x - 16.0f, y - 380.0f };
}

// Records only gestures. Value notifications are ignored.
struct GestureLog : public juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }

    juce::AudioProcessorParameter& parameter;
    std::vector<bool> gestures;
};

class FlavorSelectorTest : public ControlTest::ProcessorFixture
{
protected:
    FlavorSelectorTest()
    {
        Varn::Testing::runPendingMessages();
        selector.setBounds (0, 0, 434, 55);
        // Host changes and clicks both reach onChange. Only clicks reach onFlavourChosen.
        selector.onChange = [this] (int index) { changes.push_back (index); };
        selector.onFlavourChosen = [this] (int from, int to) { chosen.push_back ({ from, to }); };
    }

    // FLAVOR holds the item index as a float, so it is rounded to 0, 1 or 2.
    int flavor() { return juce::roundToInt (valueOf (pFlavorSldr)); }

    // Waits only until FLAVOR in the parameter state matches the parameter, and then counts undo
    // steps.
    int undoSteps()
    {
        EXPECT_TRUE (Varn::Testing::pumpMessagesUntil ([this] {
            return std::abs ((float) processor.parameterState.getParameterAsValue (pFlavorSldr).getValue() - valueOf (pFlavorSldr)) < 1.0e-4f;
        }));
        return processor.undoManager.getUndoDescriptions().size();
    }

    void click (float designX, float designY, juce::ModifierKeys mods = ControlTest::leftButton())
    {
        // Down and up at the same point form one click, with the press recorded at that point.
        selector.mouseDown (mouseEvent (selector, local (designX, designY), mods, 1, local (designX, designY)));
        selector.mouseUp (mouseEvent (selector, local (designX, designY), mods, 1, local (designX, designY)));
    }

    // Must be declared before selector, which binds to it.
    juce::RangedAudioParameter& flavorParameter { parameter (pFlavorSldr) };
    FlavorSelector selector { theme, flavorParameter, &processor.undoManager };
    std::vector<int> changes;
    std::vector<std::pair<int, int>> chosen;
};
} // namespace

//==============================================================================
TEST_F (FlavorSelectorTest, ClickOnAnotherItemIsOneCompleteGesture)
{
    struct Case
    {
        const char* name;
        int from;
        float x, y;
        juce::ModifierKeys mods;
        int to;
    };

    // In design space the hit areas are x 81-171, 191-281 and 301-391, with y 396-435, left and
    // top inclusive. That is why 81, 280.9 and 434.9 still hit. The right button selects just as
    // the left one does.
    const Case cases[] {
        { "SHARP from MODERN", 1, 346.0f, 420.0f, ControlTest::leftButton(), 2 },
        { "VINTAGE at its left edge", 2, 81.0f, 396.0f, ControlTest::leftButton(), 0 },
        { "MODERN at its right edge, right button", 0, 280.9f, 434.9f, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setValue (pFlavorSldr, (float) c.from);
        const auto stepsBefore = undoSteps();
        changes.clear();
        chosen.clear();
        GestureLog log (flavorParameter);

        // The chosen callback comes before the parameter moves.
        selector.onFlavourChosen = [&] (int from, int to) {
            EXPECT_EQ (flavor(), c.from);
            chosen.push_back ({ from, to });
        };

        click (c.x, c.y, c.mods);

        EXPECT_EQ (flavor(), c.to);
        EXPECT_EQ (chosen, (std::vector<std::pair<int, int>> { { c.from, c.to } }));
        EXPECT_EQ (changes, std::vector<int> { c.to });
        EXPECT_EQ (log.gestures, (std::vector<bool> { true, false }));
        // Each changing click is exactly one undo step.
        EXPECT_EQ (undoSteps(), stepsBefore + 1);

        // Undo returns to the index before the click.
        processor.undoManager.undo();
        EXPECT_EQ (flavor(), c.from);
    }
}

TEST_F (FlavorSelectorTest, ClicksThatChangeNothing)
{
    struct Case
    {
        const char* name;
        float x, y;
    };

    // The right and bottom edges are exclusive, so 171 to 190.9, 281, 391 and 435 miss. Above 396
    // and left of 81 miss too.
    const Case cases[] {
        { "the selected item", 236.0f, 408.0f },
        { "the gap between VINTAGE and MODERN", 180.0f, 410.0f },
        { "the gap's right end", 190.9f, 410.0f },
        { "the gap between MODERN and SHARP", 281.0f, 410.0f },
        { "above the band", 236.0f, 390.0f },
        { "just above the band", 126.0f, 395.9f },
        { "the band's lower edge", 346.0f, 435.0f },
        { "right of SHARP", 391.0f, 410.0f },
        { "left of VINTAGE", 80.9f, 410.0f },
    };

    // One gesture log and one change list cover every case, so any stray gesture in any case shows
    // up.
    setValue (pFlavorSldr, 1.0f);
    const auto stepsBefore = undoSteps();
    changes.clear();
    GestureLog log (flavorParameter);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        click (c.x, c.y);

        EXPECT_EQ (flavor(), 1);
        EXPECT_TRUE (changes.empty());
        EXPECT_TRUE (chosen.empty());
        EXPECT_TRUE (log.gestures.empty());
    }

    // None of the clicks added an undo step.
    EXPECT_EQ (undoSteps(), stepsBefore);
}

TEST_F (FlavorSelectorTest, HoverTextsByItem)
{
    struct Case
    {
        float x, y;
        const juce::String& expected;
    };

    const juce::String empty;
    // Hover follows the same hit areas as clicks. Gaps and edges send an empty text.
    const Case cases[] {
        { 236.0f, 420.0f, modernText },
        { 126.0f, 408.0f, vintageText },
        { 170.9f, 396.0f, vintageText },
        { 171.0f, 410.0f, empty },
        { 180.0f, 410.0f, empty },
        { 191.0f, 434.9f, modernText },
        { 301.0f, 410.0f, sharpText },
        { 390.9f, 410.0f, sharpText },
        { 236.0f, 390.0f, empty },
        { 346.0f, 435.0f, empty },
    };

    std::vector<juce::String> sent;
    selector.onHoverText = [&] (const juce::String& text) { sent.push_back (text); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        sent.clear();
        selector.mouseMove (mouseEvent (selector, local (c.x, c.y)));
        ASSERT_EQ (sent.size(), 1u);
        EXPECT_EQ (sent.front(), c.expected);
    }

    sent.clear();
    // Leaving the selector clears the hover text with an empty string.
    selector.mouseExit (mouseEvent (selector, local (0.0f, 0.0f)));
    EXPECT_EQ (sent, std::vector<juce::String> { juce::String() });
}

TEST_F (FlavorSelectorTest, HostChangeRepaintsAndReports)
{
    setValue (pFlavorSldr, 0.0f);
    auto& probe = ControlTest::probeRepaints (selector);
    changes.clear();

    setValue (pFlavorSldr, 2.0f);

    EXPECT_GE (probe.requests, 1);
    // A host change still reports the new index through onChange.
    EXPECT_EQ (changes, std::vector<int> { 2 });
    EXPECT_EQ (selector.getSelectedIndex(), 2);
    EXPECT_TRUE (chosen.empty()); // only clicks report a choice
    selector.setCachedComponentImage (nullptr);
}

//==============================================================================
TEST_F (FlavorSelectorTest, AccessibleAsARadioGroup)
{
    // Handlers are made directly: a window of its own would need a window manager.
    setValue (pFlavorSldr, 1.0f);

    // Handlers are built directly. The group's value text is the selected item's name.
    const auto group = selector.createAccessibilityHandler();
    EXPECT_EQ (group->getRole(), juce::AccessibilityRole::group);
    EXPECT_EQ (group->getTitle(), "FLAVOR");
    ASSERT_NE (group->getValueInterface(), nullptr);
    EXPECT_EQ (group->getValueInterface()->getCurrentValueAsString(), "MODERN");
    EXPECT_TRUE (selector.isFocusContainer()); // so assistive technology lists the entries

    ASSERT_EQ (selector.getNumChildComponents(), 3);
    const char* names[] { "VINTAGE", "MODERN", "SHARP" };
    std::vector<std::unique_ptr<juce::AccessibilityHandler>> items;

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (names[i]);
        auto* child = dynamic_cast<FlavorSelector::AccessibleItem*> (selector.getChildComponent (i));
        ASSERT_NE (child, nullptr);
        EXPECT_TRUE (child->isVisible());
        // Each child's bounds equal that item's hit area, 110 pixels apart.
        EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (65 + 110 * i, 16, 90, 39)); // the hit area

        items.push_back (child->createAccessibilityHandler());
        EXPECT_EQ (items.back()->getRole(), juce::AccessibilityRole::radioButton);
        EXPECT_EQ (items.back()->getTitle(), names[i]);
        EXPECT_TRUE (items.back()->getCurrentState().isCheckable());
        // Only the selected index, MODERN, is reported as checked.
        EXPECT_EQ (items.back()->getCurrentState().isChecked(), i == 1);
    }

    const auto stepsBefore = undoSteps();
    GestureLog log (flavorParameter);
    changes.clear();

    // A press on an entry behaves like a click: one gesture, one undo step, and the chosen
    // callback with from 1 and to 2.
    EXPECT_TRUE (items[2]->getActions().invoke (juce::AccessibilityActionType::press));

    EXPECT_EQ (flavor(), 2);
    EXPECT_EQ (changes, std::vector<int> { 2 });
    EXPECT_EQ (chosen, (std::vector<std::pair<int, int>> { { 1, 2 } }));
    EXPECT_EQ (log.gestures, (std::vector<bool> { true, false }));
    EXPECT_EQ (undoSteps(), stepsBefore + 1);
    EXPECT_TRUE (items[2]->getCurrentState().isChecked());
    EXPECT_FALSE (items[1]->getCurrentState().isChecked());
    EXPECT_EQ (group->getValueInterface()->getCurrentValueAsString(), "SHARP");

    // Choosing the selected entry again changes nothing.
    EXPECT_TRUE (items[2]->getActions().invoke (juce::AccessibilityActionType::toggle));
    // The toggle is accepted but adds no gesture, since SHARP is already selected.
    EXPECT_EQ (log.gestures.size(), 2u);

    // The entries never take the mouse from the selector.
    selector.setVisible (true);
    // Hit-testing returns the selector itself, not a child, so mouse handling stays in the
    // selector.
    EXPECT_EQ (selector.getComponentAt (local (126.0f, 410.0f).toInt()), &selector);
}

//==============================================================================
namespace
{
juce::Colour pixelAtDesign (const juce::Image& image, float x, float y)
{
    // The same shift as local, then scaled to image pixels and rounded.
    const auto p = (juce::Point<float> (x, y) - juce::Point<float> (16.0f, 380.0f)) * ControlSnapshots::defaultScale;
    return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
}
} // namespace

TEST (FlavorSelectorPixels, OnlyTheSelectedDotIsLit)
{
    const auto* entry = ControlSnapshots::find ("flavor-selector");
    ASSERT_NE (entry, nullptr);
    // Item centres in design x: each hit area's left edge plus 45, half of its 90-pixel width.
    const float centres[] { 126.0f, 236.0f, 346.0f };

    for (int selected = 0; selected < 3; ++selected)
    {
        SCOPED_TRACE (selected);
        ControlSnapshots::Settings settings;
        settings.set ("flavor", juce::String (selected));
        const auto image = ControlSnapshots::render (*entry, settings);

        ASSERT_EQ (image.getWidth(), juce::roundToInt (434.0f * ControlSnapshots::defaultScale));

        for (int i = 0; i < 3; ++i)
        {
            // The dot for each item is sampled at design y 408.
            const auto dot = pixelAtDesign (image, centres[i], 408.0f);

            if (i == selected)
                EXPECT_GT (dot.getRed(), 200) << i;
            else
                EXPECT_LT (dot.getRed(), 40) << i;
        }
    }
}
