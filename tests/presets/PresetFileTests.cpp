// Files under the browser: names the user types or the disk holds, writing
// a file whole, the desktop trash and the shared favourites file.

#include "PresetTestSupport.h"
#include "ScopedFileSizeLimit.h"

#include "presets/DesktopTrash.h"
#include "presets/PresetLibrary.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace
{
using namespace PresetTest;
using Code = PresetLibrary::Result::Code;

// Each test starts from wiped user folders, a freshly made presets folder as root, and a folder
// named "Outside" beside it, so links and ".." paths can lead out of the presets folder.
struct FolderFixture : public ::testing::Test
{
    void SetUp() override
    {
        // The trash test depends on this starting state: it asserts that no trash folder exists
        // yet.
        wipeUserFolders();
        root = presetsFolder();
        root.createDirectory();
        // Outside shares root's parent, so one ".." step from root followed by "Outside" reaches
        // it, as the favourites test spells out.
        outside = root.getParentDirectory().getChildFile ("Outside");
        outside.createDirectory();
    }

    // Makes a symbolic link at `at` that points to `target`. std::filesystem throws if `at`
    // already exists, so each name can be linked only once per test.
    void link (const juce::File& at, const juce::File& target)
    {
        std::filesystem::create_symlink (target.getFullPathName().toStdString(), at.getFullPathName().toStdString());
    }

    // Takes the characters of text without its terminating zero, so a written file holds exactly
    // strlen(text) bytes.
    juce::MemoryBlock bytes (const char* text) { return { text, std::strlen (text) }; }

    juce::File root, outside;
};

//==============================================================================
using NameTest = FolderFixture;

TEST_F (NameTest, TypedNamesAreMadeLegalThenChecked)
{
    // clang-format off
    const auto unicode = juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xe2\x98\x85");
    // Each row gives a typed name, what makeLegalName leaves of it, and what checkName then says
    // of that result. For example, "  My:Preset?..  " loses its outer spaces, the ':' and '?', and
    // the trailing dots, which leaves "MyPreset". Slashes are dropped rather than followed, so
    // "../../etc/passwd" becomes the single name "....etcpasswd", refused only because it starts
    // with a dot. A '~' is refused only at the start.
    const struct { juce::String typed; juce::String legal; Code check; } cases[] = {
        { "  My:Preset?..  ",  "MyPreset",       Code::ok },
        { "...",               "",               Code::noName },
        { "   ",               "",               Code::noName },
        { "\"#@,;:<>*^|?",     "",               Code::noName },
        { "a/b\\c",            "abc",            Code::ok },
        { "Kick . . .",        "Kick",           Code::ok },
        { "Bass v1.2",         "Bass v1.2",      Code::ok },
        { "Tab\there\x7f",     "Tabhere",        Code::ok },
        { ".hidden",           ".hidden",        Code::hiddenName },
        { "../../etc/passwd",  "....etcpasswd",  Code::hiddenName },
        { "~Draft",            "~Draft",         Code::hiddenName },
        { "Draft~",            "Draft~",         Code::ok },
        { unicode,             unicode,          Code::ok },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        // Cleaning and checking are separate steps. makeLegalName only removes characters, and
        // checkName judges what is left, so an empty or dot-led result is reported rather than
        // replaced.
        const auto legal = PresetLibrary::makeLegalName (c.typed);
        EXPECT_EQ (legal, c.legal) << c.typed;
        EXPECT_EQ (PresetLibrary::checkName (legal).code, c.check) << c.typed;
    }

    // Nothing is cut short without a word: a long name is refused whole.
    const auto longest = juce::String::repeatedString ("x", PresetLibrary::maxNameBytes);
    // makeLegalName never shortens an over-long name; refusing it is left to checkName.
    EXPECT_EQ (PresetLibrary::makeLegalName (longest + "x"), longest + "x");
    EXPECT_EQ (PresetLibrary::checkName (longest).code, Code::ok);
    EXPECT_EQ (PresetLibrary::checkName (longest + "x").code, Code::nameTooLong);
    // The limit counts UTF-8 bytes, not characters: 67 characters of three bytes each are refused
    // even though there are few of them.
    EXPECT_EQ (PresetLibrary::checkName (juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe3\x83\x89"), 67)).code,
               Code::nameTooLong); // 201 bytes of Japanese
}

// childOf joins a single name to a folder and reads nothing into it. A leading "~" stays literal,
// and ".", "..", an empty name or any name with a slash gives an empty File.
TEST_F (NameTest, ChildNamesAreTakenLiterally)
{
    // clang-format off
    const struct { const char* name; const char* expected; } cases[] = {
        { "~Draft.K19Preset", "~Draft.K19Preset" }, // no home folder, no user "Draft"
        { "~root",            "~root" },
        { "~",                "~" },
        { "..x",              "..x" },
        { ".",                nullptr },
        { "..",               nullptr },
        { "",                 nullptr },
        { "a/b",              nullptr },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        // The result is compared as text with root plus "/" plus the name, so any expansion or
        // normalisation of the name would show up as a mismatch.
        const auto child = PresetLibrary::childOf (root, c.name);
        if (c.expected == nullptr)
            EXPECT_EQ (child, juce::File()) << c.name;
        else
            EXPECT_EQ (child.getFullPathName(), root.getFullPathName() + "/" + c.expected) << c.name;
    }
}

TEST_F (NameTest, PresetNamesAreRelativePathsBothWays)
{
    const PresetLibrary library (root);

    // presetNameOf drops the preset extension in any letter case (".k19preset" too) but keeps
    // other extensions such as ".txt", and keeps dots inside the name, as in "v1.2".
    const std::pair<const char*, const char*> names[] = {
        { "Default.K19Preset", "Default" },
        { "Drums/Punchy.K19Preset", "Drums/Punchy" },
        { "a/b/c.k19preset", "a/b/c" },
        { "Drums/Notes.txt", "Drums/Notes.txt" },
        { "v1.2.K19Preset", "v1.2" },
        { "~Draft.K19Preset", "~Draft" },
    };
    for (const auto& [relative, name] : names)
        EXPECT_EQ (library.presetNameOf (juce::File (root.getFullPathName() + "/" + relative)), juce::String (name)) << relative;

    // Names from saved state: outside input, taken part by part, literally.
    link (root.getChildFile ("Escape"), outside);
    // fileForName adds the extension to the last part and joins the parts under root as they are.
    // A folder that does not exist, a name made only of dots, "-1" and a leading "~" are all taken
    // as plain names.
    const std::pair<const char*, const char*> accepted[] = {
        { "Default", "Default.K19Preset" },
        { "Drums/Punchy", "Drums/Punchy.K19Preset" },
        { "Not/Yet/There", "Not/Yet/There.K19Preset" },
        { "...", "....K19Preset" },
        { "-1", "-1.K19Preset" },
        { "~Draft", "~Draft.K19Preset" },
        { "~/x", "~/x.K19Preset" },
        { "Escape/x", "Escape/x.K19Preset" }, // a linked folder is browsed and loaded from
    };
    for (const auto& [name, relative] : accepted)
        EXPECT_EQ (library.fileForName (name).getFullPathName(), root.getFullPathName() + "/" + relative) << name;

    // Each of these gives an empty File: the empty name, any "." or ".." part, absolute paths,
    // empty parts from doubled or trailing slashes, and the backslash form.
    for (const auto* name : { "", "..", "../Outside/x", "Drums/../../Outside/x", "/etc/passwd", "a//b", "./a", "a/.",
                              "Drums/", "/", "a\\..\\..\\x" })
        EXPECT_EQ (library.fileForName (name), juce::File()) << name;

    // A library built with no root folder has no file for any name.
    EXPECT_EQ (PresetLibrary (juce::File()).fileForName ("Default"), juce::File());
}

//==============================================================================

using WriteTest = FolderFixture;

// writeFile's third argument says whether an existing target may be replaced. With false, an
// existing file is refused; with true, it is replaced. A failed write leaves the earlier content
// in place.
TEST_F (WriteTest, AFileIsReplacedWholeOrNotAtAll)
{
    const auto target = root.getChildFile ("Kick.K19Preset");
    EXPECT_TRUE (PresetLibrary::writeFile (target, bytes ("first"), false).ok());
    EXPECT_EQ (PresetLibrary::writeFile (target, bytes ("again"), false).code, Code::exists) << "a new file never replaces";
    EXPECT_TRUE (PresetLibrary::writeFile (target, bytes ("second, longer"), true).ok());
    EXPECT_EQ (target.loadFileAsString(), "second, longer");

    {
        // While full is in scope the longer content cannot be written, and the reason reported is
        // the system's text for a file beyond its size limit.
        const ScopedFileSizeLimit full (8);
        const auto failed = PresetLibrary::writeFile (target, bytes ("a third content, too long for the disk"), true);
        EXPECT_EQ (failed.code, Code::failed);
        EXPECT_EQ (failed.reason, "File too large");
    }
    // Once the limit is gone the old content is still there, so the failed write never changed the
    // target itself.
    EXPECT_EQ (target.loadFileAsString(), "second, longer");
    // root holds only the target, so whatever the write made on the way was removed after the
    // failure.
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "a temporary file was left";

    // A missing parent folder is reported as notAFolder rather than created.
    EXPECT_EQ (PresetLibrary::writeFile (root.getChildFile ("no/such/folder/x.K19Preset"), bytes ("x"), true).code,
               Code::notAFolder);
    // Empty data is a failure, not an empty file.
    EXPECT_EQ (PresetLibrary::writeFile (target, juce::MemoryBlock(), true).code, Code::failed);

    // A name as long as a file name can be still gets its temporary file.
    const auto longest = root.getChildFile (juce::String::repeatedString ("z", 245) + ".K19Preset");
    EXPECT_TRUE (PresetLibrary::writeFile (longest, bytes ("long"), false).ok());
}

//==============================================================================
struct TrashTest : public FolderFixture
{
    // The home trash follows the desktop trash layout: items go under files/ and a .trashinfo
    // record for each goes under info/.
    juce::File trash() const { return DesktopTrash::getHomeTrashFolder(); }

    // The failure reason is discarded; callers here only need the bool.
    bool trashIt (const juce::File& item)
    {
        juce::String reason;
        return DesktopTrash::moveToTrash (item, reason);
    }

    // Reads the .trashinfo record of the item trashed under name. It checks that the first line is
    // the "[Trash Info]" header and returns every key=value line, split at the first '='.
    juce::StringPairArray info (const juce::String& name) const
    {
        juce::StringPairArray values;
        // childOf is used here too, so an item name starting with "~" stays literal.
        const auto file = PresetLibrary::childOf (trash().getChildFile ("info"), name + ".trashinfo");
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        // A missing info file loads as empty text, so lines[0] is empty and this check fails.
        EXPECT_EQ (lines[0], "[Trash Info]") << name;
        for (const auto& line : lines)
            if (line.containsChar ('='))
                values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
        return values;
    }
};

TEST_F (TrashTest, FileGoesToTheTrashWithItsOriginalPathAndDate)
{
    // The test stops if a trash folder already exists; moveToTrash must create it.
    ASSERT_FALSE (trash().exists()); // made on first use
    // The space, the '%' and the non-ASCII letters exercise the percent-encoding of Path.
    const auto preset = root.getChildFile ("Sub Folder").getChildFile (juce::CharPointer_UTF8 ("Caf\xc3\xa9 50%.K19Preset"));
    preset.getParentDirectory().createDirectory();
    preset.replaceWithText ("bytes");

    ASSERT_TRUE (trashIt (preset));

    EXPECT_FALSE (preset.exists());
    // With nothing of the same name already in the trash, the item keeps its file name under
    // files/.
    const auto trashed = trash().getChildFile ("files").getChildFile (preset.getFileName());
    EXPECT_EQ (trashed.loadFileAsString(), "bytes");

    const auto values = info (preset.getFileName());
    // Path holds the full original path, percent-encoded: a space becomes %20, '%' itself %25,
    // each byte of a non-ASCII letter %XX, and '/' stays as it is.
    EXPECT_EQ (values["Path"], DesktopTrash::encodePath (preset.getFullPathName()));
    EXPECT_TRUE (values["Path"].endsWith ("/Sub%20Folder/Caf%C3%A9%2050%25.K19Preset")) << values["Path"];
    EXPECT_TRUE (values["Path"].startsWith ("/"));

    // DeletionDate is an ISO 8601 time and must lie within two minutes of now, which allows for a
    // slow run.
    const auto date = juce::Time::fromISO8601 (values["DeletionDate"]);
    EXPECT_LT (std::abs ((juce::Time::getCurrentTime() - date).inSeconds()), 120.0) << values["DeletionDate"];
}

TEST_F (TrashTest, NamesAlreadyInTheTrashAreNotReplaced)
{
    const auto preset = root.getChildFile ("Punchy.K19Preset");
    // The same file name is trashed three times. Later arrivals get " (2)" and " (3)" inserted
    // before the extension, and the first keeps the plain name.
    for (const auto* content : { "first", "second", "third" })
    {
        preset.replaceWithText (content);
        ASSERT_TRUE (trashIt (preset));
    }

    const auto files = trash().getChildFile ("files");
    EXPECT_EQ (files.getChildFile ("Punchy.K19Preset").loadFileAsString(), "first");
    EXPECT_EQ (files.getChildFile ("Punchy (2).K19Preset").loadFileAsString(), "second");
    EXPECT_EQ (files.getChildFile ("Punchy (3).K19Preset").loadFileAsString(), "third");
    // Each info record names where its own item came from, even under a changed trash name.
    EXPECT_EQ (info ("Punchy (3).K19Preset")["Path"], DesktopTrash::encodePath (preset.getFullPathName()));

    // A stray info file alone also keeps its name taken.
    trash().getChildFile ("info").getChildFile ("Lone.K19Preset.trashinfo").replaceWithText ("[Trash Info]\n");
    const auto lone = root.getChildFile ("Lone.K19Preset");
    lone.replaceWithText ("lone");
    ASSERT_TRUE (trashIt (lone));
    EXPECT_EQ (files.getChildFile ("Lone (2).K19Preset").loadFileAsString(), "lone");
}

// Names the disk holds go to the trash as they are: a "~" name is no home
// folder, and a name too long for the info file is shortened in the trash
// (the info keeps the whole path).
TEST_F (TrashTest, NamesFromTheDiskAreTakenLiterally)
{
    // childOf rather than getChildFile, since JUCE treats a path starting with '~' as absolute and
    // would read it as a home folder.
    const auto draft = PresetLibrary::childOf (root, "~Draft.K19Preset");
    ASSERT_TRUE (draft.replaceWithText ("draft"));
    ASSERT_TRUE (trashIt (draft));
    EXPECT_EQ (PresetLibrary::childOf (trash().getChildFile ("files"), "~Draft.K19Preset").loadFileAsString(), "draft");
    EXPECT_EQ (info ("~Draft.K19Preset")["Path"], DesktopTrash::encodePath (draft.getFullPathName()));
    // No file named after the part behind the '~' may turn up in the working directory.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("Draft.K19Preset").exists());

    // 240 "L" plus ".K19Preset" make a legal 250-byte name. Adding ".trashinfo" for its info file
    // would make 260, over the 255-byte limit, so the trash must use a shorter name.
    const auto longName = root.getChildFile (juce::String::repeatedString ("L", 240) + ".K19Preset");
    ASSERT_TRUE (longName.create());
    ASSERT_TRUE (longName.appendText ("long"));
    ASSERT_TRUE (trashIt (longName));
    EXPECT_FALSE (longName.exists());
    // The shortened name is not known in advance, so it is found by its prefix, and exactly one
    // match is required.
    const auto trashed = trash().getChildFile ("files").findChildFiles (juce::File::findFiles, false, "LLL*");
    ASSERT_EQ (trashed.size(), 1);
    EXPECT_EQ (trashed[0].loadFileAsString(), "long");
    // Shortening keeps the extension.
    EXPECT_TRUE (trashed[0].hasFileExtension (".K19Preset"));
    EXPECT_EQ (info (trashed[0].getFileName())["Path"], DesktopTrash::encodePath (longName.getFullPathName()));
}

TEST_F (TrashTest, FolderGoesWholeAndMissingItemsAreRefused)
{
    const auto folder = root.getChildFile ("Drums");
    folder.getChildFile ("Deep").createDirectory();
    folder.getChildFile ("Deep/Kick.K19Preset").replaceWithText ("kick");

    // A folder moves to the trash with all its contents under a single info record.
    ASSERT_TRUE (trashIt (folder));
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (trash().getChildFile ("files/Drums/Deep/Kick.K19Preset").loadFileAsString(), "kick");
    EXPECT_EQ (info ("Drums")["Path"], DesktopTrash::encodePath (folder.getFullPathName()));

    juce::String reason;
    EXPECT_FALSE (DesktopTrash::moveToTrash (root.getChildFile ("Missing.K19Preset"), reason));
    // The reason is the system's text for a path that does not exist.
    EXPECT_EQ (reason, "No such file or directory");
    // A refused item leaves no info record behind.
    EXPECT_FALSE (trash().getChildFile ("info/Missing.K19Preset.trashinfo").exists());
}

//==============================================================================
struct FavoritesTest : public FolderFixture
{
    // The favourites file comes from FavoritesStore, not from a library, so both libraries in the
    // next test share it.
    juce::File settings() const { return FavoritesStore::getSettingsFile(); }
};

// Two libraries over one root each keep their own list of seen paths. Each change is applied to
// what the file holds at that moment, so neither side writes back a stale list over the other's
// change.
TEST_F (FavoritesTest, TwoInstancesKeepEachOthersChanges)
{
    const PresetLibrary a (root), b (root);
    juce::StringArray seenByA, seenByB;
    a.readFavorites (seenByA);
    b.readFavorites (seenByB); // both start empty

    const auto x = root.getChildFile ("X.K19Preset");
    const auto y = root.getChildFile ("Y.K19Preset");
    const auto z = root.getChildFile ("Z.K19Preset");

    ASSERT_TRUE (a.setFavorite (x, true, seenByA).ok());
    // b's list comes back holding x as well, so setFavorite refreshes the caller's list from the
    // stored file, not only from its memory.
    ASSERT_TRUE (b.setFavorite (y, true, seenByB).ok()); // b never saw x
    EXPECT_EQ (seenByB, juce::StringArray (x.getFullPathName(), y.getFullPathName()));

    a.setFavorite (x, false, seenByA);
    // a removes x, then b adds z. If b wrote out its whole memory, x would return.
    b.setFavorite (z, true, seenByB); // b's memory still holds x: it must not come back
    EXPECT_EQ (storedFavorites(), juce::StringArray (y.getFullPathName(), z.getFullPathName()));

    // The framework reads the file as its own properties file.
    juce::PropertiesFile framework (settings(), {});
    EXPECT_EQ (framework.getValue ("favoritePresets"), y.getFullPathName() + "\n" + z.getFullPathName());
}

TEST_F (FavoritesTest, StoredTextIsCleanedOnReading)
{
    // Blank and whitespace-only lines are dropped, and so are later repeats. "/p/a.K19Preset" goes
    // too, so repeats are found ignoring case, and the first spelling and first position are kept.
    const auto text = juce::String ("/p/A.K19Preset\n\n   \n/p/a.K19Preset\n/p/B.K19Preset\n/p/A.K19Preset");
    EXPECT_EQ (FavoritesStore::parse (text), juce::StringArray ("/p/A.K19Preset", "/p/B.K19Preset"));
    // Empty text gives an empty list.
    EXPECT_TRUE (FavoritesStore::parse ({}).isEmpty());
}

// A file that cannot be read or understood is the user's: it is kept as it
// is and the star refused; a file that cannot be written whole is not
// replaced by a part of it.
TEST_F (FavoritesTest, AnUnreadableFileIsKeptAndAShortWriteChangesNothing)
{
    const PresetLibrary library (root);
    const auto preset = root.getChildFile ("Kick.K19Preset");
    juce::StringArray paths;
    settings().getParentDirectory().createDirectory();

    // Three kinds of bad file: text that is not XML, XML with a different root, and XML cut off
    // part way.
    for (const auto* garbage : { "not xml at all", "<OTHER/>", "<PROPERTIES><VALUE name=\"favoritePresets\"" })
    {
        ASSERT_TRUE (settings().replaceWithText (garbage));
        const auto refused = library.setFavorite (preset, true, paths);
        EXPECT_EQ (refused.code, Code::unreadable) << garbage;
        EXPECT_EQ (settings().loadFileAsString(), garbage);
        // Reading reports the same unreadable code, so a caller cannot mistake such a file for an
        // empty list.
        EXPECT_EQ (library.readFavorites (paths).code, Code::unreadable);
    }

    settings().deleteFile();
    // With the file deleted, starring starts from an empty list, and twenty stars build a file of
    // twenty paths.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE (library.setFavorite (root.getChildFile ("P" + juce::String (i) + ".K19Preset"), true, paths).ok());
    const auto before = settings().loadFileAsString();
    {
        // The cap equals the current file's length. Adding a twenty-first path needs more room, so
        // the new file cannot be written whole. length() counts characters, which equal bytes for
        // ASCII paths.
        const ScopedFileSizeLimit full ((rlim_t) before.length());
        EXPECT_EQ (library.setFavorite (preset, true, paths).code, Code::failed);
    }
    // The earlier file is intact.
    EXPECT_EQ (settings().loadFileAsString(), before);
    // The caller's list still holds twenty entries, so a failed star does not update it.
    EXPECT_EQ (paths.size(), 20);
}

// Only presets below the presets folder are starred or listed, whatever
// the file says.
TEST_F (FavoritesTest, OnlyPresetsInsideTheFolderCount)
{
    const PresetLibrary library (root);
    const auto inside = root.getChildFile ("Drums/Kick.K19Preset");
    const auto evil = outside.getChildFile ("Evil.K19Preset");
    inside.create();
    evil.create();
    juce::StringArray paths;

    // A file outside root is refused as outside, even though it exists.
    EXPECT_EQ (library.setFavorite (evil, true, paths).code, Code::outside);
    // A path with a line break would split into two lines in the newline-separated store, so it is
    // refused as badName.
    EXPECT_EQ (library.setFavorite (juce::File (root.getFullPathName() + "/Line\nBreak.K19Preset"), true, paths).code,
               Code::badName);
    EXPECT_TRUE (paths.isEmpty());

    settings().getParentDirectory().createDirectory();
    juce::String reason;
    // Writes the list straight through FavoritesStore::update, past setFavorite's checks: an
    // outside path, a ".." path that leads outside, a "~/" path to the same file, a relative path
    // and the one real inside path.
    ASSERT_TRUE (FavoritesStore::update (
        settings(), [&] (juce::StringArray& list) {
            list = { evil.getFullPathName(), root.getFullPathName() + "/../Outside/Evil.K19Preset",
                     "~/" + evil.getRelativePathFrom (juce::File::getSpecialLocation (juce::File::userHomeDirectory)),
                     "Drums/Kick.K19Preset", inside.getFullPathName() };
        },
        paths, reason));

    // favoritePresets filters on reading and keeps only the absolute path to an existing preset
    // below root.
    EXPECT_EQ (library.favoritePresets (paths), juce::Array<juce::File> ({ inside }));
}
} // namespace
