/*
 * Shows three radio choices, handles their hovers and clicks, and exposes them as accessible radio
 * buttons, all in the editor's design coordinates. The selection is never stored; getSelectedIndex
 * reads it from the parameter each time. choose writes one complete gesture through the
 * ParameterAttachment. The attachment calls parameterChanged for both host changes and the
 * selector's own changes, which repaints and reports onChange. Invisible AccessibleItem children
 * sit over each item's hit area and route press and toggle into choose. As a theme listener, the
 * selector repaints whenever the theme changes.
 */
#include "FlavorSelector.h"

#include "look/VarnDraw.h"

#include <cmath>

namespace
{
// The tooltips are indexed the same way as kItems.
const std::array<juce::String, 3> kTooltips {
    "VINTAGE -- asymmetric warmth and harmonic richness  reach for body and width",
    "MODERN -- cleanest response, minimal coloration  reach for transparent loudness",
    "SHARP -- defined edge, presence and transient focus  reach for snap and energy"
};

// This coordinate, like the other two constants, is in design units, before paint's translation to
// local coordinates.
constexpr float ringY = 408.0f;
constexpr float ringRadius = 6.0f;
constexpr float labelBaseline = 429.0f;

// Hit areas: 90 wide around each centre, 20-unit gaps between them belong to no item.
constexpr float hitTop = 396.0f;
constexpr float hitBottom = 435.0f;
constexpr float hitHalfWidth = 45.0f;

juce::Rectangle<float> hitArea (int index)
{
    // For example, index 1 is centred at 236, so its area spans x 191 to 281 and y 396 to 435.
    const auto cx = FlavorSelector::kItems[(size_t) index].centreX;
    return { cx - hitHalfWidth, hitTop, 2.0f * hitHalfWidth, hitBottom - hitTop };
}
} // namespace

//==============================================================================
FlavorSelector::AccessibleItem::AccessibleItem (FlavorSelector& s, int i) : selector (s), index (i)
{
    // Mouse events pass through to the selector, whose own handlers do the hit testing.
    setInterceptsMouseClicks (false, false);
    setTitle (kItems[(size_t) index].label);
    setDescription (kTooltips[(size_t) index]);
    // The rectangle is moved into local coordinates; index 0 covers x 81 to 171 in design units,
    // which is 65 to 155 locally, starting at y 16, 90 by 39.
    setBounds (hitArea (index).translated ((float) -designX, (float) -designY).toNearestInt());
}

std::unique_ptr<juce::AccessibilityHandler> FlavorSelector::AccessibleItem::createAccessibilityHandler()
{
    class Handler : public juce::AccessibilityHandler
    {
    public:
        explicit Handler (AccessibleItem& item)
            : juce::AccessibilityHandler (item, juce::AccessibilityRole::radioButton,
                                          juce::AccessibilityActions()
                                              .addAction (juce::AccessibilityActionType::press, [&item] { item.select(); })
                                              .addAction (juce::AccessibilityActionType::toggle, [&item] { item.select(); })),
              owner (item)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            // Every item reports itself as checkable, and only the selected one reports itself as
            // checked.
            auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
            return owner.isSelected() ? state.withChecked() : state;
        }

    private:
        AccessibleItem& owner;
    };

    return std::make_unique<Handler> (*this);
}

bool FlavorSelector::AccessibleItem::isSelected() const
{
    // The result is worked out from the parameter on each call, so it can never drift from the
    // parameter.
    return selector.getSelectedIndex() == index;
}

void FlavorSelector::AccessibleItem::select()
{
    selector.choose (index);
}

//==============================================================================
FlavorSelector::FlavorSelector (PhosphorTheme& t, juce::RangedAudioParameter& flavorParameter, juce::UndoManager* undoManager)
    : theme (t),
      parameter (flavorParameter),
      attachment (
          flavorParameter, [this] (float) { parameterChanged(); }, undoManager)
{
    // There is one child per item, and each child's bounds are fixed in its own constructor.
    for (size_t i = 0; i < accessibleItems.size(); ++i)
    {
        accessibleItems[i] = std::make_unique<AccessibleItem> (*this, (int) i);
        addAndMakeVisible (*accessibleItems[i]);
    }

    setTitle ("FLAVOR");
    setDescription ("The shape the clipper gives to overs");
    // Being a focus container makes keyboard and screen-reader navigation step through the three
    // children as a group.
    setFocusContainerType (FocusContainerType::focusContainer);

    // This calls parameterChanged once with the current value; onChange is still empty at this
    // point, so only the repaint has any effect.
    attachment.sendInitialUpdate();
    theme.addListener (this);
}

FlavorSelector::~FlavorSelector()
{
    theme.removeListener (this);
}

int FlavorSelector::itemAt (juce::Point<float> p) noexcept
{
    // Half-open areas: the right and lower edges belong to no item.
    for (size_t i = 0; i < kItems.size(); ++i)
        if (hitArea ((int) i).contains (p))
            return (int) i;

    // Both the gaps between items and any point outside all three areas give -1.
    return -1;
}

const juce::String& FlavorSelector::hoverTextFor (int index)
{
    // A function-local static gives the empty case a string whose reference stays valid after the
    // call returns.
    static const juce::String none;
    return juce::isPositiveAndBelow (index, (int) kTooltips.size()) ? kTooltips[(size_t) index] : none;
}

int FlavorSelector::getSelectedIndex() const
{
    // The normalised value is converted back to its real value, rounded and clamped to 0..2; for
    // example, 1.4 gives 1 and 2.6 gives 2.
    const auto value = parameter.convertFrom0to1 (parameter.getValue());
    return juce::jlimit (0, (int) kItems.size() - 1, juce::roundToInt (value));
}

void FlavorSelector::parameterChanged()
{
    // This is called for host automation as well as for the selector's own choices.
    repaint();

    if (onChange)
        onChange (getSelectedIndex());
}

void FlavorSelector::choose (int index)
{
    const auto current = getSelectedIndex();

    // An index out of range, or the one already selected, is ignored: no callback, no gesture and
    // no undo entry.
    if (! juce::isPositiveAndBelow (index, (int) kItems.size()) || index == current)
        return;

    // This runs before the parameter is set, so a listener can still read the previous flavour
    // from the parameter.
    if (onFlavourChosen)
        onFlavourChosen (current, index);

    attachment.setValueAsCompleteGesture ((float) index);
}

//==============================================================================
void FlavorSelector::paint (juce::Graphics& g)
{
    // Paint works in design coordinates; the component's origin corresponds to design point (16,
    // 380).
    g.addTransform (juce::AffineTransform::translation ((float) -designX, (float) -designY));

    const auto selected = getSelectedIndex();
    for (int i = 0; i < (int) kItems.size(); ++i)
        drawItem (g, i, i == selected);
}

void FlavorSelector::drawItem (juce::Graphics& g, int index, bool selected)
{
    const auto cx = kItems[(size_t) index].centreX;
    const juce::Rectangle<float> ring (cx - ringRadius, ringY - ringRadius, 2.0f * ringRadius, 2.0f * ringRadius);
    const juce::String label (kItems[(size_t) index].label);

    g.setFont (theme.getFont (13.0f));

    if (selected)
    {
        // Only one item is selected at a time, so a single glow cache each for the ring and the
        // label is enough.
        VarnDraw::fillGlowCircleCached (g, selectedRingGlow, { cx, ringY }, ringRadius, theme.getColor (0.55f), 2);
        g.setColour (theme.getColor (0.70f));
        g.drawEllipse (ring, 1.0f);
        VarnDraw::drawGlowTextCached (g, selectedLabelGlow, label, cx, labelBaseline, 2.0f, theme.getColor (0.70f),
                                      juce::Justification::centred);
    }
    else
    {
        // An unselected item gets a dimmer, slightly thicker ring, and its label is drawn without
        // glow in the same colour.
        g.setColour (theme.getColor (0.30f));
        g.drawEllipse (ring, 1.2f);
        VarnDraw::drawLetterSpaced (g, label, cx, labelBaseline, 2.0f, juce::Justification::centred);
    }
}

void FlavorSelector::themeChanged()
{
    repaint();
}

//==============================================================================
void FlavorSelector::mouseMove (const juce::MouseEvent& e)
{
    if (onHoverText)
        onHoverText (hoverTextFor (itemAt (e.position + juce::Point<float> ((float) designX, (float) designY))));
}

void FlavorSelector::mouseExit (const juce::MouseEvent&)
{
    if (onHoverText)
        onHoverText ({});
}

void FlavorSelector::mouseDown (const juce::MouseEvent& e)
{
    const auto item = itemAt (e.position + juce::Point<float> ((float) designX, (float) designY));

    // A click in a gap between items, or outside all three, changes nothing.
    if (item >= 0)
        choose (item);
}

//==============================================================================
namespace
{
/** The chosen flavour's name, read-only; the entries are chosen through the children. */
class FlavorValueInterface : public juce::AccessibilityTextValueInterface
{
public:
    explicit FlavorValueInterface (FlavorSelector& s) : selector (s) {}

    bool isReadOnly() const override { return true; }
    // The clamp in getSelectedIndex keeps this array index in range.
    juce::String getCurrentValueAsString() const override { return FlavorSelector::kItems[(size_t) selector.getSelectedIndex()].label; }
    void setValueAsString (const juce::String&) override {}

private:
    FlavorSelector& selector;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> FlavorSelector::createAccessibilityHandler()
{
    // The group carries no actions of its own; choosing happens through the radio-button children.
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::group, juce::AccessibilityActions {},
        juce::AccessibilityHandler::Interfaces { std::make_unique<FlavorValueInterface> (*this) });
}
