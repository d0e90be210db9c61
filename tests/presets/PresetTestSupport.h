/*
 * Provides a Google Test fixture and free helpers that drive the preset browser as a user would,
 * by triggering button clicks and sending synthesized mouse presses to tree and list rows, and
 * then read back what it lists, selects and stores. SetUp wipes the private home, routes message
 * boxes into the messages vector, and makes the processor and then the browser, which is built on
 * that processor. TearDown destroys them in the reverse order and unhooks the sink. Most click
 * helpers then run pending messages so that work posted to the message loop has run before the
 * test checks.
 */
#pragma once

// A preset browser in a plain parent the size of the editor window, on a
// fresh presets folder, settings file and trash inside the test's private
// home, with the message boxes it would show recorded instead.

#include "MessagePump.h"

#include "look/PhosphorTheme.h"
#include "look/VarnMessageBox.h"
#include "presets/FavoritesStore.h"
#include "presets/MPresetManager.h"
#include "presets/VXUtils.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>

namespace juce
{
// These overloads sit in namespace juce so Google Test finds them by argument-dependent lookup and
// prints failing values as quoted text, full paths or a " | "-joined list.
inline void PrintTo (const String& s, std::ostream* os) { *os << '"' << s << '"'; }
inline void PrintTo (const File& f, std::ostream* os) { *os << f.getFullPathName(); }
inline void PrintTo (const StringArray& a, std::ostream* os) { *os << "[" << a.joinIntoString (" | ") << "]"; }
} // namespace juce

namespace PresetTest
{
inline juce::File presetsFolder()
{
    return VXUtils::getDefaultPresetsFolder();
}

/** The favourites as the settings file holds them now. */
inline juce::StringArray storedFavorites()
{
    return FavoritesStore::read (FavoritesStore::getSettingsFile());
}

/** Removes everything earlier tests left in the private home. */
inline void wipeUserFolders()
{
    // The parent of the presets folder is removed, not only the folder, so anything written beside
    // it goes too.
    presetsFolder().getParentDirectory().deleteRecursively();
    FavoritesStore::getSettingsFile().getParentDirectory().deleteRecursively();
    juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getChildFile ("Trash").deleteRecursively();
}

/** The processor's state blob, as a preset file holds it. */
inline juce::MemoryBlock stateOf (PluginProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void setParameter (PluginProcessor& processor, const juce::String& id, float value)
{
    auto* p = processor.parameterState.getParameter (id);
    // setValueNotifyingHost takes a normalised 0..1 value, so the plain value is first mapped
    // through the parameter's range, and listeners are told as with host automation.
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

inline float parameterValue (PluginProcessor& processor, const juce::String& id)
{
    auto* p = processor.parameterState.getParameter (id);
    // getValue is normalised, so it is mapped back; a value set with setParameter reads back as
    // set, up to any rounding the range applies.
    return p->convertFrom0to1 (p->getValue());
}

/** Writes a preset holding the given DRIVE, made by a processor. */
inline juce::File writePreset (PluginProcessor& processor, const juce::File& file, float drive)
{
    // The current DRIVE is remembered so the processor is left as it was; only the written file
    // carries the given value.
    const auto before = parameterValue (processor, pDriveSldr);
    setParameter (processor, pDriveSldr, drive);
    // replaceWithData needs the folder to exist, so a preset in a new subfolder can be written.
    file.getParentDirectory().createDirectory();
    const auto block = stateOf (processor);
    file.replaceWithData (block.getData(), block.getSize());
    setParameter (processor, pDriveSldr, before);
    return file;
}

inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, int clicks = 1)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // Left button held, default pressure, zero orientation, rotation and tilt; the component is
    // both target and originator, the press happened here and now, and no drag took place. The
    // position is in the component's own coordinates.
    return juce::MouseEvent (source, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             now, position, now, clicks, false);
}

struct Message
{
    juce::String title, text;
};

struct BrowserFixture : public ::testing::Test
{
    void SetUp() override
    {
        wipeUserFolders();
        // The lambda captures this, so TearDown clears the sink before the fixture goes away.
        VarnMessageBox::sink() = [this] (const juce::String& title, const juce::String& text) {
            messages.push_back ({ title, text });
        };
        // A library the user already has: no factory presets come into it.
        presetsFolder().createDirectory();
        // The processor must exist before makeBrowser, because the browser is constructed on
        // *processor.
        processor = std::make_unique<PluginProcessor>();
        makeBrowser();
    }

    void TearDown() override
    {
        // The browser goes before the processor it was built on.
        browser.reset();
        processor.reset();
        VarnMessageBox::sink() = nullptr;
    }

    void makeBrowser()
    {
        // The old browser is destroyed first, so calling this again yields a browser newly built
        // from the current processor and files.
        browser.reset();
        parent = std::make_unique<juce::Component>();
        parent->setSize (780, 577);
        browser = std::make_unique<MPresetManager> (*processor);
        parent->addAndMakeVisible (*browser);
        // These are the parent's coordinates: the browser spans x 156 to 624 and y 13 to 336 of
        // the 780 by 577 parent.
        browser->setBounds (156, 13, 468, 323);
        browser->applyTheme (theme);
    }

    MPresetManager& pm() { return *browser; }

    /** A click through the button's own click path. */
    void click (juce::Button& button)
    {
        button.triggerClick();
        Varn::Testing::runPendingMessages();
    }

    void openBrowser()
    {
        // A visible close button is taken to mean the browser is open, so this helper can be
        // called whether it is open or not. A failed ASSERT here ends only this helper, not the
        // test.
        if (! pm().closeButton.isVisible())
            click (pm().presetNameBox);
        ASSERT_TRUE (pm().list.isVisible());
    }

    /** Clicks a folder row of the tree, as a press on its name. */
    void clickFolder (const juce::File& folder)
    {
        // findItemForDir yields null when the folder has no item; clickTreeRow then fails the
        // test.
        clickTreeRow (pm().findItemForDir (pm().tree.getRootItem(), folder));
    }

    void clickFavorites() { clickTreeRow (pm().favoritesItem); }

    void clickTreeRow (MTreeViewItem* item)
    {
        ASSERT_NE (item, nullptr);
        // Lays the tree out so the row heights and indent read below match what is shown.
        pm().resized();
        auto& content = *pm().tree.getViewport()->getViewedComponent();
        for (int row = 0; row < pm().tree.getNumRowsInTree(); ++row)
        {
            if (pm().tree.getItemOnRow (row) != item)
                continue;

            // y is the sum of the heights of the rows above; for the third row with 20-pixel rows,
            // y is 40 and the press lands at 42.
            int y = 0;
            for (int r = 0; r < row; ++r)
                y += pm().tree.getItemOnRow (r)->getItemHeight();

            int depth = 0;
            for (auto* p = item->getParentItem(); p != nullptr; p = p->getParentItem())
                ++depth;

            // Depth counts every ancestor, root included; with an indent of 20 at depth 1 the
            // press is at x 24, just past the indent.
            const auto x = (float) (pm().tree.getIndentSize() * depth + 4);
            const auto e = mouseAt (content, { x, (float) y + 2.0f });
            // The events go straight to the tree's content component, in its coordinates, so
            // scrolling does not shift them.
            content.mouseDown (e);
            content.mouseUp (e);
            return;
        }
        FAIL() << "folder has no row";
    }

    juce::Component* rowComponent (int row)
    {
        auto& list = pm().list;
        // Refreshes the row components so they match the model before they are searched.
        list.updateContent();
        if (auto* content = list.getViewport()->getViewedComponent())
            for (auto* child : content->getChildren())
                if (child->isVisible() && child->getY() == row * list.getRowHeight())
                    return child;
        return nullptr;
    }

    /** A press on a row's name (elsewhere than on its star). */
    void clickRow (int row, int clicks = 1)
    {
        auto* rc = rowComponent (row);
        ASSERT_NE (rc, nullptr) << "row " << row;
        // Sixty percent across and halfway down keeps the press off the star area.
        const auto e = mouseAt (*rc, { (float) rc->getWidth() * 0.6f, (float) rc->getHeight() * 0.5f }, clicks);
        rc->mouseDown (e);
        rc->mouseUp (e);
        // For a double click, the down and up carry a count of 2 and are followed by
        // mouseDoubleClick.
        if (clicks == 2)
            rc->mouseDoubleClick (e);
        Varn::Testing::runPendingMessages();
    }

    void clickStar (int row)
    {
        auto* rc = rowComponent (row);
        ASSERT_NE (rc, nullptr) << "row " << row;
        // The centre of the star area for this row height, in the row's own coordinates.
        const auto star = MListBoxModel::starArea (pm().list.getRowHeight()).toFloat().getCentre();
        const auto e = mouseAt (*rc, star);
        rc->mouseDown (e);
        rc->mouseUp (e);
        Varn::Testing::runPendingMessages();
    }

    juce::StringArray listedNames()
    {
        juce::StringArray names;
        // The names come from the model, not the row components, so scrolled-out rows are
        // included, without extensions.
        for (int i = 0; i < pm().listModel.getNumRows(); ++i)
            names.add (pm().listModel.getFile (i).getFileNameWithoutExtension());
        return names;
    }

    juce::File selectedFile()
    {
        // getSelectedRow returns -1 when nothing is selected, which gives an empty File.
        const auto row = pm().list.getSelectedRow (0);
        return row >= 0 ? pm().listModel.getFile (row) : juce::File();
    }

    juce::String storedName()
    {
        // The preset name as the processor holds it in its extra state tree, not as the browser
        // displays it.
        return processor->getEXTRAState (Globals::pPresetName, Globals::pEXTRATree).toString();
    }

    /** Types a name into an inline name panel and confirms with its tick. */
    void enterName (MPresetManager::SaveAsInlinePanel& panel, const juce::String& name)
    {
        ASSERT_TRUE (panel.isVisible());
        // Passing true sends the change notification, so the panel reacts as it would to typing.
        panel.editor.setText (name, true);
        click (panel.okButton);
    }

    juce::String lastMessage() const
    {
        // Empty when no message was recorded; otherwise "title / text" of the latest one.
        return messages.empty() ? juce::String() : messages.back().title + " / " + messages.back().text;
    }

    PhosphorTheme theme;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<juce::Component> parent;
    std::unique_ptr<MPresetManager> browser;
    // Every message box the browser would have shown, in order.
    std::vector<Message> messages;
};
} // namespace PresetTest
