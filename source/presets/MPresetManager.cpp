#include "presets/MPresetManager.h"
#include "presets/DesktopTrash.h"
#include "presets/FavoritesStore.h"
#include "presets/VXUtils.h"

#include "look/JuceCompat.h"
#include "look/VarnDraw.h"
#include "processor/Globals.h"
#include "processor/PluginProcessor.h"

#include <cstdlib>
#include <limits>

namespace
{
constexpr int kMarkerTimer = 0;
constexpr int kRearmTimer = 3;

const juce::String kTick { juce::CharPointer_UTF8 ("\xe2\x9c\x94") };
const juce::String kCross { juce::CharPointer_UTF8 ("\xe2\x9c\x98") };

bool isDefaultPreset (const juce::File& file)
{
    return file.getFileNameWithoutExtension().equalsIgnoreCase ("Default");
}

void setUpInlineButton (juce::Component& owner, juce::ToggleButton& button, LAFs::ButtonLAF& laf,
                        const juce::String& text, const juce::String& tooltip)
{
    button.setLookAndFeel (&laf);
    button.setClickingTogglesState (true);
    button.setButtonText (text);
    button.setTooltip (tooltip);
    owner.addAndMakeVisible (button);
}

void placeButton (juce::ToggleButton& button, LAFs::ButtonLAF& laf, juce::Rectangle<int> bounds)
{
    button.setBounds (bounds);
    laf.setButtonSize ((float) bounds.getWidth(), (float) bounds.getHeight());
}

juce::Rectangle<int> proportional (int w, int h, float x, float y, float width, float height)
{
    return { (int) (x * (float) w), (int) (y * (float) h), (int) (width * (float) w), (int) (height * (float) h) };
}
} // namespace

//==============================================================================
MPresetManager::WarningInlinePanel::WarningInlinePanel()
{
    setUpInlineButton (*this, okButton, okLaf, kTick, "Save");
    setUpInlineButton (*this, cancelButton, cancelLaf, kCross, "Cancel");
    okButton.onClick = [this] {
        if (onConfirm)
            onConfirm();
    };
    cancelButton.onClick = [this] {
        if (onCancel)
            onCancel();
        else
            setVisible (false);
    };
    setVisible (false);
}

void MPresetManager::WarningInlinePanel::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    g.fillAll (juce::Colours::black);
    g.fillAll (juce::Colours::darkgrey.withAlpha ((juce::uint8) 0x4C));
    g.setColour (juce::Colours::black);
    g.drawRect (0, 0, w, h, 1);
    g.setColour (juce::Colours::white);
    g.setFont (Varn::makeDefaultFont (0.18f * (float) h));
    g.drawFittedText (message, 0, (int) (0.3f * (float) h), w, (int) (0.2f * (float) h), juce::Justification::centred, 2);
    g.setColour (juce::Colours::lightgrey);
    g.drawRect (0, 0, w, h, 1);
}

void MPresetManager::WarningInlinePanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    if (infoOnly)
    {
        cancelButton.setVisible (false);
        placeButton (okButton, okLaf, proportional (w, h, 0.4f, 0.7f, 0.2f, 0.25f));
    }
    else
    {
        cancelButton.setVisible (true);
        placeButton (cancelButton, cancelLaf, proportional (w, h, 0.3f, 0.7f, 0.2f, 0.25f));
        placeButton (okButton, okLaf, proportional (w, h, 0.5f, 0.7f, 0.2f, 0.25f));
    }
}

//==============================================================================
MPresetManager::SaveAsInlinePanel::SaveAsInlinePanel()
{
    editor.setTextToShowWhenEmpty ("Preset name", juce::Colours::grey);
    editor.addListener (this);
    addAndMakeVisible (editor);
    setUpInlineButton (*this, okButton, okLaf, kTick, "Save");
    setUpInlineButton (*this, cancelButton, cancelLaf, kCross, "Cancel");
    okButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { cancel(); };
    setVisible (false);
}

MPresetManager::SaveAsInlinePanel::~SaveAsInlinePanel()
{
    editor.removeListener (this);
}

void MPresetManager::SaveAsInlinePanel::confirm()
{
    if (onConfirm)
        onConfirm (editor.getText());
}

void MPresetManager::SaveAsInlinePanel::cancel()
{
    if (onCancel)
        onCancel();
    else
        setVisible (false);
}

void MPresetManager::SaveAsInlinePanel::textEditorReturnKeyPressed (juce::TextEditor&)
{
    confirm();
}

void MPresetManager::SaveAsInlinePanel::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    cancel();
}

void MPresetManager::SaveAsInlinePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.fillAll (juce::Colours::darkgrey.withAlpha ((juce::uint8) 0x4C));
    g.setColour (juce::Colours::black);
    g.drawRect (getLocalBounds(), 1);
    g.setColour (juce::Colours::lightgrey);
    g.drawRect (getLocalBounds(), 1);
}

void MPresetManager::SaveAsInlinePanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    editor.applyFontToAllText (Varn::makeDefaultFont (0.15f * (float) h));
    editor.setBounds (proportional (w, h, 0.2f, 0.2f, 0.6f, 0.2f));
    placeButton (cancelButton, cancelLaf, proportional (w, h, 0.3f, 0.7f, 0.2f, 0.25f));
    placeButton (okButton, okLaf, proportional (w, h, 0.5f, 0.7f, 0.2f, 0.25f));
}

//==============================================================================
MPresetManager::MPresetManager (PluginProcessor& p)
    : processor (p)
{
    settingsFile = FavoritesStore::createSettingsFile();
    listModel.settings = settingsFile.get();
    listModel.listBox = &list;
    listModel.loadFavoritesFromSettings();

    folderClicked = [safe = juce::Component::SafePointer<MPresetManager> (this)] (const juce::File& folder) {
        if (safe != nullptr)
            safe->folderWasClicked (folder);
    };

    list.setMultipleSelectionEnabled (false);
    list.setRowSelectedOnMouseDown (true);
    list.setMouseMoveSelectsRows (false);
    tree.setRootItemVisible (true);
    tree.setDefaultOpenness (true);
    tree.setLookAndFeel (&treeLaf);
    // Rows are as wide as the tree; the framework would still offer a
    // horizontal scroll bar for its extra margin.
    tree.getViewport()->setScrollBarsShown (true, false);

    presetsFolder = processor.presetUtils.getPresetsFolder();
    if (presetsFolder == juce::File())
        presetsFolder = VXUtils::getDefaultPresetsFolder();
    if (! presetsFolder.isDirectory())
        presetsFolder.createDirectory();
    favoritesFolder = presetsFolder.getChildFile ("FAV");

    installTree();

    listModel.setDirectory (presetsFolder);
    list.updateContent();
    listModel.onClick = [this] (const juce::File& f) { listClicked (f); };
    listModel.onDoubleClick = [this] (const juce::File& f) { listDoubleClicked (f); };
    listModel.onFavoriteToggled = [this] (const juce::File& f) { favoriteToggled (f); };
    list.onKeyPress = [this] (const juce::KeyPress& k) { return listKeyPressed (k); };
    tree.onKeyPress = [this] (const juce::KeyPress& k) { return treeKeyPressed (k); };

    addAndMakeVisible (tree);
    addAndMakeVisible (list);
    tree.setColour (juce::TreeView::backgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 0xE6));
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 0xE6));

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

    overwritePanel.onConfirm = [this] { saveCurrentPreset(); };
    overwritePanel.onCancel = [this] {
        overwritePanel.setVisible (false);
        resized();
    };
    deletePanel.onConfirm = [this] { deleteConfirmed(); };
    deletePanel.onCancel = [this] {
        deletePanel.setVisible (false);
        resized();
    };
    renameWarningPanel.onConfirm = [this] {
        renameWarningPanel.setVisible (false);
        renamePanel.setVisible (false);
    };
    renameWarningPanel.onCancel = renameWarningPanel.onConfirm;
    saveAsPanel.onConfirm = [this] (juce::String text) { saveAsConfirmed (text); };
    saveAsPanel.onCancel = [this] {
        saveAsPanel.setVisible (false);
        repaint();
    };
    renamePanel.onConfirm = [this] (juce::String text) { renameConfirmed (text); };
    renamePanel.onCancel = [this] {
        renamePanel.setVisible (false);
        resized();
    };

    for (auto* panel : { (juce::Component*) &overwritePanel, (juce::Component*) &deletePanel,
                         (juce::Component*) &renameWarningPanel, (juce::Component*) &saveAsPanel,
                         (juce::Component*) &renamePanel })
        addChildComponent (panel);

    saveAsPanel.editor.setLookAndFeel (&editorLaf);
    renamePanel.editor.setLookAndFeel (&editorLaf);

    addKeyListener (this);
    setWantsKeyboardFocus (true);
    setOpaque (false);
    setInterceptsMouseClicks (false, true);

    snapshotParameters();
    startTimer (kMarkerTimer, 500);
    startTimer (kRearmTimer, 1000);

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
    removeKeyListener (this);
    stopTimer (kMarkerTimer);
    stopTimer (kRearmTimer);

    tree.setRootItem (nullptr);
    rootItemOwner.reset();

    tree.setLookAndFeel (nullptr);
    saveAsPanel.editor.setLookAndFeel (nullptr);
    renamePanel.editor.setLookAndFeel (nullptr);
    for (auto* b : { &newFolderButton, &deleteButton, &renameButton, &closeButton, &previousButton, &nextButton,
                     &presetNameBox, &saveButton, &saveAsButton })
    {
        b->removeListener (this);
        b->setLookAndFeel (nullptr);
    }
    for (auto* panel : { &overwritePanel, &deletePanel, &renameWarningPanel })
    {
        panel->okButton.setLookAndFeel (nullptr);
        panel->cancelButton.setLookAndFeel (nullptr);
    }
    for (auto* panel : { &saveAsPanel, &renamePanel })
    {
        panel->okButton.setLookAndFeel (nullptr);
        panel->cancelButton.setLookAndFeel (nullptr);
    }
}

//==============================================================================
void MPresetManager::installTree()
{
    tree.setRootItem (nullptr);

    rootItemOwner = std::make_unique<SuperRootItem>();
    rootItem = rootItemOwner.get();
    favoritesItem = new FavoritesTreeItem (folderClicked);
    presetsItem = new MTreeViewItem (presetsFolder, folderClicked);
    rootItem->addSubItem (favoritesItem, 0);
    rootItem->addSubItem (presetsItem, 1);

    tree.setRootItem (rootItem);
    tree.setRootItemVisible (false);
    rootItem->itemOpennessChanged (true);
    rootItem->setSelected (true, true);
    presetsItem->itemOpennessChanged (true);
}

void MPresetManager::rebuildTree (const juce::File& folder)
{
    installTree();

    if (folder == juce::File())
        return;

    if (auto* item = findItemForDir (tree.getRootItem(), folder))
    {
        item->setOpen (true);
        item->setSelected (true, true);
        tree.scrollToKeepItemVisible (item);
    }
}

MTreeViewItem* MPresetManager::findItemForDir (MTreeViewItem* item, const juce::File& folder)
{
    if (item == nullptr)
        return nullptr;

    if (item->getFile().getFullPathName() == folder.getFullPathName())
        return item;

    if (! item->isOpen())
        item->setOpen (true);

    for (int i = 0; i < item->getNumSubItems(); ++i)
        if (auto* found = findItemForDir (item->getSubItem (i), folder))
            return found;

    return nullptr;
}

void MPresetManager::forEachSubtree (MTreeViewItem& item, const std::function<void (MTreeViewItem&)>& f)
{
    f (item);
    for (int i = 0; i < item.getNumSubItems(); ++i)
        forEachSubtree (*item.getSubItem (i), f);
}

//==============================================================================
void MPresetManager::applyTheme (const PhosphorTheme& newTheme)
{
    theme = const_cast<PhosphorTheme*> (&newTheme);
    listModel.theme = theme;
    list.theme = theme;
    tree.theme = theme;
    treeLaf.theme = theme;

    std::vector<LAFs::ButtonLAF*> lafs { &newFolderLaf, &deleteLaf, &renameLaf, &closeLaf, &previousLaf, &nextLaf,
                                         &presetNameLaf, &saveLaf, &saveAsLaf };
    for (auto* panel : { &overwritePanel, &deletePanel, &renameWarningPanel })
    {
        lafs.push_back (&panel->okLaf);
        lafs.push_back (&panel->cancelLaf);
    }
    for (auto* panel : { &saveAsPanel, &renamePanel })
    {
        lafs.push_back (&panel->okLaf);
        lafs.push_back (&panel->cancelLaf);
    }

    const auto thumb = theme->getColor (0.7f);
    const auto track = theme->background.brighter (0.1f).withAlpha ((juce::uint8) 0x66);
    for (auto* viewport : { tree.getViewport(), list.getViewport() })
    {
        if (viewport == nullptr)
            continue;

        for (auto* c : { (juce::Component*) viewport, (juce::Component*) &viewport->getVerticalScrollBar(),
                         (juce::Component*) &viewport->getHorizontalScrollBar() })
        {
            c->setColour (juce::ScrollBar::thumbColourId, thumb);
            c->setColour (juce::ScrollBar::trackColourId, track);
        }
    }

    for (auto* laf : lafs)
    {
        laf->theme = theme;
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

    backgroundAlpha = show ? 0.7f : 0.0f;
    repaint();
    resized();
}

//==============================================================================
int MPresetManager::presetNameBoxHeight() const
{
    return (int) (22.0f * (float) getHeight() / 288.5f);
}

void MPresetManager::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto fw = (float) w;
    const auto H = presetNameBoxHeight();

    placeButton (presetNameBox, presetNameLaf, { (int) (120.0f * fw / 390.0f), 0, (int) (150.0f * fw / 390.0f), H });
    placeButton (previousButton, previousLaf, { (int) (104.0f * fw / 390.0f), 0, (int) (15.0f * fw / 390.0f), H });
    placeButton (nextButton, nextLaf, { (int) (271.5f * fw / 390.0f), 0, (int) (15.0f * fw / 390.0f), H });

    for (auto* panel : { (juce::Component*) &overwritePanel, (juce::Component*) &deletePanel,
                         (juce::Component*) &renameWarningPanel, (juce::Component*) &saveAsPanel,
                         (juce::Component*) &renamePanel })
        panel->setBounds (proportional (w, h, 0.1f, 0.3f, 0.8f, 0.4f));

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

    const auto indent = (int) (0.03f * fw);
    if (indent != tree.getIndentSize())
        tree.setIndentSize (indent);

    if (auto* root = tree.getRootItem())
    {
        const auto itemHeight = (int) (0.06f * (float) h);
        const auto treeWidth = tree.getWidth();
        const auto step = tree.getIndentSize();
        forEachSubtree (*root, [&] (MTreeViewItem& item) {
            int depth = 0;
            for (auto* parent = item.getParentItem(); parent != nullptr; parent = parent->getParentItem())
                ++depth;

            item.setItemHeight (itemHeight);
            item.setItemWidth (std::max (1, treeWidth - depth * step));
        });
    }

    list.setRowHeight (std::max (1, (int) (0.06f * (float) h)));
}

void MPresetManager::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black.withAlpha (backgroundAlpha));
    g.fillRect (0, (int) (0.1f * (float) getHeight()), getWidth(), getHeight());
}

void MPresetManager::paintOverChildren (juce::Graphics& g)
{
    const auto H = presetNameBoxHeight();
    const auto colour = theme != nullptr ? theme->getColor (0.7f) : juce::Colours::lightgrey;

    if (closeButton.isVisible())
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0xB2));
        g.drawRect (0, H, getWidth(), getHeight(), 1);
    }

    if (processor.redDotState != 0)
    {
        const auto side = (float) H / 2.5f;
        g.setColour (theme != nullptr ? theme->getColor (0.7f) : juce::Colours::lightgrey);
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

        const auto side = (int) ((float) presetNameBoxHeight() / 2.5f);
        const auto area = juce::Rectangle<int> (presetNameBox.getX(), presetNameBox.getY(), side, side)
                              .getIntersection (getLocalBounds());
        if (! area.isEmpty())
            repaint (area);
    }
    else if (timerID == kRearmTimer)
    {
        stopTimer (kRearmTimer);
        watchingParameters = true;
    }
}

void MPresetManager::snapshotParameters()
{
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
    return VXUtils::makeLegalName (name);
}

void MPresetManager::saveToState (const juce::File& file)
{
    const auto name = VXUtils::presetNameFromFile (presetsFolder, file);
    processor.setEXTRAState (name, Globals::pPresetName, Globals::pEXTRATree);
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
    const auto shown = presetsFolder.getChildFile (name + Globals::PresetExtention).getFileNameWithoutExtension();
    if (shown.isEmpty())
        return;

    if (presetNameBox.getButtonText() != shown)
    {
        presetNameBox.setButtonText (shown);
        presetNameBox.repaint();
    }

    // The name comes from saved state: it only ever names a file inside
    // the presets folder.
    currentPresetFile = VXUtils::presetFileFromName (presetsFolder, name);
}

void MPresetManager::loadPresetIntoProcessor (const juce::File& presetFile)
{
    juce::MemoryBlock data;
    juce::String ignored;
    const bool readable = VXUtils::readPresetBytes (presetFile, data, ignored);

    processor.setEXTRAState (0, Globals::pVersion, Globals::pEXTRATree);
    if (readable)
        processor.setStateInformation (data.getData(), (int) data.getSize());

    saveToState (presetFile);
    repaint();
}

bool MPresetManager::writePreset (const juce::File& file)
{
    const auto previousName = processor.getEXTRAState (Globals::pPresetName, Globals::pEXTRATree);
    const auto previousFile = currentPresetFile;
    const auto previousText = presetNameBox.getButtonText();

    clearRedDot();
    saveToState (file);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    if (VXUtils::writeFileAtomically (file, block))
        return true;

    // Nothing was written: the state keeps naming the preset it came from.
    processor.setEXTRAState (previousName, Globals::pPresetName, Globals::pEXTRATree);
    currentPresetFile = previousFile;
    presetNameBox.setButtonText (previousText);
    presetNameBox.repaint();
    return false;
}

void MPresetManager::message (const juce::String& title, const juce::String& text)
{
    if (showMessage)
        showMessage (title, text);
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text);
}

int MPresetManager::firstSelectedRow() const
{
    const auto row = list.getSelectedRow (0);
    return juce::isPositiveAndBelow (row, listModel.getNumFiles()) ? row : -1;
}

void MPresetManager::selectFileRow (const juce::File& file, bool scroll)
{
    const auto row = listModel.indexOfFile (file);
    if (row >= 0)
    {
        list.selectRow (row, ! scroll, true);
    }
    else
    {
        list.deselectAllRows();
    }
}

//==============================================================================
bool MPresetManager::keyPressed (const juce::KeyPress& key)
{
    if ((key.getKeyCode() | 0x20) == 's' && key.getModifiers().isCommandDown())
    {
        saveCurrentPreset();
        return true;
    }

    return false;
}

void MPresetManager::buttonClicked (juce::Button* button)
{
    const int offset = button == &previousButton ? -1 : button == &nextButton ? 1
                                                                              : 0;
    if (offset == 0)
        return;

    const auto folder = currentPresetFile.getParentDirectory();
    rebuildTree (folder);
    listModel.setDirectory (folder);
    selectFileRow (currentPresetFile, true);
    list.updateContent();
    loadPresetWithOffset (offset);
    resized();
}

void MPresetManager::loadPresetWithOffset (int offset)
{
    const auto selected = firstSelectedRow();
    const auto index = selected >= 0 ? selected + offset : offset - 1;
    if (! juce::isPositiveAndBelow (index, listModel.getNumRows()))
        return;

    const auto file = listModel.getFile (index);
    juce::MemoryBlock data;
    juce::String ignored;
    const bool readable = VXUtils::readPresetBytes (file, data, ignored);
    processor.setEXTRAState (0, Globals::pVersion, Globals::pEXTRATree);
    if (readable)
        processor.setStateInformation (data.getData(), (int) data.getSize());

    listModel.setDirectory (listModel.getCurrentDirectory());
    list.updateContent();
    selectFileRow (file, true);
    saveToState (file);
    repaint();
}

void MPresetManager::saveCurrentPreset()
{
    const auto row = firstSelectedRow();
    if (row < 0)
    {
        overwritePanel.setVisible (false);
        return;
    }

    const auto file = listModel.getFile (row);
    if (! file.existsAsFile())
        return;

    if (writePreset (file))
    {
        listModel.setDirectory (listModel.getCurrentDirectory());
        list.updateContent();
        selectFileRow (file, true);
        setPMVisibility (false);
    }
    else
    {
        message (juce::translate ("Error whilst saving"), juce::translate ("Couldn't overwrite the selected preset!"));
    }
}

void MPresetManager::beginRenameSelectedFile()
{
    juce::String name;
    const auto row = firstSelectedRow();
    const auto directory = listModel.getCurrentDirectory();

    if (row >= 0 && listModel.getFile (row).existsAsFile())
        name = listModel.getFile (row).getFileNameWithoutExtension();
    else if (! directory.getFullPathName().equalsIgnoreCase (presetsFolder.getFullPathName()) && directory.isDirectory())
        name = directory.getFileName();
    else
        return;

    const bool wasVisible = renamePanel.isVisible();
    if (! wasVisible)
    {
        renamePanel.editor.setText (name, false);
        renamePanel.editor.selectAll();
        renamePanel.setVisible (true);
        renamePanel.grabKeyboardFocus();
        renamePanel.editor.grabKeyboardFocus();
    }

    renamePanel.setVisible (! wasVisible);
    resized();
}

//==============================================================================
void MPresetManager::revealFolder (const juce::File& folder)
{
    if (auto* item = findItemForDir (tree.getRootItem(), folder))
    {
        item->setOpen (true);
        item->setSelected (true, true);
        tree.scrollToKeepItemVisible (item);
    }

    listModel.setDirectory (folder);
    list.updateContent();
}

void MPresetManager::nameBoxClicked()
{
    updatePresetNameBox();

    const auto current = currentPresetFile;
    if (current.exists() && (current == presetsFolder || current.isAChildOf (presetsFolder)))
    {
        if (current.isDirectory())
        {
            revealFolder (current);
        }
        else if (current.getParentDirectory().isDirectory())
        {
            revealFolder (current.getParentDirectory());
            const auto row = listModel.indexOfFile (current);
            if (row >= 0)
            {
                list.selectRow (row, false, true);
                list.scrollToEnsureRowIsOnscreen (row);
            }
        }
    }

    setPMVisibility (! closeButton.isVisible());

    for (auto* panel : { (juce::Component*) &saveAsPanel, (juce::Component*) &overwritePanel,
                         (juce::Component*) &renamePanel, (juce::Component*) &deletePanel,
                         (juce::Component*) &renameWarningPanel })
        panel->setVisible (false);
    resized();

    if (list.isVisible() && list.isShowing())
        list.grabKeyboardFocus();
}

void MPresetManager::showWarning (WarningInlinePanel& panel, bool infoOnly, const juce::String& text)
{
    panel.infoOnly = infoOnly;
    panel.resized();
    panel.message = text;
    panel.setVisible (true);
    panel.repaint();
}

void MPresetManager::saveClicked()
{
    const auto row = firstSelectedRow();
    if (row >= 0)
        showWarning (overwritePanel, false,
                     "Overwrite the preset '" + listModel.getFile (row).getFileNameWithoutExtension() + "'?");
    else
        showWarning (overwritePanel, true, "Pick a preset to save!");
}

void MPresetManager::saveAsClicked()
{
    if (saveAsPanel.isVisible())
    {
        saveAsPanel.setVisible (false);
        resized();
        return;
    }

    saveAsPanel.editor.setText ("New Preset", false);
    saveAsPanel.editor.selectAll();
    saveAsPanel.setVisible (true);
    saveAsPanel.grabKeyboardFocus();
    saveAsPanel.editor.grabKeyboardFocus();
}

void MPresetManager::saveAsConfirmed (const juce::String& text)
{
    const auto folder = listModel.getCurrentDirectory();
    if (! folder.isDirectory())
    {
        message ("Save Preset", "Destination folder is invalid.");
        return;
    }

    const auto name = makeLegalName (text);
    auto file = VXUtils::childForUserName (presetsFolder, folder, name, Globals::PresetExtention);
    if (file == juce::File())
    {
        message ("Save Preset", "Please enter a name.");
        return;
    }

    if (file.exists() || file.isSymbolicLink())
    {
        file = folder.getNonexistentChildFile (name, Globals::PresetExtention, true);
        if (! VXUtils::isInsideFolder (presetsFolder, file))
        {
            message ("Save Preset", "Please enter a name.");
            return;
        }
    }

    if (! writePreset (file))
    {
        message ("Save Preset", "Couldn't write the preset file.");
        return;
    }

    listModel.setDirectory (folder);
    list.updateContent();
    selectFileRow (file, true);
    setPMVisibility (false);
    saveAsPanel.setVisible (false);
    resized();
}

void MPresetManager::newFolderClicked()
{
    const auto parent = listModel.getCurrentDirectory();
    const bool inside = VXUtils::isFolderOrInside (presetsFolder, parent);

    if (inside)
    {
        if (! parent.isDirectory())
            parent.createDirectory();

        auto candidate = parent.getChildFile ("New Folder");
        for (int n = 2; candidate.exists() || candidate.isSymbolicLink(); ++n)
            candidate = parent.getChildFile ("New Folder (" + juce::String (n) + ")");

        if (candidate.createDirectory())
        {
            listModel.setDirectory (candidate);
            list.updateContent();
            rebuildTree (candidate);
            resized();
            if (folderClicked)
                folderClicked (candidate);
        }
    }

    beginRenameSelectedFile();
}

void MPresetManager::renameClicked()
{
    const auto row = firstSelectedRow();
    if (row < 0)
    {
        beginRenameSelectedFile();
        return;
    }

    const auto file = listModel.getFile (row);
    if (! file.existsAsFile())
        return;

    if (isDefaultPreset (file))
    {
        showWarning (renameWarningPanel, true, "Cannot rename the Default Preset!");
    }
    else
    {
        renameWarningPanel.infoOnly = false;
        renameWarningPanel.resized();
        beginRenameSelectedFile();
    }
}

void MPresetManager::renameConfirmed (const juce::String& text)
{
    const auto row = firstSelectedRow();
    const auto directory = listModel.getCurrentDirectory();

    if (row >= 0)
    {
        const auto file = listModel.getFile (row);
        if (file.existsAsFile() && ! isDefaultPreset (file))
        {
            const auto target = VXUtils::childForUserName (presetsFolder, file.getParentDirectory(),
                                                           makeLegalName (text), Globals::PresetExtention);
            if (target != juce::File() && target.getFullPathName() != file.getFullPathName())
            {
                if (target.exists() || target.isSymbolicLink())
                {
                    message ("Rename Preset", "A file with that name already exists.");
                }
                else if (! file.moveFileTo (target))
                {
                    message ("Rename Preset", "Could not rename preset.");
                }
                else
                {
                    if (listModel.isFavorite (file))
                    {
                        listModel.clearFavorite (file);
                        listModel.setFavorite (target);
                    }

                    if (listModel.isFavoritesMode())
                    {
                        listModel.setFavoritesMode (true);
                        selectFileRow (target, false);
                        repaint();
                    }
                    else
                    {
                        listModel.setDirectory (directory);
                        list.updateContent();
                        repaint();
                    }

                    if (currentPresetFile.getFullPathName() == file.getFullPathName())
                        saveToState (target);

                    selectFileRow (target, false);
                }
            }
        }
    }
    else if (! directory.getFullPathName().equalsIgnoreCase (presetsFolder.getFullPathName())
             && directory.isDirectory() && VXUtils::isInsideFolder (presetsFolder, directory))
    {
        const auto target = VXUtils::childForUserName (presetsFolder, directory.getParentDirectory(),
                                                       makeLegalName (text));
        if (target != juce::File() && target.getFullPathName() != directory.getFullPathName())
        {
            if (target.exists() || target.isSymbolicLink())
            {
                message ("Rename Folder", "A folder with that name already exists.");
            }
            else if (directory.moveFileTo (target))
            {
                listModel.setDirectory (target);
                list.updateContent();
                rebuildTree (target);
                resized();
            }
            else
            {
                message ("Rename Folder", "Could not rename folder.");
            }
        }
    }

    renamePanel.setVisible (false);
}

void MPresetManager::deleteClicked()
{
    const auto row = firstSelectedRow();
    const auto directory = listModel.getCurrentDirectory();

    if (row >= 0 && listModel.getFile (row).existsAsFile())
    {
        const auto file = listModel.getFile (row);
        if (isDefaultPreset (file))
            showWarning (deletePanel, true, "Cannot delete the Default Preset!");
        else
            showWarning (deletePanel, false, "Delete preset '" + file.getFileNameWithoutExtension() + "'?");
    }
    else if (row < 0 && ! directory.getFullPathName().equalsIgnoreCase (presetsFolder.getFullPathName())
             && directory.isDirectory())
    {
        const bool hasContent = directory.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") > 0;
        showWarning (deletePanel, false,
                     hasContent ? "Delete folder '" + directory.getFileName() + "'? \r It is not empty"
                                : "Delete folder '" + directory.getFileName() + "'?");
    }
}

void MPresetManager::deleteConfirmed()
{
    const auto row = firstSelectedRow();
    const auto directory = listModel.getCurrentDirectory();

    if (row >= 0)
    {
        const auto file = listModel.getFile (row);
        // Favourites are paths from the settings file: only presets in the
        // presets folder are deleted.
        if (file.existsAsFile() && ! isDefaultPreset (file) && VXUtils::isInsideFolder (presetsFolder, file))
        {
            if (listModel.isFavorite (file))
            {
                listModel.clearFavorite (file);
                if (listModel.isFavoritesMode())
                {
                    listModel.loadFavoritesFromSettings();
                    listModel.setDirectory (directory);
                    list.updateContent();
                    list.deselectAllRows();
                    repaint();
                }
            }

            if (DesktopTrash::moveToTrash (file) || file.deleteFile())
            {
                listModel.setDirectory (directory);
                list.updateContent();
                list.deselectAllRows();
            }
        }
    }
    else if (! directory.getFullPathName().equalsIgnoreCase (presetsFolder.getFullPathName())
             && directory.isDirectory() && VXUtils::isInsideFolder (presetsFolder, directory))
    {
        if (DesktopTrash::moveToTrash (directory) || directory.deleteRecursively())
        {
            const auto parent = directory.getParentDirectory();
            listModel.setDirectory (parent);
            list.updateContent();
            rebuildTree (parent);
            resized();
        }
    }

    deletePanel.setVisible (false);
}

//==============================================================================
void MPresetManager::folderWasClicked (const juce::File& folder)
{
    if (! folder.getFullPathName().equalsIgnoreCase (favoritesFolder.getFullPathName()))
    {
        listModel.setFavoritesMode (false);
        listModel.setDirectory (folder);
        newFolderButton.setEnabled (true);
        deleteButton.setEnabled (true);
    }
    else
    {
        listModel.setFavoritesMode (true);
        newFolderButton.setEnabled (false);
        deleteButton.setEnabled (false);
    }

    list.updateContent();
    list.deselectAllRows();
    resized();
    repaint();
}

void MPresetManager::listClicked (const juce::File& file)
{
    loadPresetIntoProcessor (file);
    if (listModel.isFavoritesMode())
        deleteButton.setEnabled (true);
}

void MPresetManager::listDoubleClicked (const juce::File& file)
{
    loadPresetIntoProcessor (file);
    setPMVisibility (false);
}

void MPresetManager::favoriteToggled (const juce::File&)
{
    if (! listModel.isFavoritesMode())
        return;

    list.selectRow (std::max (0, list.getSelectedRow (0)));
    list.repaint();
    listModel.setDirectory (listModel.getCurrentDirectory());
    rebuildTree ({});
    if (favoritesItem != nullptr)
        favoritesItem->setSelected (true, true);
}

bool MPresetManager::listKeyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::returnKey)
    {
        setPMVisibility (false);
        repaint();
        return true;
    }

    if (code == juce::KeyPress::leftKey)
    {
        tree.grabKeyboardFocus();
        list.deselectAllRows();
        if (listModel.isFavoritesMode())
            deleteButton.setEnabled (false);
        return true;
    }

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const auto last = list.getLastRowSelected();
        const auto row = code == juce::KeyPress::upKey ? std::max (0, last - 1)
                                                       : std::min (last + 1, listModel.getNumRows() - 1);
        list.selectRow (row);

        if (listModel.isFavoritesMode())
        {
            if (juce::isPositiveAndBelow (row, listModel.getNumRows()))
                loadPresetIntoProcessor (listModel.getFile (row));
        }
        else
        {
            loadPresetWithOffset (0);
        }
        return true;
    }

    return false;
}

bool MPresetManager::treeKeyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown()
        || tree.getRootItem() == nullptr)
        return false;

    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey)
        tree.toggleOpenSelectedItem();
    else if (code == juce::KeyPress::upKey)
        tree.moveSelectedRow (-1);
    else if (code == juce::KeyPress::downKey)
        tree.moveSelectedRow (1);
    else if (code == juce::KeyPress::homeKey)
        tree.moveSelectedRow (-std::numeric_limits<int>::max() / 2);
    else if (code == juce::KeyPress::endKey)
        tree.moveSelectedRow (std::numeric_limits<int>::max() / 2);
    else if (code == juce::KeyPress::pageUpKey)
        tree.moveByPages (-1);
    else if (code == juce::KeyPress::pageDownKey)
        tree.moveByPages (1);
    else if (code == juce::KeyPress::rightKey)
    {
        const auto last = list.getLastRowSelected();
        const auto row = list.isRowSelected (last) ? last : 0;
        list.selectRow (row);

        if (listModel.isFavoritesMode())
        {
            if (juce::isPositiveAndBelow (row, listModel.getNumRows()))
                loadPresetIntoProcessor (listModel.getFile (row));
            deleteButton.setEnabled (true);
        }
        else
        {
            loadPresetWithOffset (0);
        }

        list.grabKeyboardFocus();
    }
    else
        return false;

    return true;
}
