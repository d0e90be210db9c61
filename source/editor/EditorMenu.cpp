// The editor's main menu and what its items do: the about overlay, the user
// guides, the presets folder and "Set Default Size".

#include "PluginEditor.h"

#include "look/VarnMessageBox.h"
#include "presets/PresetLibrary.h"
#include "presets/VXUtils.h"
#include "processor/Globals.h"

namespace
{
// Builds <dataFolder>/<MakerFolderName>/<PluginFolderName>/User Guides, so the per-user search and
// the system-wide search look in the same layout.
juce::File guidesFolderBelow (const juce::File& dataFolder)
{
    return dataFolder.getChildFile (Globals::MakerFolderName)
        .getChildFile (Globals::PluginFolderName)
        .getChildFile ("User Guides");
}

// The suffix carries the language, optional variant and extension, e.g. "DE.pdf" gives
// "<PluginFolderName> User Guide-DE.pdf".
juce::String guideFileName (const juce::String& suffix)
{
    return Globals::PluginFolderName + " User Guide-" + suffix;
}

/** The guides folder as the user should read it: "~/..." below the home. */
juce::String displayedGuidesFolder()
{
#if JUCE_LINUX || JUCE_BSD
    const auto folder = guidesFolderBelow (VXUtils::getSharedDocumentsFolder());
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // A folder inside the home directory is shown as "~/" plus its relative path; otherwise the
    // full path is shown.
    const auto path = folder.isAChildOf (home) ? "~/" + folder.getRelativePathFrom (home) : folder.getFullPathName();
    return path + "/";
#else
    // On other platforms the text is fixed and is not checked against the real shared documents
    // folder.
    return "Documents/" + Globals::MakerFolderName + "/" + Globals::PluginFolderName + "/User Guides/";
#endif
}
} // namespace

juce::String PluginEditor::getMissingGuideText()
{
    return "User Guide PDF not found on this machine.\n\nRun the installer to stage the PDFs, or place the files at:\n"
           + displayedGuidesFolder();
}

// Returns the per-user path even when no file is there, so the caller must check that it exists;
// openUserGuide does this.
juce::File PluginEditor::findUserGuide (const juce::String& suffix)
{
    const auto primary = guidesFolderBelow (VXUtils::getSharedDocumentsFolder()).getChildFile (guideFileName (suffix));

#if JUCE_LINUX || JUCE_BSD
    // A system-wide installation puts the guides below the system data folders.
    if (! primary.existsAsFile())
    {
        auto dirs = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_DIRS", {});
        // An unset or empty XDG_DATA_DIRS falls back to the usual default list.
        if (dirs.isEmpty())
            dirs = "/usr/local/share:/usr/share";

        // The first directory in list order that holds the file wins.
        for (const auto& dir : juce::StringArray::fromTokens (dirs, ":", {}))
        {
            // Relative entries are skipped because they would resolve against the host's working
            // directory.
            if (! juce::File::isAbsolutePath (dir))
                continue;

            const auto candidate = guidesFolderBelow (juce::File (dir)).getChildFile (guideFileName (suffix));
            if (candidate.existsAsFile())
                return candidate;
        }
    }
#endif
    return primary;
}

void PluginEditor::showMainMenu()
{
    // The colours are set again on every opening, so a theme intensity change since the last menu
    // shows up.
    menuLaf->setColour (juce::PopupMenu::backgroundColourId, theme.background);
    menuLaf->setColour (juce::PopupMenu::textColourId, theme.getColor (0.70f));
    menuLaf->setColour (juce::PopupMenu::headerTextColourId, theme.getColor (0.85f));
    menuLaf->setColour (juce::PopupMenu::highlightedBackgroundColourId, theme.getColor (0.70f));
    menuLaf->setColour (juce::PopupMenu::highlightedTextColourId, theme.background);

    // Each language gets two consecutive ids, dark then print; the languages are 2 apart, so EN,
    // DE and JA fill menuGuideFirst to menuGuideFirst + 5, the range that handleMenuResult
    // accepts.
    auto languageMenu = [this] (int darkId) {
        juce::PopupMenu menu;
        menu.setLookAndFeel (menuLaf.get());
        menu.addItem (darkId, "Dark");
        menu.addItem (darkId + 1, "Print");
        return menu;
    };

    juce::PopupMenu manuals;
    manuals.setLookAndFeel (menuLaf.get());
    manuals.addItem (menuQuickGuides, "Quick Guides");
    manuals.addSubMenu ("EN", languageMenu (menuGuideFirst));
    manuals.addSubMenu ("DE", languageMenu (menuGuideFirst + 2));
    manuals.addSubMenu ("JA", languageMenu (menuGuideFirst + 4));

    juce::PopupMenu menu;
    menu.setLookAndFeel (menuLaf.get());
    menu.addItem (menuAbout, "About");
    menu.addSeparator();
    menu.addSubMenu ("Manuals", manuals);
    menu.addItem (menuOpenPresetFolder, "Open Preset Folder");
    menu.addItem (menuSetDefaultSize, "Set Default Size");

    // The callback lives until the menu's windows are gone, and keeps their
    // look-and-feel alive with it.
    juce::Component::SafePointer<PluginEditor> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&topStrip)
                            .withTargetScreenArea (topStrip.menuButton.getScreenBounds()),
                        [safeThis, lookAndFeel = menuLaf] (int result) {
                            juce::ignoreUnused (lookAndFeel);
                            // The editor can be deleted while the menu is still open, and the
                            // SafePointer is then null.
                            if (safeThis != nullptr)
                                safeThis->handleMenuResult (result);
                        });
}

void PluginEditor::handleMenuResult (int itemId)
{
    // EN, DE, JA; dark then print, as the items run.
    static constexpr int guideForItem[] { 0, 3, 1, 4, 2, 5 };

    if (itemId == menuAbout)
    {
        showAboutOverlay();
    }
    else if (itemId == menuQuickGuides)
    {
        openExternally (Globals::QuickGuidePage);
    }
    else if (itemId >= menuGuideFirst && itemId < menuGuideFirst + 6)
    {
        // For example, DE Print is menuGuideFirst + 3, guideForItem[3] is 4, and userGuideFiles[4]
        // is the file found for "DE.pdf".
        openUserGuide (userGuideFiles[(size_t) guideForItem[itemId - menuGuideFirst]]);
    }
    else if (itemId == menuOpenPresetFolder)
    {
        const auto folder = processor.presetUtils.getPresetsFolder();
        // A presets folder that does not exist is silently ignored.
        if (folder.isDirectory())
            openExternally (folder.getFullPathName());
    }
    else if (itemId == menuSetDefaultSize)
    {
        setDefaultSize();
    }
}

void PluginEditor::openUserGuide (const juce::File& guide)
{
    // A default-constructed File has an empty path; that case and a missing file both lead to the
    // explanatory message box.
    if (guide.getFullPathName().isEmpty() || ! guide.existsAsFile())
    {
        displayNoFileFoundMessage();
        return;
    }
    openExternally (guide.getFullPathName());
}

void PluginEditor::displayNoFileFoundMessage()
{
    VarnMessageBox::show (juce::String (juce::CharPointer_UTF8 ("K19 Varn \xe2\x80\x94 User Guide")), getMissingGuideText());
}

void PluginEditor::setDefaultSize()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto folder = processor.presetUtils.getPresetsFolder();

    // Each default preset keeps its own settings; a failure is not reported.
    PresetLibrary (folder).setDefaultSize (w, h);

    // The constructor reads this stored width on the next opening and passes it through
    // initialSizeFor.
    processor.setEXTRAState (w, Globals::pWindowWidth, Globals::pEXTRATree);
    processor.setEXTRAState (h, Globals::pWindowHeight, Globals::pEXTRATree);
    // The editor's housekeeping timer checks this flag every 500 ms, clears it, and calls
    // updateHostDisplay.
    processor.hostDisplayUpdatePending = 1;
}
