// k19varn-snapshot <component> <out.png> [--width W] [--height H]
//                  [--intensity I] [--state lit|unlit|pressed|hover|disabled]
//
// Renders one of the registered components (see kSnapshots) on the phosphor
// ground and writes it as a PNG. Run with no arguments for the list.

#include "look/ButtonLAF.h"
#include "look/PhosphorButtons.h"
#include "look/PhosphorGlow.h"
#include "look/PhosphorLookAndFeel.h"
#include "look/PhosphorTheme.h"
#include "look/VarnDraw.h"
#include "look/VarnMessageBox.h"

#include "ControlSnapshots.h"
#include "EditorSnapshots.h"
#include "PresetTreeSnapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <iostream>
#include <memory>

namespace
{
// The order must match kStateNames, because run() turns an index in that array into a State by a
// cast.
enum class State
{
    unlit,
    lit,
    pressed,
    hover,
    disabled
};

const char* const kStateNames[] = { "unlit", "lit", "pressed", "hover", "disabled" };

// Handed to every snapshot factory; the theme and look-and-feel are locals of run() that outlive
// the created stage.
struct Context
{
    PhosphorTheme& theme;
    PhosphorLookAndFeel& laf;
    State state;
};

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// The symbol line as UTF-8 bytes, shared by the glow-text and symbols snapshots.
const char* const kSymbolLine = "\xe2\x86\x92 \xe2\x96\xb3 \xe2\x9c\x94 \xe2\x9c\x98 \xe2\x98\x85 \xe2\x98\x86";

// Only lit sets the toggle and only disabled turns the button off; pressed and hover leave it
// enabled and untoggled, with their look set later by applyMouseState.
void applyToggleAndEnablement (juce::Button& button, State state)
{
    button.setToggleState (state == State::lit, juce::dontSendNotification);
    button.setEnabled (state != State::disabled);
}

// Hover and press are mouse states the button recomputes whenever it is
// shown or moved, so they are set once the layout is final.
void applyMouseState (juce::Button& button, State state)
{
    // unlit, lit and disabled leave the mouse state as the button computes it.
    if (state == State::pressed)
        button.setState (juce::Button::buttonDown);
    else if (state == State::hover)
        button.setState (juce::Button::buttonOver);
}

/** Paints the ground, then whatever the snapshot draws, with its children. */
class Stage : public juce::Component
{
public:
    // Without a painter, only the ground is painted and the children supply the rest.
    Stage (PhosphorTheme& t, std::function<void (juce::Graphics&, juce::Rectangle<int>)> p = {})
        : theme (t), painter (std::move (p)) {}

    void paint (juce::Graphics& g) override
    {
        // The ground is filled first; the optional painter draws over it, and child components are
        // painted over both.
        g.fillAll (theme.background);

        if (painter)
            painter (g, getLocalBounds());
    }

    void resized() override
    {
        // Setting bounds on the stage lands here, so each snapshot's layout runs once the caller
        // sizes the stage.
        if (onResize)
            onResize (getLocalBounds());
    }

    /** Sets the buttons' mouse states; call after the final layout. */
    void applyMouseStates()
    {
        for (auto& [button, state] : mouseStates)
            applyMouseState (*button, state);
    }

    // The toggle and enabled state are set before the button is shown; the raw pointer is recorded
    // for the later mouse pass and ownership moves into owned.
    void addButton (std::unique_ptr<juce::Button> button, State state)
    {
        applyToggleAndEnablement (*button, state);
        addAndMakeVisible (*button);
        mouseStates.emplace_back (button.get(), state);
        owned.push_back (std::move (button));
    }

    std::function<void (juce::Rectangle<int>)> onResize;
    // These raw pointers stay valid as long as owned keeps the buttons alive.
    std::vector<std::pair<juce::Button*, State>> mouseStates;
    std::vector<std::unique_ptr<juce::Component>> owned;
    // lafs is declared after owned, so it is destroyed first; the destructor body clears every
    // owned component's look-and-feel before that happens.
    std::vector<std::unique_ptr<LAFs::ButtonLAF>> lafs;

    ~Stage() override
    {
        for (auto& c : owned)
            c->setLookAndFeel (nullptr);
    }

private:
    PhosphorTheme& theme;
    std::function<void (juce::Graphics&, juce::Rectangle<int>)> painter;
};

// The button fills the stage inset by a sixth of its height on every side; at 120 x 40 that inset
// is 6, giving 108 x 28.
template <typename ButtonType>
std::unique_ptr<Stage> singleButton (Context& ctx, const juce::String& text)
{
    auto stage = std::make_unique<Stage> (ctx.theme);
    auto button = std::make_unique<ButtonType> (text, ctx.theme);
    auto* raw = button.get();
    stage->addButton (std::move (button), ctx.state);
    stage->onResize = [raw] (juce::Rectangle<int> r) { raw->setBounds (r.reduced (r.getHeight() / 6)); };
    return stage;
}

// Each button gets a look-and-feel of its own, since setButtonSize is set per look-and-feel and
// the cells can differ in size. The default typeface is set only when the theme has one. The
// returned reference lives as long as the stage.
juce::ToggleButton& addLafButton (Stage& stage, Context& ctx, LAFs::ButtonLAF::ButtonTypes type,
                                  const juce::String& text, State state)
{
    auto laf = std::make_unique<LAFs::ButtonLAF> (type);
    laf->theme = &ctx.theme;

    if (ctx.theme.typeface != nullptr)
        laf->setDefaultSansSerifTypeface (ctx.theme.typeface);

    auto button = std::make_unique<juce::ToggleButton> (text);
    button->setLookAndFeel (laf.get());
    auto& ref = *button;
    stage.addButton (std::move (button), state);
    stage.lafs.push_back (std::move (laf));
    return ref;
}

std::unique_ptr<Stage> lafButtons (Context& ctx)
{
    auto stage = std::make_unique<Stage> (ctx.theme);
    const struct
    {
        LAFs::ButtonLAF::ButtonTypes type;
        const char* text;
    } kinds[] = {
        { LAFs::ButtonLAF::ButtonTypes::text, "\xe2\x9c\x94" },
        { LAFs::ButtonLAF::ButtonTypes::text, "\xe2\x9c\x98" },
        { LAFs::ButtonLAF::ButtonTypes::text, "SAVE" },
        { LAFs::ButtonLAF::ButtonTypes::chevronLeft, "" },
        { LAFs::ButtonLAF::ButtonTypes::chevronRight, "" },
        { LAFs::ButtonLAF::ButtonTypes::dot, "" },
    };

    // Pairs each button with its look-and-feel so the resize handler can size both together; the
    // vector is copied into that handler.
    std::vector<std::pair<juce::ToggleButton*, LAFs::ButtonLAF*>> buttons;

    for (const auto& k : kinds)
    {
        auto& b = addLafButton (*stage, ctx, k.type, utf8 (k.text), ctx.state);
        buttons.emplace_back (&b, stage->lafs.back().get());
    }

    stage->onResize = [buttons] (juce::Rectangle<int> r) {
        // The width is split evenly across the six kinds and a quarter of the height is trimmed
        // top and bottom; at 360 x 60 each cell is 60 wide, reduced to 52 x 30.
        const int w = r.getWidth() / (int) buttons.size();
        auto row = r.reduced (0, r.getHeight() / 4);

        for (auto& [button, laf] : buttons)
        {
            const auto cell = row.removeFromLeft (w).reduced (4, 0);
            button->setBounds (cell);
            // The look-and-feel is given the same size as the button's cell.
            laf->setButtonSize ((float) cell.getWidth(), (float) cell.getHeight());
        }
    };

    return stage;
}

/** Every button kind in every state, one row per kind. */
std::unique_ptr<Stage> buttonGallery (Context& ctx)
{
    auto stage = std::make_unique<Stage> (ctx.theme);
    // These five states set the column order in every row: unlit, hover, lit, pressed, disabled.
    const State states[] = { State::unlit, State::hover, State::lit, State::pressed, State::disabled };

    // Four rows: text button, pill button, text ButtonLAF, right chevron ButtonLAF, each filled
    // with one button per state.
    std::vector<std::vector<juce::Component*>> rows (4);
    std::vector<LAFs::ButtonLAF*> rowLafs;

    for (const auto state : states)
    {
        auto text = std::make_unique<PhosphorTextButton> (utf8 ("A\xe2\x86\x92"
                                                                "B"),
                                                          ctx.theme);
        auto pill = std::make_unique<PhosphorPillButton> ("reset", ctx.theme);
        rows[0].push_back (text.get());
        rows[1].push_back (pill.get());
        stage->addButton (std::move (text), state);
        stage->addButton (std::move (pill), state);

        rows[2].push_back (&addLafButton (*stage, ctx, LAFs::ButtonLAF::ButtonTypes::text, utf8 ("\xe2\x9c\x94"), state));
        rowLafs.push_back (stage->lafs.back().get());
        rows[3].push_back (&addLafButton (*stage, ctx, LAFs::ButtonLAF::ButtonTypes::chevronRight, {}, state));
        rowLafs.push_back (stage->lafs.back().get());
    }

    stage->onResize = [rows, rowLafs] (juce::Rectangle<int> r) {
        // At 520 x 200 each row is 50 tall; trimming 4 px from the sides and 10 from top and
        // bottom leaves 512 x 30, split into five 102-wide cells reduced by 6 on each side to 90 x
        // 30.
        const int rowHeight = r.getHeight() / (int) rows.size();

        for (auto& row : rows)
        {
            auto line = r.removeFromTop (rowHeight).reduced (4, rowHeight / 5);
            const int w = line.getWidth() / (int) row.size();

            for (auto* c : row)
                c->setBounds (line.removeFromLeft (w).reduced (6, 0));
        }

        // The ButtonLAF size comes from the stage width, not the cell: at 520 x 200 this gives 520
        // / 5 - 12 = 92 wide and 50 - 2 * 10 = 30 tall.
        for (auto* laf : rowLafs)
            laf->setButtonSize ((float) (r.getWidth() / 5 - 12), (float) (rowHeight - 2 * (rowHeight / 5)));
    };

    return stage;
}

std::unique_ptr<Stage> glowText (Context& ctx)
{
    // The painter captures the theme by reference, so the theme must outlive the stage.
    return std::make_unique<Stage> (ctx.theme, [&theme = ctx.theme] (juce::Graphics& g, juce::Rectangle<int> r) {
        // Text and curve are placed at fixed fractions of the stage height around the horizontal
        // centre, so they scale with the chosen size.
        const float cx = (float) r.getCentreX();
        const float h = (float) r.getHeight();

        g.setFont (theme.getFont (13.0f));
        VarnDraw::drawGlowText (g, "DRIVE", cx, h * 0.22f, 4.0f, theme.getColor (0.40f), juce::Justification::centred);

        g.setFont (theme.getFont (30.0f));
        VarnDraw::drawGlowText (g, "-14.2 LUFS", cx, h * 0.48f, 1.0f, theme.getColor (0.70f), juce::Justification::centred);

        g.setFont (theme.getFont (20.0f));
        VarnDraw::drawGlowText (g, utf8 (kSymbolLine), cx, h * 0.70f, 2.0f, theme.getColor (0.85f), juce::Justification::centred);

        juce::Path trace;
        trace.startNewSubPath ((float) r.getX() + 20.0f, h * 0.88f);
        // The curve runs from 20 px inside the left edge to 40 px inside the right, and the dot
        // sits 24 px in from the right at the same height as the curve's end.
        trace.cubicTo (cx - 60.0f, h * 0.78f, cx + 60.0f, h * 0.98f, (float) r.getRight() - 40.0f, h * 0.86f);
        VarnDraw::strokeGlowPath (g, trace, theme.getColor (0.95f), 1.5f, 2);
        VarnDraw::fillGlowCircle (g, { (float) r.getRight() - 24.0f, h * 0.86f }, 3.0f, theme.getColor (0.55f), 1);
    });
}

std::unique_ptr<Stage> themeRamp (Context& ctx)
{
    return std::make_unique<Stage> (ctx.theme, [&theme = ctx.theme] (juce::Graphics& g, juce::Rectangle<int> r) {
        const float levels[] = { 0.18f, 0.30f, 0.40f, 0.55f, 0.70f, 0.85f, 0.95f };
        // Seven equal cells; at 420 wide each is 60, reduced by 3 on every side, with the bottom
        // 20 px kept for the level printed to two decimals.
        const int w = r.getWidth() / (int) std::size (levels);
        g.setFont (theme.getFont (11.0f));

        for (const float level : levels)
        {
            auto cell = r.removeFromLeft (w).reduced (3);
            const auto label = cell.removeFromBottom (20);
            g.setColour (theme.getColor (level));
            g.fillRect (cell);
            g.drawText (juce::String (level, 2), label, juce::Justification::centred);
        }
    });
}

/** The same symbol line drawn plainly with the display font (top) and
    through the fallback helper (bottom). */
std::unique_ptr<Stage> symbols (Context& ctx)
{
    return std::make_unique<Stage> (ctx.theme, [&theme = ctx.theme] (juce::Graphics& g, juce::Rectangle<int> r) {
        g.setFont (theme.getFont (24.0f));
        g.setColour (theme.getColor (0.70f));
        // The top half gets the plain drawText call and the bottom half, left in r, the VarnDraw
        // helper, so the two renderings can be compared.
        const auto top = r.removeFromTop (r.getHeight() / 2).toFloat();
        g.drawText (utf8 ("plain:  ") + utf8 (kSymbolLine), top, juce::Justification::centred);
        VarnDraw::drawText (g, utf8 ("varn:  ") + utf8 (kSymbolLine), r.toFloat(), juce::Justification::centred);
    });
}

std::unique_ptr<Stage> sliders (Context& ctx)
{
    auto stage = std::make_unique<Stage> (ctx.theme);
    auto linear = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    auto rotary = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);

    for (auto* s : { linear.get(), rotary.get() })
    {
        s->setLookAndFeel (&ctx.laf);
        s->setRange (-1.0, 1.0);
        // Only lit moves the value to 0.6; every other state shows -0.35, and only disabled turns
        // the slider off.
        s->setValue (ctx.state == State::lit ? 0.6 : -0.35, juce::dontSendNotification);
        s->setEnabled (ctx.state != State::disabled);
        // The sliders are not added through addButton, so no mouse state is applied to them.
        stage->addAndMakeVisible (*s);
    }

    auto* l = linear.get();
    auto* rot = rotary.get();
    stage->onResize = [l, rot] (juce::Rectangle<int> r) {
        // The rotary slider takes a square the height of the stage at the right, inset by 6; the
        // linear one is centred, 24 tall and 20 narrower, in what is left. At 300 x 80 that gives
        // 68 x 68 and 200 x 24.
        rot->setBounds (r.removeFromRight (r.getHeight()).reduced (6));
        l->setBounds (r.withSizeKeepingCentre (r.getWidth() - 20, 24));
    };

    // owned keeps the sliders alive, and the stage destructor clears their look-and-feel.
    stage->owned.push_back (std::move (linear));
    stage->owned.push_back (std::move (rotary));
    return stage;
}

struct Snapshot
{
    const char* name;
    // The default output size in pixels, which --width and --height can override.
    int width, height;
    std::function<std::unique_ptr<Stage> (Context&)> create;
    const char* description;
};

// The name is what the first argument is matched against in run(); each factory lays its stage out
// from its resize handler.
const Snapshot kSnapshots[] = {
    { "pill-button", 120, 40, [] (Context& c) { return singleButton<PhosphorPillButton> (c, "reset"); }, "PhosphorPillButton \"reset\"" },
    { "text-button", 140, 44, [] (Context& c) { return singleButton<PhosphorTextButton> (c, "MATCH"); }, "PhosphorTextButton \"MATCH\"" },
    { "laf-buttons", 360, 60, lafButtons, "ButtonLAF kinds: check, cross, text, chevrons, dot" },
    { "buttons", 520, 200, buttonGallery, "every button kind (rows) in every state (columns)" },
    { "glow-text", 360, 220, glowText, "glowing labels, value, symbols, trace and dot" },
    { "theme-ramp", 420, 90, themeRamp, "the brightness levels at the chosen intensity" },
    { "symbols", 420, 90, symbols, "symbol line plain (top) and through the fallback (bottom)" },
    { "sliders", 300, 80, sliders, "linear and rotary slider of the look-and-feel" },
};

void printUsage()
{
    // Everything goes to stderr, so a failed call never writes usage text to stdout.
    std::cerr << "usage: k19varn-snapshot <component> <out.png> [--width W] [--height H]\n"
                 "                        [--intensity 0..100] [--state lit|unlit|pressed|hover|disabled]\n\n"
                 "components:\n";

    for (const auto& s : kSnapshots)
        std::cerr << "  " << juce::String (s.name).paddedRight (' ', 14) << s.width << " x " << s.height
                  << "  " << s.description << "\n";

    std::cerr << "\ncontrols, as the editor places them: <control> <out.png> [--scale S (780/700)]\n"
                 "                        [--intensity 0..100] [--set name=value]...\n";
    // Control entries report their size in design units, from the entry's design bounds, along
    // with their settings help.
    for (const auto& e : ControlSnapshots::entries())
        std::cerr << "  " << juce::String (e.name).paddedRight (' ', 14) << e.designBounds.getWidth() << " x "
                  << e.designBounds.getHeight() << " design units  " << e.description << "\n"
                  << "  " << juce::String().paddedRight (' ', 14) << "settings: " << e.settingsHelp << "\n";

    std::cerr << "\nthe whole window after a program has played: editor <out.png> [--intensity 0..100]\n"
                 "                        [--set width=780] [--set bus=stereo|5.1|7.1.4] [--set match=0|1]\n"
                 "                        [--set program=loud|moving|quiet|none] [--set overlay=about] [--set hover=TEXT]\n"
                 "                        [--set browser=open|saveas|overwrite|rename|renamewarning|delete]\n"
                 "\nthe preset tree: preset-tree <out.png>; a message box: message-box <out.png>\n";
}

int writePng (const juce::Image& image, const juce::File& out)
{
    // JUCE's FileOutputStream appends to a file that already exists, so the old file is removed
    // first to get a fresh PNG.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "could not write " << out.getFullPathName() << "\n";
        // A write failure exits with 1, while bad arguments exit with 2.
        return 1;
    }
    return 0;
}

int runControl (const ControlSnapshots::Entry& entry, const juce::StringArray& args)
{
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
    float scale = ControlSnapshots::defaultScale, intensity = 55.0f;
    ControlSnapshots::Settings settings;

    // Options come in name/value pairs from the third argument on; an option with no value after
    // it is rejected rather than ignored.
    for (int i = 2; i < args.size(); i += 2)
    {
        if (i + 1 >= args.size())
        {
            std::cerr << "missing value for " << args[i] << "\n";
            return 2;
        }
        const auto& option = args[i];
        const auto& value = args[i + 1];
        if (option == "--scale")
            scale = value.getFloatValue();
        else if (option == "--intensity")
            intensity = value.getFloatValue();
        else if (option == "--set" && value.containsChar ('='))
            settings.set (value.upToFirstOccurrenceOf ("=", false, false), value.fromFirstOccurrenceOf ("=", false, false));
        else
        {
            std::cerr << "unknown option " << option << " " << value << "\n";
            return 2;
        }
    }

    // Written as a negated range so that a value that fails both comparisons, as NaN does, is
    // rejected too; an unparsable number reads as 0 and fails as well.
    if (! (scale > 0.05f && scale <= 8.0f))
    {
        std::cerr << "scale must be above 0.05 and at most 8\n";
        return 2;
    }

    const auto image = ControlSnapshots::render (entry, settings, scale, intensity);
    if (const int failed = writePng (image, out))
        return failed;

    std::cout << "wrote " << out.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight()
              << ", intensity " << intensity << ", " << settings.getDescription() << ")\n";
    return 0;
}

// The whole window after a program has played:
// k19varn-snapshot editor out.png [--intensity I] [--set width=780|1170] [--set bus=stereo|5.1|7.1.4]
//                  [--set match=0|1] [--set program=loud|moving|quiet|none] [--set overlay=about]
int runEditor (const juce::StringArray& args)
{
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
    float intensity = 55.0f;
    juce::StringPairArray settings;

    // The loop stops before a trailing option that has no value, so such an option is dropped
    // without an error.
    for (int i = 2; i + 1 < args.size(); i += 2)
    {
        if (args[i] == "--intensity")
            intensity = args[i + 1].getFloatValue();
        else if (args[i] == "--set" && args[i + 1].containsChar ('='))
            settings.set (args[i + 1].upToFirstOccurrenceOf ("=", false, false), args[i + 1].fromFirstOccurrenceOf ("=", false, false));
        else
        {
            std::cerr << "unknown option " << args[i] << " " << args[i + 1] << "\n";
            return 2;
        }
    }

    // The intensity is handed on without a range check.
    const auto image = EditorSnapshots::render (settings, intensity);
    if (const int failed = writePng (image, out))
        return failed;

    std::cout << "wrote " << out.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight()
              << ", intensity " << intensity << ", " << settings.getDescription() << ")\n";
    return 0;
}

int run (const juce::StringArray& args)
{
    // With fewer than two arguments there is no output path, so only the usage is printed.
    if (args.size() < 2)
    {
        printUsage();
        return 2;
    }

    // Control entries are checked first, so their names take precedence over editor, preset-tree,
    // message-box and the names in kSnapshots.
    if (const auto* control = ControlSnapshots::find (args[0]))
        return runControl (*control, args);

    if (args[0] == "editor")
        return runEditor (args);
    // The tree and message box use fixed sizes and intensity; any options given after the path are
    // ignored.
    if (args[0] == "preset-tree")
        return writePng (renderPresetTreeSnapshot (280, 300, 55.0f), juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));
    if (args[0] == "message-box")
    {
        const auto box = VarnMessageBox::create ("Move Preset", "Some files could not be moved.\nKick.K19Preset: a preset of that name is already there.\n"
                                                                "Snare.K19Preset: Permission denied.");
        return writePng (box->createComponentSnapshot (box->getLocalBounds()), juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));
    }

    const Snapshot* snapshot = nullptr;

    // Names in kSnapshots are distinct, so at most one entry matches.
    for (const auto& s : kSnapshots)
        if (args[0] == s.name)
            snapshot = &s;

    if (snapshot == nullptr)
    {
        std::cerr << "unknown component \"" << args[0] << "\"\n\n";
        printUsage();
        return 2;
    }

    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
    int width = snapshot->width, height = snapshot->height;
    float intensity = 55.0f;
    State state = State::unlit;

    // Each pass uses two arguments: the loop's own increment plus the ++i that reads the value.
    for (int i = 2; i < args.size(); ++i)
    {
        const auto option = args[i];

        if (i + 1 >= args.size())
        {
            std::cerr << "missing value for " << option << "\n";
            return 2;
        }

        const auto value = args[++i];

        if (option == "--width")
            width = value.getIntValue();
        else if (option == "--height")
            height = value.getIntValue();
        else if (option == "--intensity")
            intensity = value.getFloatValue();
        else if (option == "--state")
        {
            const auto found = juce::StringArray (kStateNames, (int) std::size (kStateNames)).indexOf (value);

            if (found < 0)
            {
                std::cerr << "unknown state \"" << value << "\"\n";
                return 2;
            }

            // The index is valid because the empty-result case returned above, and the cast
            // depends on kStateNames following the enum's order.
            state = (State) found;
        }
        else
        {
            std::cerr << "unknown option " << option << "\n";
            return 2;
        }
    }

    // An unparsable width or height reads as 0 and is rejected here.
    if (width < 1 || height < 1 || width > 8192 || height > 8192)
    {
        std::cerr << "size must be 1..8192 on each side\n";
        return 2;
    }

    PhosphorTheme theme;
    theme.setIntensity (intensity);
    PhosphorLookAndFeel laf (theme);
    Context ctx { theme, laf, state };

    auto component = snapshot->create (ctx);
    // The look-and-feel is set before the bounds, so the layout that setBounds triggers through
    // onResize already uses it.
    component->setLookAndFeel (&laf);
    component->setBounds (0, 0, width, height);
    // Mouse states come after the layout, as applyMouseState requires.
    component->applyMouseStates();

    const auto image = component->createComponentSnapshot (component->getLocalBounds(), true, 1.0f);
    // The look-and-feel is detached before the stage is freed; laf is a local that outlives the
    // stage anyway.
    component->setLookAndFeel (nullptr);
    component.reset();

    if (const int failed = writePng (image, out))
        return failed;

    std::cout << "wrote " << out.getFullPathName() << " (" << width << " x " << height << ", "
              << kStateNames[(int) state] << ", intensity " << intensity << ")\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Sets up the JUCE GUI runtime for the rest of main, which components and fonts need.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const int result = run (args);
    // Singletons are freed while the initialiser is still alive, before it shuts JUCE down.
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
