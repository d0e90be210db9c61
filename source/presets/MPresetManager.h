/*
 * Declares the preset bar and the browser below it as one component. The same component is the
 * drag-and-drop container for drags started inside it, the listener for its buttons and keys, and
 * a multi-timer. It holds the processor by reference, a const preset library, the folder tree with
 * non-owning pointers to its rows, and the file list with its model. It also holds the command
 * buttons, each paired with its own look-and-feel, and the inline warning and name panels, which
 * report back through their onConfirm and onCancel callbacks. Clicks and keys arrive through the
 * listener overrides. The private helpers split several commands into a click step and a confirmed
 * step.
 */
#pragma once

#include "look/ButtonLAF.h"
#include "look/PhosphorTheme.h"
#include "presets/MListBox.h"
#include "presets/MTreeView.h"
#include "presets/MTreeViewItem.h"
#include "presets/PresetLibrary.h"
#include "presets/TreeLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// Only a reference to the processor is stored, so a forward declaration is enough here.
class PluginProcessor;

/**
    The preset bar (name, marker dot, previous and next) and, below it, the
    browser: folder tree, preset list, the file commands and their inline
    confirmation and name panels. Every file operation is the preset
    library's; the panel shows what it reports.
*/
class MPresetManager : public juce::Component,
                       public juce::DragAndDropContainer,
                       public juce::Button::Listener,
                       public juce::Slider::Listener,
                       public juce::KeyListener,
                       public juce::MultiTimer
{
public:
    // The processor is kept by reference in processor, so it must outlive this component.
    explicit MPresetManager (PluginProcessor&);
    ~MPresetManager() override;

    void applyTheme (const PhosphorTheme& theme);
    void setPMVisibility (bool show);

    void updatePresetNameBox();
    void saveToState (const juce::File& file);
    void loadPresetIntoProcessor (const juce::File& presetFile);
    // Static: it works on the string alone and has no access to any instance's state.
    static juce::String makeLegalName (const juce::String& name);

    void clearRedDot();

    void saveCurrentPreset();
    void loadPresetWithOffset (int offset);
    void beginRenameSelectedFile();
    void rebuildTree (const juce::File& folder);

    // Searches from the row it is given, so the caller chooses where the search begins.
    MTreeViewItem* findItemForDir (MTreeViewItem* item, const juce::File& folder);
    static void forEachSubtree (MTreeViewItem& item, const std::function<void (MTreeViewItem&)>& f);

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void buttonClicked (juce::Button*) override;

    // No slider is attached and the key listener passes every key on to
    // keyPressed above.
    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
    // MultiTimer calls this with the ID a timer was started with; every running timer arrives
    // here, told apart only by that ID.
    void timerCallback (int timerID) override;

    /** Keeps the picture a drag carries inside the browser (see the .cpp). */
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails&) override;

    //==============================================================================
    /** A confirmation, or a message with only an OK button. */
    class WarningInlinePanel : public juce::Component
    {
    public:
        WarningInlinePanel();
        void paint (juce::Graphics&) override;
        void resized() override;

        juce::ToggleButton okButton, cancelButton;
        LAFs::ButtonLAF okLaf { LAFs::ButtonLAF::ButtonTypes::text };
        LAFs::ButtonLAF cancelLaf { LAFs::ButtonLAF::ButtonTypes::text };
        juce::String message;
        bool infoOnly = false;
        // Either callback may be left empty; an empty std::function must be tested before it is
        // called, or the call throws.
        std::function<void()> onConfirm, onCancel;
    };

    /** A name entry with OK and cancel. */
    class SaveAsInlinePanel : public juce::Component,
                              public juce::TextEditor::Listener
    {
    public:
        SaveAsInlinePanel();
        ~SaveAsInlinePanel() override;
        void paint (juce::Graphics&) override;
        void resized() override;
        void textEditorReturnKeyPressed (juce::TextEditor&) override;
        void textEditorEscapeKeyPressed (juce::TextEditor&) override;

        juce::TextEditor editor;
        juce::ToggleButton okButton, cancelButton;
        LAFs::ButtonLAF okLaf { LAFs::ButtonLAF::ButtonTypes::text };
        LAFs::ButtonLAF cancelLaf { LAFs::ButtonLAF::ButtonTypes::text };
        // Receives the typed name. Save-as and rename each have their own instance of this panel
        // type, so their callbacks stay apart.
        std::function<void (juce::String)> onConfirm;
        std::function<void()> onCancel;

    private:
        void confirm();
        void cancel();
    };

    //==============================================================================
    PluginProcessor& processor;
    // Const, so only the library's const operations are reachable from this panel; the tree rows
    // build their own PresetLibrary objects when they need one.
    const PresetLibrary library;
    juce::File currentPresetFile;
    int presetStoredFlag = 0;
    PhosphorTheme* theme = nullptr;
    std::function<void (const juce::File&)> folderClicked;

    LookAndFeel_MTree treeLaf;
    juce::File presetsFolder;
    juce::File favoritesFolder;
    // Declared after treeLaf, so the tree is constructed after its look-and-feel and destroyed
    // before it.
    MTreeView tree;
    // Non-owning pointers: the tree holds these rows, the super root in a unique_ptr and the
    // others as its sub items. MTreeView::showFolders deletes the old rows and makes new ones, so
    // these three must be read again from the tree after every rebuild.
    SuperRootItem* rootItem = nullptr;
    FavoritesTreeItem* favoritesItem = nullptr;
    MTreeViewItem* presetsItem = nullptr;
    // Must stay declared before list, which is built with a pointer to listModel; member order
    // constructs the model first and destroys it last.
    MListBoxModel listModel;
    MListBox list { "File List", &listModel };

    juce::ToggleButton newFolderButton, deleteButton, renameButton, closeButton, previousButton, nextButton,
        presetNameBox, saveButton, saveAsButton;
    LAFs::ButtonLAF newFolderLaf { LAFs::ButtonLAF::ButtonTypes::text }, deleteLaf { LAFs::ButtonLAF::ButtonTypes::text },
        renameLaf { LAFs::ButtonLAF::ButtonTypes::text }, closeLaf { LAFs::ButtonLAF::ButtonTypes::text },
        previousLaf { LAFs::ButtonLAF::ButtonTypes::chevronLeft }, nextLaf { LAFs::ButtonLAF::ButtonTypes::chevronRight },
        presetNameLaf { LAFs::ButtonLAF::ButtonTypes::text }, saveLaf { LAFs::ButtonLAF::ButtonTypes::text },
        saveAsLaf { LAFs::ButtonLAF::ButtonTypes::text };

    WarningInlinePanel overwritePanel, deletePanel, renameWarningPanel;
    TreeEditorLAF editorLaf;
    SaveAsInlinePanel saveAsPanel, renamePanel;
    float backgroundAlpha = 0.0f;

private:
    void installTree();
    // Takes the panel by reference, so one helper drives overwritePanel, deletePanel and
    // renameWarningPanel.
    void showWarning (WarningInlinePanel& panel, bool infoOnly, const juce::String& text);
    void message (const juce::String& title, const juce::String& text);
    void report (const juce::String& title, const PresetLibrary::Result& result, const juce::String& whenFailed,
                 const juce::String& whenTaken = {});
    bool refusedHere (const juce::String& title, const juce::File& item);
    PresetLibrary::Result writePreset (const juce::File& file, bool isNew);
    void readPreset (const juce::File& file);
    int firstSelectedRow() const;
    int presetNameBoxHeight() const;
    void selectFileRow (const juce::File& file, bool scroll);
    void revealFolder (const juce::File& folder);
    void snapshotParameters();
    bool parametersChangedSinceStore() const;

    void nameBoxClicked();
    void saveClicked();
    void saveAsClicked();
    void saveAsConfirmed (const juce::String& text);
    void newFolderClicked();
    void renameClicked();
    void renameConfirmed (const juce::String& text);
    void presetRenamed (const juce::File& from, const juce::File& to);
    void deleteClicked();
    void deleteConfirmed();
    void deleteDone (const juce::File& item, bool isFolder, const PresetLibrary::Result& result);
    void folderWasClicked (const juce::File& folder);
    void favoritesClicked();
    void listClicked (const juce::File& file);
    void listDoubleClicked (const juce::File& file);
    void favoriteToggled (const juce::File& file);
    bool listKeyPressed (const juce::KeyPress& key);
    bool treeKeyPressed (const juce::KeyPress& key);

    juce::File askedToDeletePermanently;
    // Five values, zero-initialised by the empty braces.
    std::array<float, 5> storedParameters {};
    bool watchingParameters = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPresetManager)
};
