// Files under the browser: names the user types, the desktop trash and the
// shared favourites file.

#include "PresetTestSupport.h"

#include "presets/DesktopTrash.h"

#include <filesystem>

namespace
{
using namespace PresetTest;

struct FolderFixture : public ::testing::Test
{
    void SetUp() override
    {
        wipeUserFolders();
        root = presetsFolder();
        root.createDirectory();
        outside = root.getParentDirectory().getChildFile ("Outside");
        outside.createDirectory();
    }

    void link (const juce::File& at, const juce::File& target)
    {
        std::filesystem::create_symlink (target.getFullPathName().toStdString(), at.getFullPathName().toStdString());
    }

    juce::File root, outside;
};

//==============================================================================
using UserNameTest = FolderFixture;

TEST_F (UserNameTest, NamesThatLeaveTheFolderOrNameNothingAreRefused)
{
    root.getChildFile ("Drums").createDirectory();
    link (root.getChildFile ("Escape"), outside);
    link (root.getChildFile ("Dangling.K19Preset"), outside.getChildFile ("made-through-link.K19Preset"));

    // clang-format off
    const struct { const char* name; const char* extension; bool accepted; } cases[] = {
        { "",           ".K19Preset", false },
        { ".",          "",           false },
        { "..",         "",           false },
        { "a/b",        ".K19Preset", false },
        { "a\\b",       ".K19Preset", false },
        { "../x",       ".K19Preset", false },
        { "Escape",     "",           false }, // a link to a folder outside
        { "Dangling",   ".K19Preset", false }, // writing through it would land outside
        { "Punchy",     ".K19Preset", true  },
        { "Drums",      "",           true  },
        { "..Two dots", ".K19Preset", true  },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        const auto child = VXUtils::childForUserName (root, root, c.name, c.extension);
        EXPECT_EQ (child != juce::File(), c.accepted) << "'" << c.name << "'";
        if (c.accepted)
        {
            EXPECT_EQ (child, root.getChildFile (juce::String (c.name) + c.extension));
        }
    }

    // A folder that is itself a link outside takes no children.
    EXPECT_EQ (VXUtils::childForUserName (root, root.getChildFile ("Escape"), "Punchy", ".K19Preset"), juce::File());
}

TEST_F (UserNameTest, LegalNamesLoseSeparatorsAndTrailingDots)
{
    // clang-format off
    const struct { const char* typed; const char* legal; } cases[] = {
        { "  My:Preset?..  ", "MyPreset" },
        { "...",              ""         },
        { "..",               ""         },
        { "../../etc/passwd", "....etcpasswd" },
        { "a/b\\c",           "abc"      },
        { " Take 2 ",         "Take 2"   },
    };
    // clang-format on

    for (const auto& c : cases)
        EXPECT_EQ (MPresetManager::makeLegalName (c.typed), juce::String (c.legal)) << c.typed;
}

//==============================================================================
struct TrashTest : public FolderFixture
{
    juce::File trash() const { return DesktopTrash::getHomeTrashFolder(); }

    juce::StringPairArray info (const juce::String& name) const
    {
        juce::StringPairArray values;
        const auto file = trash().getChildFile ("info").getChildFile (name + ".trashinfo");
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        EXPECT_EQ (lines[0], "[Trash Info]") << name;
        for (const auto& line : lines)
            if (line.containsChar ('='))
                values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
        return values;
    }
};

TEST_F (TrashTest, FileGoesToTheTrashWithItsOriginalPathAndDate)
{
    ASSERT_FALSE (trash().exists()); // made on first use
    const auto preset = root.getChildFile ("Sub Folder").getChildFile (juce::CharPointer_UTF8 ("Caf\xc3\xa9 50%.K19Preset"));
    preset.getParentDirectory().createDirectory();
    preset.replaceWithText ("bytes");

    ASSERT_TRUE (DesktopTrash::moveToTrash (preset));

    EXPECT_FALSE (preset.exists());
    const auto trashed = trash().getChildFile ("files").getChildFile (preset.getFileName());
    EXPECT_EQ (trashed.loadFileAsString(), "bytes");

    const auto values = info (preset.getFileName());
    EXPECT_EQ (values["Path"], DesktopTrash::encodePath (preset.getFullPathName()));
    EXPECT_TRUE (values["Path"].endsWith ("/Sub%20Folder/Caf%C3%A9%2050%25.K19Preset")) << values["Path"];
    EXPECT_TRUE (values["Path"].startsWith ("/"));

    const auto date = juce::Time::fromISO8601 (values["DeletionDate"]);
    EXPECT_LT (std::abs ((juce::Time::getCurrentTime() - date).inSeconds()), 120.0) << values["DeletionDate"];
}

TEST_F (TrashTest, NamesAlreadyInTheTrashAreNotReplaced)
{
    const auto preset = root.getChildFile ("Punchy.K19Preset");
    for (const auto* content : { "first", "second", "third" })
    {
        preset.replaceWithText (content);
        ASSERT_TRUE (DesktopTrash::moveToTrash (preset));
    }

    const auto files = trash().getChildFile ("files");
    EXPECT_EQ (files.getChildFile ("Punchy.K19Preset").loadFileAsString(), "first");
    EXPECT_EQ (files.getChildFile ("Punchy (2).K19Preset").loadFileAsString(), "second");
    EXPECT_EQ (files.getChildFile ("Punchy (3).K19Preset").loadFileAsString(), "third");
    EXPECT_EQ (info ("Punchy (3).K19Preset")["Path"], DesktopTrash::encodePath (preset.getFullPathName()));

    // A stray info file alone also keeps its name taken.
    trash().getChildFile ("info").getChildFile ("Lone.K19Preset.trashinfo").replaceWithText ("[Trash Info]\n");
    const auto lone = root.getChildFile ("Lone.K19Preset");
    lone.replaceWithText ("lone");
    ASSERT_TRUE (DesktopTrash::moveToTrash (lone));
    EXPECT_EQ (files.getChildFile ("Lone (2).K19Preset").loadFileAsString(), "lone");
}

TEST_F (TrashTest, FolderGoesWholeAndMissingItemsAreRefused)
{
    const auto folder = root.getChildFile ("Drums");
    folder.getChildFile ("Deep").createDirectory();
    folder.getChildFile ("Deep/Kick.K19Preset").replaceWithText ("kick");

    ASSERT_TRUE (DesktopTrash::moveToTrash (folder));
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (trash().getChildFile ("files/Drums/Deep/Kick.K19Preset").loadFileAsString(), "kick");
    EXPECT_EQ (info ("Drums")["Path"], DesktopTrash::encodePath (folder.getFullPathName()));

    EXPECT_FALSE (DesktopTrash::moveToTrash (root.getChildFile ("Missing.K19Preset")));
    EXPECT_FALSE (trash().getChildFile ("info/Missing.K19Preset.trashinfo").exists());
}

//==============================================================================
using FavoritesStoreTest = FolderFixture;

TEST_F (FavoritesStoreTest, TwoInstancesKeepEachOthersChanges)
{
    auto first = FavoritesStore::createSettingsFile();
    auto second = FavoritesStore::createSettingsFile();
    MListBoxModel a, b;
    a.settings = first.get();
    b.settings = second.get();
    a.loadFavoritesFromSettings();
    b.loadFavoritesFromSettings(); // both start empty

    const auto x = root.getChildFile ("X.K19Preset");
    const auto y = root.getChildFile ("Y.K19Preset");
    const auto z = root.getChildFile ("Z.K19Preset");

    a.setFavorite (x);
    b.setFavorite (y); // b never saw x
    EXPECT_EQ (FavoritesStore::read (*first), juce::StringArray (x.getFullPathName(), y.getFullPathName()));

    a.clearFavorite (x);
    b.setFavorite (z); // b's memory still holds x: it must not come back
    EXPECT_EQ (FavoritesStore::read (*second), juce::StringArray (y.getFullPathName(), z.getFullPathName()));

    // The file on disk, read by a third instance, says the same.
    auto third = FavoritesStore::createSettingsFile();
    EXPECT_EQ (third->getValue ("favoritePresets"), y.getFullPathName() + "\n" + z.getFullPathName());
}

TEST_F (FavoritesStoreTest, StoredTextIsCleanedOnReading)
{
    const auto text = juce::String ("/p/A.K19Preset\n\n   \n/p/a.K19Preset\n/p/B.K19Preset\n/p/A.K19Preset");
    EXPECT_EQ (FavoritesStore::parse (text), juce::StringArray ("/p/A.K19Preset", "/p/B.K19Preset"));
    EXPECT_TRUE (FavoritesStore::parse ({}).isEmpty());
}
} // namespace
