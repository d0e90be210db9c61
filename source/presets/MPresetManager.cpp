/*
 * Builds the preset browser: a folder tree on the left, that folder's presets on the right, a row
 * of action buttons below, and a name box with previous and next buttons on top. Confirmation
 * panels are hidden children that the buttons show. The panel also keeps a marker that shows when
 * the settings differ from the last store. A 500 ms timer compares five processor values with a
 * snapshot taken at each store. After every store, a one-shot timer waits one second before
 * watching starts again. Loading reads a file into the processor and then records its name.
 * Writing records the name first, so the saved state carries it, and puts back the old name if the
 * write fails.
 */
#include "presets/MPresetManager.h"
#include "presets/VXUtils.h"

#include "look/VarnMessageBox.h"
#include "processor/Globals.h"
#include "processor/PluginProcessor.h"

#include <cstdlib>

namespace
{
// The marker timer runs every 500 ms. The rearm timer fires once, 1000 ms after each store.
constexpr int kMarkerTimer = 0;
constexpr int kRearmTimer = 3;

// The button's look-and-feel needs the size it will be drawn at, so both are set together.
void placeButton (juce::ToggleButton& button, LAFs::ButtonLAF& laf, juce::Rectangle<int> bounds)
{
    button.setBounds (bounds);
    laf.setButtonSize ((float) bounds.getWidth(), (float) bounds.getHeight());
}

// Falls back to the default presets folder when the processor names none.
juce::File presetsFolderOf (PluginProcessor& processor)
{
    const auto folder = processor.presetUtils.getPresetsFolder();
    return folder != juce::File() ? folder : VXUtils::getDefaultPresetsFolder();
}
} // namespace

//==============================================================================
MPresetManager::MPresetManager (PluginProcessor& p)
    : processor (p), library (presetsFolderOf (p))
{
    presetsFolder = library.getFolder();
    favoritesFolder = library.getFavoritesFolder();
    library.createFolderIfMissing();

    // The library must be set before favourites and folders are read, because the model lists
    // nothing without it.
    listModel.library = &library;
    listModel.listBox = &list;
    listModel.loadFavoritesFromSettings();

    // The tree's callbacks go through a safe pointer, so a call that arrives after the panel is
    // gone does nothing.
    folderClicked = [safe = juce::Component::SafePointer<MPresetManager> (this)] (const juce::File& folder) {
        if (safe != nullptr)
            safe->folderWasClicked (folder);
    };

    list.setMultipleSelectionEnabled (false);
    // Selecting on mouse down lets the model see a press select a row before it hears the click.
    // It relies on this to undo that selection when the press is on a star.
    list.setRowSelectedOnMouseDown (true);
    list.setMouseMoveSelectsRows (false);
    tree.setRootItemVisible (true);
    tree.setDefaultOpenness (true);
    tree.setLookAndFeel (&treeLaf);
    installTree();

    listModel.setDirectory (presetsFolder);
    list.updateContent();
    listModel.onClick = [this] (const juce::File& f) { listClicked (f); };
    listModel.onDoubleClick = [this] (const juce::File& f) { listDoubleClicked (f); };
    listModel.onFavoriteToggled = [this] (const juce::File& f) { favoriteToggled (f); };
    // An empty reason is reported as the file being unreadable.
    listModel.onFavoriteRefused = [this] (const PresetLibrary::Result& r) {
        message ("Favorites", "The favorites were left as they are: " + r.file.getFullPathName() + " "
                                  + (r.reason.isNotEmpty() ? r.reason : juce::String ("cannot be read")) + ".");
    };
    list.onKeyPress = [this] (const juce::KeyPress& k) { return listKeyPressed (k); };
    tree.onKeyPress = [this] (const juce::KeyPress& k) { return treeKeyPressed (k); };

    addAndMakeVisible (tree);
    addAndMakeVisible (list);
    tree.setColour (juce::TreeView::backgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 0xE6));
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 0xE6));

    // Wires the nine buttons in one pass. Previous and next get no click action of their own.
    const struct
    {
        juce::ToggleButton& button;
        LAFs::ButtonLAF& laf;
        const char* text;
        std::function<void()> action;
    } buttons[] = {
        { presetNameBox, presetNameLaf, "", [this] { nameBoxClicked(); } },
        { previousButton, previousLaf, "", {} },
        { nextButton, nextLaf, "", {} },
        { newFolderButton, newFolderLaf, "New Folder", [this] { newFolderClicked(); } },
        { saveButton, saveLaf, "Save", [this] { saveClicked(); } },
        { saveAsButton, saveAsLaf, "Save as", [this] { saveAsClicked(); } },
        { renameButton, renameLaf, "Rename", [this] { renameClicked(); } },
        { deleteButton, deleteLaf, "Delete", [this] { deleteClicked(); } },
        { closeButton, closeLaf, "Close", [this] { setPMVisibility (false); } },
    };

    for (const auto& b : buttons)
    {
        b.button.setLookAndFeel (&b.laf);
        b.button.setClickingTogglesState (true);
        addAndMakeVisible (b.button);
        b.button.addListener (this);
        b.button.setButtonText (b.text);
        b.button.onClick = b.action;
    }
    previousLaf.momentary = true;
    nextLaf.momentary = true;
    // A long name ends in an ellipsis rather than being squeezed unreadable.
    presetNameLaf.minimumTextScale = 1.0f;
    presetNameLaf.textIsUsers = true;

    // Builds a cancel action that hides the given panel and lays the browser out again. It holds
    // the panel by reference, which is fine since the panels are members of this component.
    const auto hide = [this] (juce::Component& panel) {
        return [this, &panel] {
            panel.setVisible (false);
            resized();
        };
    };
    overwritePanel.onConfirm = [this] { saveCurrentPreset(); };
    overwritePanel.onCancel = hide (overwritePanel);
    deletePanel.onConfirm = [this] { deleteConfirmed(); };
    deletePanel.onCancel = [this] {
        askedToDeletePermanently = juce::File();
        deletePanel.setVisible (false);
        resized();
    };
    renameWarningPanel.onConfirm = [this] {
        renameWarningPanel.setVisible (false);
        renamePanel.setVisible (false);
    };
    // On the rename warning, both answers close the warning and the rename panel.
    renameWarningPanel.onCancel = renameWarningPanel.onConfirm;
    saveAsPanel.onConfirm = [this] (juce::String text) { saveAsConfirmed (text); };
    saveAsPanel.onCancel = [this] {
        saveAsPanel.setVisible (false);
        repaint();
    };
    renamePanel.onConfirm = [this] (juce::String text) { renameConfirmed (text); };
    renamePanel.onCancel = hide (renamePanel);

    // The panels start hidden. `setPMVisibility` and the buttons' actions show them.
    for (auto* panel : { (juce::Component*) &overwritePanel, (juce::Component*) &deletePanel,
                         (juce::Component*) &renameWarningPanel, (juce::Component*) &saveAsPanel,
                         (juce::Component*) &renamePanel })
        addChildComponent (panel);

    saveAsPanel.editor.setLookAndFeel (&editorLaf);
    renamePanel.editor.setLookAndFeel (&editorLaf);

    addKeyListener (this);
    setWantsKeyboardFocus (true);
    setOpaque (false);
    // The panel itself lets clicks through, and only its children take them. While the browser is
    // hidden, the panel area passes clicks to whatever lies beneath.
    setInterceptsMouseClicks (false, true);

    // The snapshot is taken before the timers start, so the marker compares against the settings
    // at opening.
    snapshotParameters();
    startTimer (kMarkerTimer, 500);
    startTimer (kRearmTimer, 1000);

    // The browser opens closed. The name box and the previous and next buttons are not in the
    // hidden set, so they stay shown.
    setPMVisibility (false);

    // The marker means "changed since the last store": a state that never
    // recorded one (a fresh instance on the default preset) has none.
    const auto marker = std::atoi (processor.getEXTRAState (Globals::pRedDotState, Globals::pEXTRATree)
                                       .toString()
                                       .toRawUTF8());
    processor.redDotState = marker < 0 ? 0 : marker;
    updatePresetNameBox();
}

MPresetManager::~MPresetManager()
{
    // The look-and-feel members are destroyed with this panel, so every component that uses one is
    // detached first.
    removeKeyListener (this);
    stopTimer (kMarkerTimer);
    stopTimer (kRearmTimer);

    // The tree lets go of its root before the items the panel points to are destroyed.
    tree.setRootItem (nullptr);
    tree.setLookAndFeel (nullptr);
    saveAsPanel.editor.setLookAndFeel (nullptr);
    renamePanel.editor.setLookAndFeel (nullptr);
    for (auto* b : { &newFolderButton, &deleteButton, &renameButton, &closeButton, &previousButton, &nextButton,
                     &presetNameBox, &saveButton, &saveAsButton })
    {
        b->removeListener (this);
        b->setLookAndFeel (nullptr);
    }
    for (auto* b : { &overwritePanel.okButton, &overwritePanel.cancelButton, &deletePanel.okButton,
                     &deletePanel.cancelButton, &renameWarningPanel.okButton, &renameWarningPanel.cancelButton,
                     &saveAsPanel.okButton, &saveAsPanel.cancelButton, &renamePanel.okButton, &renamePanel.cancelButton })
        b->setLookAndFeel (nullptr);
}

//==============================================================================
void MPresetManager::installTree()
{
    // The favourites row answers for itself: a real folder named like its
    // path is an ordinary folder of the tree.
    tree.showFolders (presetsFolder, favoritesFolder, folderClicked,
                      [safe = juce::Component::SafePointer<MPresetManager> (this)] (const juce::File&) {
                          if (safe != nullptr)
                              safe->favoritesClicked();
                      });
    // The tree replaces its items on each install, so these pointers are read again every time.
    rootItem = tree.getSuperRoot();
    favoritesItem = tree.getFavoritesItem();
    presetsItem = tree.getPresetsItem();
}

void MPresetManager::rebuildTree (const juce::File& folder)
{
    installTree();
    // An empty file rebuilds the tree without revealing any folder.
    if (folder != juce::File())
        tree.revealFolder (folder);
}

MTreeViewItem* MPresetManager::findItemForDir (MTreeViewItem* item, const juce::File& folder)
{
    return item != nullptr ? item->findItemForFolder (folder) : nullptr;
}

// Visits an item before its sub-items, depth first.
void MPresetManager::forEachSubtree (MTreeViewItem& item, const std::function<void (MTreeViewItem&)>& f)
{
    f (item);
    for (int i = 0; i < item.getNumSubItems(); ++i)
        forEachSubtree (*item.getSubItem (i), f);
}

//==============================================================================
void MPresetManager::applyTheme (const PhosphorTheme& newTheme)
{
    // Only a pointer to the theme is kept, so the theme must outlive its use here.
    theme = const_cast<PhosphorTheme*> (&newTheme);
    listModel.theme = theme;
    list.theme = theme;
    tree.theme = theme;
    treeLaf.theme = theme;

    // Both views and each of their scroll bars get the same thumb and track colours.
    const auto thumb = theme->getColor (0.7f);
    const auto track = theme->background.brighter (0.1f).withAlpha ((juce::uint8) 0x66);
    for (auto* viewport : { tree.getViewport(), list.getViewport() })
        for (auto* c : { (juce::Component*) viewport, (juce::Component*) &viewport->getVerticalScrollBar(),
                         (juce::Component*) &viewport->getHorizontalScrollBar() })
        {
            c->setColour (juce::ScrollBar::thumbColourId, thumb);
            c->setColour (juce::ScrollBar::trackColourId, track);
        }

    for (auto* laf : { &newFolderLaf, &deleteLaf, &renameLaf, &closeLaf, &previousLaf, &nextLaf, &presetNameLaf,
                       &saveLaf, &saveAsLaf, &overwritePanel.okLaf, &overwritePanel.cancelLaf, &deletePanel.okLaf,
                       &deletePanel.cancelLaf, &renameWarningPanel.okLaf, &renameWarningPanel.cancelLaf,
                       &saveAsPanel.okLaf, &saveAsPanel.cancelLaf, &renamePanel.okLaf, &renamePanel.cancelLaf })
    {
        laf->theme = theme;
        // A theme without a typeface leaves the current one in place.
        if (theme->typeface != nullptr)
            laf->setDefaultSansSerifTypeface (theme->typeface);
    }

    if (theme->typeface != nullptr)
    {
        treeLaf.setDefaultSansSerifTypeface (theme->typeface);
        editorLaf.setDefaultSansSerifTypeface (theme->typeface);
    }

    repaint();
}

void MPresetManager::setPMVisibility (bool show)
{
    for (auto* c : { (juce::Component*) &tree, (juce::Component*) &list, (juce::Component*) &newFolderButton,
                     (juce::Component*) &renameButton, (juce::Component*) &closeButton,
                     (juce::Component*) &saveAsButton, (juce::Component*) &saveButton,
                     (juce::Component*) &deleteButton, (juce::Component*) &saveAsPanel,
                     (juce::Component*) &overwritePanel, (juce::Component*) &deletePanel,
                     (juce::Component*) &renamePanel, (juce::Component*) &renameWarningPanel })
        c->setVisible (show);

    // The dimmed backdrop is shown only while the browser is open.
    backgroundAlpha = show ? 0.7f : 0.0f;
    repaint();
    resized();
}

//==============================================================================
int MPresetManager::presetNameBoxHeight() const
{
    // Scales the top bar with the height: 22 px for every 288.5 px. For example, 577 px of height
    // gives 44.
    return (int) (22.0f * (float) getHeight() / 288.5f);
}

void MPresetManager::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto fw = (float) w;
    const auto H = presetNameBoxHeight();

    // Positions follow a layout 390 units wide. At a width of 390, the name box starts at 120 and
    // is 150 wide, and the arrows sit at 104 and 271.5, each 15 wide.
    placeButton (presetNameBox, presetNameLaf, { (int) (120.0f * fw / 390.0f), 0, (int) (150.0f * fw / 390.0f), H });
    placeButton (previousButton, previousLaf, { (int) (104.0f * fw / 390.0f), 0, (int) (15.0f * fw / 390.0f), H });
    placeButton (nextButton, nextLaf, { (int) (271.5f * fw / 390.0f), 0, (int) (15.0f * fw / 390.0f), H });

    for (auto* panel : { (juce::Component*) &overwritePanel, (juce::Component*) &deletePanel,
                         (juce::Component*) &renameWarningPanel, (juce::Component*) &saveAsPanel,
                         (juce::Component*) &renamePanel })
        panel->setBounds ((int) (0.1f * fw), (int) (0.3f * (float) h), (int) (0.8f * fw), (int) (0.4f * (float) h));

    // Below the top bar and a small gap, the tree takes 40% of the width and the list 60%. Their
    // height, h − 2.5 × H, leaves room for the bottom row.
    tree.setBounds (0, (int) (1.2f * (float) H), (int) (0.4f * fw), (int) ((float) h - 2.5f * (float) H));
    list.setBounds ((int) (0.4f * fw), (int) (1.2f * (float) H), (int) (0.6f * fw), (int) ((float) h - 2.5f * (float) H));

    const std::pair<juce::ToggleButton*, LAFs::ButtonLAF*> bottom[] = {
        { &newFolderButton, &newFolderLaf },
        { &saveButton, &saveLaf },
        { &saveAsButton, &saveAsLaf },
        { &renameButton, &renameLaf },
        { &deleteButton, &deleteLaf },
        { &closeButton, &closeLaf },
    };
    for (int i = 0; i < 6; ++i)
        placeButton (*bottom[i].first, *bottom[i].second, { (int) ((float) i * (fw / 6.0f)), h - H, w / 6, H });

    // The indent is 3% of the width, for example 11 at a width of 390, and is set only when it
    // changes.
    const auto indent = (int) (0.03f * fw);
    if (indent != tree.getIndentSize())
        tree.setIndentSize (indent);

    tree.setRowHeight ((int) (0.06f * (float) h));
    // The list's row height is held at 1 or more.
    list.setRowHeight (std::max (1, (int) (0.06f * (float) h)));
}

void MPresetManager::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black.withAlpha (backgroundAlpha));
    // The backdrop starts at a tenth of the height, leaving the name bar's strip undimmed.
    g.fillRect (0, (int) (0.1f * (float) getHeight()), getWidth(), getHeight());
}

void MPresetManager::paintOverChildren (juce::Graphics& g)
{
    const auto H = presetNameBoxHeight();
    const auto colour = theme != nullptr ? theme->getColor (0.7f) : juce::Colours::lightgrey;

    // The close button is visible only while the browser is open, so the frame appears only then.
    if (closeButton.isVisible())
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0xB2));
        g.drawRect (0, H, getWidth(), getHeight(), 1);
    }

    // The marker is a dot of side H / 2.5 at the name box's top-left corner.
    if (processor.redDotState != 0)
    {
        const auto side = (float) H / 2.5f;
        g.setColour (colour);
        g.fillEllipse ((float) presetNameBox.getX(), (float) presetNameBox.getY(), side, side);
    }
}

//==============================================================================
void MPresetManager::timerCallback (int timerID)
{
    if (timerID == kMarkerTimer)
    {
        // The marker shows that the settings differ from the last store.
        if (watchingParameters && processor.redDotState == 0 && ! processor.isTimerRunning (0)
            && parametersChangedSinceStore())
            processor.startTimer (0, 1000);

        // Repaints just the dot's square, clipped to the panel. While the panel has no size this
        // is empty and nothing repaints.
        const auto side = (int) ((float) presetNameBoxHeight() / 2.5f);
        const auto area = juce::Rectangle<int> (presetNameBox.getX(), presetNameBox.getY(), side, side)
                              .getIntersection (getLocalBounds());
        if (! area.isEmpty())
            repaint (area);
    }
    else if (timerID == kRearmTimer)
    {
        // One-shot: after this, changes once more set off the marker.
        stopTimer (kRearmTimer);
        watchingParameters = true;
    }
}

// The framework gives the list's and the tree's drags a desktop window of
// their own, painted white where the desktop cannot show translucent windows
// and left standing until something repaints beneath it. Nothing outside the
// browser takes these drags: their picture becomes a child of the panel,
// translucent, and goes with the panel's own repaint.
void MPresetManager::dragOperationStarted (const juce::DragAndDropTarget::SourceDetails&)
{
    auto& desktop = juce::Desktop::getInstance();
    const auto dragImageFlags = juce::ComponentPeer::windowIgnoresMouseClicks | juce::ComponentPeer::windowIsTemporary;

    // The drag image is taken to be the newest desktop window that is not this editor's window and
    // whose style flags match those two exactly. Any other window is left alone.
    if (auto* image = desktop.getComponent (desktop.getNumComponents() - 1);
        image != nullptr && image != getTopLevelComponent() && image->getPeer() != nullptr
        && image->getPeer()->getStyleFlags() == dragImageFlags)
    {
        const auto screenBounds = image->getScreenBounds();
        image->removeFromDesktop();
        image->setOpaque (false);
        addChildComponent (image);
        // The screen bounds are converted into the panel's coordinates, so the image stays where
        // it was drawn.
        image->setBounds (getLocalArea (nullptr, screenBounds));
        image->setAlwaysOnTop (true);
        image->setVisible (true);
    }
}

void MPresetManager::snapshotParameters()
{
    // Order matters: `parametersChangedSinceStore` compares these five values in the same order,
    // exactly and with no tolerance.
    storedParameters = { processor.driveValue.get(), processor.flavorValue.get(), processor.trimValue.get(),
                         processor.bypassValue.get(), processor.matchValue.get() };
}

bool MPresetManager::parametersChangedSinceStore() const
{
    const std::array<float, 5> now { processor.driveValue.get(), processor.flavorValue.get(),
                                     processor.trimValue.get(), processor.bypassValue.get(),
                                     processor.matchValue.get() };
    return now != storedParameters;
}

void MPresetManager::clearRedDot()
{
    // Clears the stored marker and the live one, stops the processor's timer, and takes a new
    // snapshot. It then stops watching for one second, so the marker timer starts nothing until
    // the rearm timer fires.
    processor.setEXTRAState (0, Globals::pRedDotState, Globals::pEXTRATree);
    processor.redDotState = 0;
    processor.stopTimer (0);
    snapshotParameters();
    watchingParameters = false;
    startTimer (kRearmTimer, 1000);
}

//==============================================================================
juce::String MPresetManager::makeLegalName (const juce::String& name)
{
    return PresetLibrary::makeLegalName (name);
}

void MPresetManager::saveToState (const juce::File& file)
{
    // Stores the preset's name as `library.presetNameOf` gives it. It clears the marker and
    // repaints the name box only when the name shown changes.
    processor.setEXTRAState (library.presetNameOf (file), Globals::pPresetName, Globals::pEXTRATree);
    presetStoredFlag = 1;
    clearRedDot();
    currentPresetFile = file;

    const auto text = file.getFileNameWithoutExtension();
    if (presetNameBox.getButtonText() != text)
    {
        presetNameBox.setButtonText (text);
        presetNameBox.repaint();
    }
}

void MPresetManager::updatePresetNameBox()
{
    const auto name = processor.getEXTRAState (Globals::pPresetName, Globals::pEXTRATree).toString();
    // Shows the part after the last slash: "Bass/Warm" shows "Warm". An empty result keeps the
    // current box text and file.
    const auto shown = name.fromLastOccurrenceOf ("/", false, false);
    if (shown.isEmpty())
        return;

    if (presetNameBox.getButtonText() != shown)
    {
        presetNameBox.setButtonText (shown);
        presetNameBox.repaint();
    }

    // The name comes from saved state: it only ever names a place below the
    // presets folder.
    currentPresetFile = library.fileForName (name);
}

void MPresetManager::readPreset (const juce::File& file)
{
    juce::MemoryBlock data;
    // The version field is reset to 0 even when the file could not be read. In that case the rest
    // of the state is left as it was.
    const bool readable = PresetLibrary::read (file, data).ok();
    processor.setEXTRAState (0, Globals::pVersion, Globals::pEXTRATree);
    if (readable)
        processor.setStateInformation (data.getData(), (int) data.getSize());
}

void MPresetManager::loadPresetIntoProcessor (const juce::File& presetFile)
{
    readPreset (presetFile);
    // The name is recorded even if reading failed.
    saveToState (presetFile);
    repaint();
}

PresetLibrary::Result MPresetManager::writePreset (const juce::File& file, bool isNew)
{
    // A file that cannot be written returns at once, before any state changes.
    if (auto writable = library.checkWritable (file); ! writable.ok())
        return writable;

    const auto previousName = processor.getEXTRAState (Globals::pPresetName, Globals::pEXTRATree);
    const auto previousFile = currentPresetFile;
    const auto previousText = presetNameBox.getButtonText();

    // The marker and the new name go into the state before it is captured, so the written preset
    // carries them.
    clearRedDot();
    saveToState (file);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto result = isNew ? library.writeNew (file, block) : library.overwrite (file, block);
    // The name, the file and the box text are put back. The marker stays cleared.
    if (! result.ok())
    {
        // Nothing was written: the state keeps naming the preset it came from.
        processor.setEXTRAState (previousName, Globals::pPresetName, Globals::pEXTRATree);
        currentPresetFile = previousFile;
        presetNameBox.setButtonText (previousText);
        presetNameBox.repaint();
    }

    return result;
}

void MPresetManager::message (const juce::String& title, const juce::String& text)
{
    // The message box is shown over this panel.
    VarnMessageBox::show (title, text, this);
}
