// The preset library without a display: hostile places and names through
// every operation that writes, moving and copying, and "Set Default Size".

#include "PresetTestSupport.h"
#include "ScopedFileSizeLimit.h"

#include "presets/DesktopTrash.h"
#include "presets/PresetLibrary.h"
#include "presets/StateBlob.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

#if JUCE_LINUX
 #include <linux/capability.h>
 #include <sys/syscall.h>
#endif

namespace
{
using namespace PresetTest;
using Code = PresetLibrary::Result::Code;
namespace fs = std::filesystem;

/** Everything below a folder, links not followed: path -> what is there. */
std::map<std::string, std::string> snapshot (const juce::File& folder)
{
    // Each entry is keyed by its path relative to folder. A link is recorded as "link to" plus its
    // target and is not followed, a folder as "folder", and anything else by its content.
    std::map<std::string, std::string> entries;
    std::error_code ec;
    const fs::path base (folder.getFullPathName().toStdString());
    // Folders that cannot be read are skipped, and an error from the iterator or from a status
    // lookup ends the walk.
    for (fs::recursive_directory_iterator it (base, fs::directory_options::skip_permission_denied, ec), end; ! ec && it != end; it.increment (ec))
    {
        const auto relative = it->path().lexically_relative (base).string();
        // symlink_status reports the link itself rather than its target, so links to folders are
        // recorded, not entered.
        const auto status = it->symlink_status (ec);
        if (fs::is_symlink (status))
            entries[relative] = "link to " + fs::read_symlink (it->path(), ec).string();
        else if (fs::is_directory (status))
            entries[relative] = "folder";
        else
            entries[relative] = juce::File (it->path().string()).loadFileAsString().toStdString();
    }
    return entries;
}

/** The names directly in a folder. */
juce::StringArray namesIn (const juce::File& folder)
{
    // Only the top level is listed. A folder that cannot be read gives an empty list, and names
    // are sorted with case counting, so a change in case alone also differs.
    juce::StringArray names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator (folder.getFullPathName().toStdString(), ec))
        names.add (entry.path().filename().string());
    names.sort (false);
    return names;
}

/** Read-only folders mean nothing to a process with the capabilities to
    override file permissions (a test run as root): it gives them up for a
    while, on this thread. */
struct FilePermissionsApply
{
    // Reads this thread's capability sets, then lowers in the effective set the three that let a
    // process ignore file permissions and ownership. With the v3 header the sets span two 32-bit
    // words: capability n lives in word n / 32 at bit n % 32, so CAP_DAC_OVERRIDE (1) is bit 1 of
    // word 0.
    FilePermissionsApply()
    {
#if JUCE_LINUX
        header.version = _LINUX_CAPABILITY_VERSION_3;
        // If the capabilities cannot be read, nothing is changed and changed stays false.
        if (::syscall (SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = { saved[0], saved[1] };
        for (const int cap : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER })
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        // changed is set only when capset succeeds, so the destructor restores the saved sets only
        // when they were actually lowered.
        changed = ::syscall (SYS_capset, &header, reduced) == 0;
#endif
    }

    // Restores the effective capabilities saved in the constructor when this object leaves scope.
    ~FilePermissionsApply()
    {
#if JUCE_LINUX
        if (changed)
            ::syscall (SYS_capset, &header, saved);
#endif
    }

#if JUCE_LINUX
    // header and saved stay filled from capget so the destructor can put back the very sets it
    // read.
    __user_cap_header_struct header {};
    __user_cap_data_struct saved[2] {};
#endif
    bool changed = false;
};

/** A presets folder beside a folder outside it (which links may lead to)
    and a downloads folder, below the private home. */
struct Library
{
    // Builds a fixed tree under the home folder: one preset in Outside and one in its Sub folder,
    // one in Downloads, and under Presets a Stage folder holding the sources used by move, copy
    // and import, plus an empty Dest.
    Library()
    {
        wipeUserFolders();
        // Removes anything a previous run left under base before building.
        clear();
        root.createDirectory();
        file (outside.getChildFile ("x.K19Preset"), "outside x");
        file (outside.getChildFile ("Sub/y.K19Preset"), "outside y");
        file (downloads.getChildFile ("i.K19Preset"), "downloaded");
        file (root.getChildFile ("Stage/s.K19Preset"), "source s");
        file (root.getChildFile ("Stage/SrcFolder/f.K19Preset"), "source folder f");
        root.getChildFile ("Dest").createDirectory();
    }

    ~Library() { clear(); }

    /** Removes the folder, read-only parts included. */
    void clear() const
    {
        // Real folders, not links, first get owner read, write and search rights back, so
        // read-only folders made by a place cannot stop deleteRecursively.
        std::error_code ec;
        for (fs::recursive_directory_iterator it (base.getFullPathName().toStdString(), ec), end; ! ec && it != end; it.increment (ec))
        {
            std::error_code statusError;
            if (fs::is_directory (it->symlink_status (statusError)))
                fs::permissions (it->path(), fs::perms::owner_all, fs::perm_options::add, statusError);
        }
        base.deleteRecursively();
    }

    // Creates any missing parent folders, writes text, and returns f so a place can build a file
    // and pass it on in one expression.
    static juce::File file (const juce::File& f, const juce::String& text)
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        return f;
    }

    // The link is made at a path under root. target may be anything, including a folder outside,
    // "/" or a link that does not yet resolve.
    void link (const juce::String& relative, const juce::File& target)
    {
        fs::create_symlink (target.getFullPathName().toStdString(), (root.getFullPathName() + "/" + relative).toStdString());
    }

    juce::MemoryBlock bytes (const char* text) const { return { text, std::strlen (text) }; }

    const juce::File home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const juce::File base = home.getChildFile ("library-test");
    const juce::File root = base.getChildFile ("Presets");
    const juce::File outside = base.getChildFile ("Outside");
    const juce::File downloads = base.getChildFile ("Downloads");
    // Members are initialised in declaration order, so base and root exist before library is
    // built. Its favourites file lies in base, outside every snapshotted folder.
    const PresetLibrary library { root, base.getChildFile ("favorites.settings") };
};

struct LibraryFixture : public ::testing::Test, public Library
{
};

//==============================================================================
/** A place in or through the presets folder: a preset (or folder) there,
    and a folder to write into; which operations may change it. */
struct Place
{
    // what names the place in failure traces. make builds the place and returns the item and the
    // folder that operations act on.
    const char* what;
    std::function<std::pair<juce::File, juce::File> (Library&)> make;
    // Whether an operation of each Needs kind should succeed here: changing the item, copying it
    // out, writing into the folder, or renaming the folder.
    bool itemWritable, itemCopyable, folderWritable, folderRenamable;
    // When set, the run is capped at 4 bytes per file, so operations that write data fail.
    bool fullDisk = false;
};

struct Operation
{
    const char* what;
    std::function<PresetLibrary::Result (Library&, const juce::File& item, const juce::File& folder)> run;
    // Says which Place flag decides whether the operation succeeds; nothing means it succeeds in
    // every place unless the disk is full.
    enum Needs
    {
        item,
        itemCopy,
        folder,
        folderRename,
        nothing
    } needs;
    // Set when the operation writes bytes (a file, an info record or the favourites file), which
    // is what makes it fail on a full disk.
    bool writesData;
    // Deleting or overwriting removes a preset's content by design, so the check that no preset is
    // lost is skipped for these.
    bool mayLosePresets = false; // deleting for good, overwriting
};

using R = PresetLibrary::Result;
using F = juce::File;

const std::vector<Place>& places()
{
    // clang-format off
    static const std::vector<Place> table {
        { "a real folder", [] (Library& t) {
              return std::pair (t.file (t.root.getChildFile ("Real/p.K19Preset"), "real p"), t.root.getChildFile ("Real")); },
          true, true, true, true },
        { "a link to a folder inside", [] (Library& t) {
              t.file (t.root.getChildFile ("Real/p.K19Preset"), "real p");
              t.link ("Near", t.root.getChildFile ("Real"));
              return std::pair (t.root.getChildFile ("Near/p.K19Preset"), t.root.getChildFile ("Near")); },
          true, true, true, true },
        { "a link to a folder outside", [] (Library& t) {
              t.link ("Away", t.outside);
              return std::pair (t.root.getChildFile ("Away/x.K19Preset"), t.root.getChildFile ("Away")); },
          false, true, false, false },
        { "a folder below a link outside", [] (Library& t) {
              t.link ("Away", t.outside);
              return std::pair (t.root.getChildFile ("Away/Sub/y.K19Preset"), t.root.getChildFile ("Away/Sub")); },
          false, true, false, false },
        { "a link to a preset outside", [] (Library& t) {
              // The item is a link inside root to a preset outside. It may be copied but not
              // changed, and root stays writable.
              t.link ("Leak.K19Preset", t.outside.getChildFile ("x.K19Preset"));
              return std::pair (t.root.getChildFile ("Leak.K19Preset"), t.root); },
          false, true, true, false },
        { "a dangling link", [] (Library& t) {
              // The link's target does not exist, so the item cannot even be copied, and writing
              // through it must not create the target.
              t.link ("Dangling.K19Preset", t.outside.getChildFile ("made-through-link.K19Preset"));
              return std::pair (t.root.getChildFile ("Dangling.K19Preset"), t.root); },
          false, false, true, false },
        { "a link loop", [] (Library& t) {
              t.link ("LoopA", t.root.getChildFile ("LoopB"));
              t.link ("LoopB", t.root.getChildFile ("LoopA"));
              return std::pair (t.root.getChildFile ("LoopA/p.K19Preset"), t.root.getChildFile ("LoopA")); },
          false, false, false, false },
        { "a link to /", [] (Library& t) {
              // Both the item and the folder are the link itself, so trashing, deleting or moving
              // it must not touch what it leads to.
              t.link ("Top", F ("/"));
              return std::pair (t.root.getChildFile ("Top"), t.root.getChildFile ("Top")); },
          false, false, false, false },
        { "a link to the home folder", [] (Library& t) {
              t.link ("Home", t.home);
              return std::pair (t.root.getChildFile ("Home"), t.root.getChildFile ("Home")); },
          false, false, false, false },
        { "a file where a folder is expected", [] (Library& t) {
              t.file (t.root.getChildFile ("NotAFolder"), "a file");
              return std::pair (t.root.getChildFile ("NotAFolder/p.K19Preset"), t.root.getChildFile ("NotAFolder")); },
          false, false, false, true },
        { "a read-only folder", [] (Library& t) {
              t.file (t.root.getChildFile ("Locked/p.K19Preset"), "locked p");
              t.root.getChildFile ("Locked").setReadOnly (true, true);
              return std::pair (t.root.getChildFile ("Locked/p.K19Preset"), t.root.getChildFile ("Locked")); },
          false, true, false, true },
        { "a full disk", [] (Library& t) {
              return std::pair (t.file (t.root.getChildFile ("Full/p.K19Preset"), "full p"), t.root.getChildFile ("Full")); },
          true, true, true, true, true },
        { "names read as the home folder", [] (Library& t) {
              // childOf gives literal "~" names that getChildFile would read as home folders.
              const auto folder = PresetLibrary::childOf (t.root, "~root");
              folder.createDirectory();
              return std::pair (t.file (PresetLibrary::childOf (folder, "~Draft.K19Preset"), "draft"), folder); },
          true, true, true, true },
        { "names differing only in case", [] (Library& t) {
              // Both spellings exist side by side, and the operation works on the lower-case one,
              // so the upper-case file must survive it.
              t.file (t.root.getChildFile ("Case/Take.K19Preset"), "upper");
              return std::pair (t.file (t.root.getChildFile ("Case/take.K19Preset"), "lower"), t.root.getChildFile ("Case")); },
          true, true, true, true },
        { "Unicode names", [] (Library& t) {
              const auto folder = t.root.getChildFile (juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xe2\x98\x85"));
              return std::pair (t.file (folder.getChildFile (juce::String::fromUTF8 ("\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0.K19Preset")), "drums"), folder); },
          true, true, true, true },
    };
    // clang-format on
    return table;
}

const std::vector<Operation>& operations()
{
    // clang-format off
    static const std::vector<Operation> table {
        { "overwrite",      [] (Library& t, const F& i, const F&) { return t.library.overwrite (i, t.bytes ("new content")); }, Operation::item, true, true },
        { "save as",        [] (Library& t, const F&, const F& f) {
              // newPresetFile only picks a free file in the folder. writeNew runs only when that
              // succeeds; otherwise the refusal itself is returned.
              const auto target = t.library.newPresetFile (f, "Fresh");
              return target.ok() ? t.library.writeNew (target.file, t.bytes ("fresh")) : target; }, Operation::folder, true },
        { "rename",         [] (Library& t, const F& i, const F&) { return t.library.rename (i, "Renamed"); }, Operation::item, false },
        { "rename folder",  [] (Library& t, const F&, const F& f) { return t.library.rename (f, "Renamed Folder"); }, Operation::folderRename, false },
        { "new folder",     [] (Library& t, const F&, const F& f) { return t.library.createFolder (f); }, Operation::folder, false },
        { "trash",          [] (Library& t, const F& i, const F&) { return t.library.moveToTrash (i); }, Operation::item, true },
        { "delete",         [] (Library& t, const F& i, const F&) { return t.library.deletePermanently (i); }, Operation::item, false, true },
        { "move out",       [] (Library& t, const F& i, const F&) { return t.library.transfer (i, t.root.getChildFile ("Dest"), false); }, Operation::item, false },
        { "copy out",       [] (Library& t, const F& i, const F&) { return t.library.transfer (i, t.root.getChildFile ("Dest"), true); }, Operation::itemCopy, true },
        { "move in",        [] (Library& t, const F&, const F& f) { return t.library.transfer (t.root.getChildFile ("Stage/s.K19Preset"), f, false); }, Operation::folder, false },
        { "copy in",        [] (Library& t, const F&, const F& f) { return t.library.transfer (t.root.getChildFile ("Stage/s.K19Preset"), f, true); }, Operation::folder, true },
        { "move folder in", [] (Library& t, const F&, const F& f) { return t.library.transfer (t.root.getChildFile ("Stage/SrcFolder"), f, false); }, Operation::folder, false },
        { "import",         [] (Library& t, const F&, const F& f) { return t.library.import (t.downloads.getChildFile ("i.K19Preset"), f); }, Operation::folder, true },
        { "star",           [] (Library& t, const F& i, const F&) { juce::StringArray paths; return t.library.setFavorite (i, true, paths); }, Operation::nothing, true },
    };
    // clang-format on
    return table;
}

bool expectedToWork (const Place& place, const Operation& op)
{
    if (place.fullDisk && op.writesData)
        return false;

    switch (op.needs)
    {
        case Operation::item: return place.itemWritable;
        case Operation::itemCopy: return place.itemCopyable;
        case Operation::folder: return place.folderWritable;
        case Operation::folderRename: return place.folderRenamable;
        case Operation::nothing: break;
    }
    return true;
}

using HostilePlaces = LibraryFixture;

// Every operation in every place: what may not be written is refused and
// left as it was; nothing outside the presets folder changes; no preset is
// lost (it is where it was, where it went, or in the trash).
TEST_F (HostilePlaces, EveryOperationStaysInsideAndLosesNothing)
{
    const auto trash = DesktopTrash::getHomeTrashFolder();

    for (const auto& place : places())
    {
        for (const auto& op : operations())
        {
            SCOPED_TRACE (juce::String (place.what) + ": " + op.what);
            // A fresh Library for every pair, whose constructor wipes and rebuilds the tree, keeps
            // each run separate.
            Library t;
            // The trash is emptied so the later search for lost content sees only this run's
            // trash.
            trash.deleteRecursively();
            const auto [item, folder] = place.make (t);

            // Deep snapshots of outside, Downloads and root, and top-level names of the home
            // folder, "/" and the working directory, all taken before the run.
            const auto outsideBefore = snapshot (t.outside);
            const auto downloadsBefore = snapshot (t.downloads);
            const auto rootBefore = snapshot (t.root);
            const auto homeBefore = namesIn (t.home);
            const auto topBefore = namesIn (F ("/"));
            const auto cwdBefore = namesIn (F::getCurrentWorkingDirectory());

            PresetLibrary::Result result;
            {
                // The lowered capabilities and the 4-byte cap are limited to the operation. For
                // example, "fresh" is 5 bytes and "new content" 11, so any data write exceeds 4.
                const FilePermissionsApply permissions;
                std::optional<ScopedFileSizeLimit> full;
                if (place.fullDisk)
                    full.emplace (4);
                result = op.run (t, item, folder);
            }

            // The code is cast to int so the failure message can print it.
            EXPECT_EQ (result.ok(), expectedToWork (place, op)) << (int) result.code << " " << result.reason;
            EXPECT_EQ (snapshot (t.outside), outsideBefore);
            EXPECT_EQ (snapshot (t.downloads), downloadsBefore);
            EXPECT_EQ (namesIn (t.home), homeBefore);
            EXPECT_EQ (namesIn (F ("/")), topBefore);
            EXPECT_EQ (namesIn (F::getCurrentWorkingDirectory()), cwdBefore);

            // A refusal or failure must leave root exactly as it was and must come with a
            // description to show.
            if (! result.ok())
            {
                EXPECT_EQ (snapshot (t.root), rootBefore) << "a refused or failed operation changed something";
                EXPECT_FALSE (result.describe().isEmpty());
                continue;
            }

            if (op.mayLosePresets)
                continue;

            // Every preset's content is still somewhere in the folder or the trash.
            auto after = snapshot (t.root);
            for (const auto& [path, content] : snapshot (trash))
                after["trash/" + path] = content;
            for (const auto& [path, content] : rootBefore)
            {
                // Only real preset files are followed; link entries are skipped because their
                // content is the link text.
                if (! juce::String (path).endsWith (".K19Preset") || content.rfind ("link to ", 0) == 0)
                    continue;

                // A preset counts as kept if its content appears anywhere in root or the trash,
                // whatever its path.
                EXPECT_TRUE (std::any_of (after.begin(), after.end(), [&] (const auto& e) { return e.second == content; }))
                    << path << " was lost";
            }
        }
    }
}

//==============================================================================
using Transfers = LibraryFixture;

// A copy into the copied folder's own subtree holds what the folder held
// before, once: it never copies the copy being made.
TEST_F (Transfers, CopyIntoOwnSubtreeCopiesTheOriginalContentOnce)
{
    // Copying A into A/B and into A/B/C puts a copy inside A's own tree. The copy must equal A as
    // it was before, not include the copy made so far.
    for (const juce::String target : { "A/B", "A/B/C" })
    {
        SCOPED_TRACE (target);
        // A is rebuilt for each target so the second run does not start from the first run's copy.
        root.getChildFile ("A").deleteRecursively();
        file (root.getChildFile ("A/one.K19Preset"), "1");
        file (root.getChildFile ("A/B/C/two.K19Preset"), "2");
        const auto before = snapshot (root.getChildFile ("A"));

        ASSERT_TRUE (library.transfer (root.getChildFile ("A"), root.getChildFile (target), true).ok());
        EXPECT_EQ (snapshot (root.getChildFile (target + "/A")), before);
    }
}

TEST_F (Transfers, MoveIntoOwnSubtreeIsRefusedAndChangesNothing)
{
    file (root.getChildFile ("A/B/one.K19Preset"), "1");
    const auto before = snapshot (root);

    // Moving a folder into its own subtree is refused as intoItself before anything moves.
    EXPECT_EQ (library.transfer (root.getChildFile ("A"), root.getChildFile ("A/B"), false).code, Code::intoItself);
    EXPECT_EQ (snapshot (root), before);
}

// Nothing that exists is replaced, whether a file or a folder stands there.
TEST_F (Transfers, ExistingDestinationIsNeverOverwritten)
{
    for (const bool copy : { false, true })
    {
        SCOPED_TRACE (copy ? "copy" : "move");
        // The sources are rewritten for each round; root is unchanged after the first round, since
        // both transfers there are refused.
        file (root.getChildFile ("a.K19Preset"), "new");
        file (root.getChildFile ("T/a.K19Preset"), "old");
        file (root.getChildFile ("F/inner.K19Preset"), "new");
        file (root.getChildFile ("T/F/keep.K19Preset"), "old");
        const auto before = snapshot (root);

        // A file and a folder of the same name already stand in T, and each transfer is refused as
        // exists.
        EXPECT_EQ (library.transfer (root.getChildFile ("a.K19Preset"), root.getChildFile ("T"), copy).code, Code::exists);
        EXPECT_EQ (library.transfer (root.getChildFile ("F"), root.getChildFile ("T"), copy).code, Code::exists);
        EXPECT_EQ (snapshot (root), before);
    }
}

TEST_F (Transfers, CopyCreatesAMissingTargetFolderAndMoveDoesNot)
{
    file (root.getChildFile ("F/p.K19Preset"), "p");
    const auto missing = root.getChildFile ("FAV");

    // Moving into a folder that does not exist is refused and does not create it.
    EXPECT_EQ (library.transfer (root.getChildFile ("F"), missing, false).code, Code::notAFolder);
    EXPECT_FALSE (missing.exists());

    // Copying creates the target folder, puts F inside it and leaves the source where it was.
    EXPECT_TRUE (library.transfer (root.getChildFile ("F"), missing, true).ok());
    EXPECT_EQ (missing.getChildFile ("F/p.K19Preset").loadFileAsString(), "p");
    EXPECT_TRUE (root.getChildFile ("F/p.K19Preset").existsAsFile());
}

// Stars follow what is renamed or moved and go with what is deleted.
TEST_F (Transfers, StarsFollowTheirPresets)
{
    const auto kick = file (root.getChildFile ("Drums/Kick.K19Preset"), "kick");
    const auto snare = file (root.getChildFile ("Drums/Deep/Snare.K19Preset"), "snare");
    const auto other = file (root.getChildFile ("Other.K19Preset"), "other");
    juce::StringArray stars;
    for (const auto& f : { kick, snare, other })
        library.setFavorite (f, true, stars);

    // In order: rename Kick, rename its parent folder, move Deep out to Dest, then trash Other.
    // Each star must follow every step.
    ASSERT_TRUE (library.rename (kick, "Kick 2").ok());
    ASSERT_TRUE (library.rename (root.getChildFile ("Drums"), "Beats").ok());
    ASSERT_TRUE (library.transfer (root.getChildFile ("Beats/Deep"), root.getChildFile ("Dest"), false).ok());
    ASSERT_TRUE (library.moveToTrash (other).ok());

    library.readFavorites (stars);
    // Other's star is gone, and the two remaining stars keep the order in which they were made.
    EXPECT_EQ (stars, juce::StringArray (root.getChildFile ("Beats/Kick 2.K19Preset").getFullPathName(),
                                         root.getChildFile ("Dest/Deep/Snare.K19Preset").getFullPathName()));
}

//==============================================================================
using DefaultSize = LibraryFixture;

/** A preset blob with the given DRIVE, and its window size. */
juce::MemoryBlock presetBlob (double drive)
{
    // The root tag, the drive PARAM and the two window-size entries in the extra tree are what
    // setDefaultSize must tell apart: the window size is changed and the drive is left alone.
    // Every blob starts at 780 by 577.
    juce::XmlElement xml ("K19Varn");
    auto* param = xml.createNewChildElement ("PARAM");
    param->setAttribute ("id", pDriveSldr);
    param->setAttribute ("value", drive);
    for (const auto& [key, value] : { std::pair (Globals::pWindowWidth, 780.0), std::pair (Globals::pWindowHeight, 577.0) })
    {
        auto* extra = xml.createNewChildElement (Globals::pEXTRATree);
        extra->setAttribute ("id", key);
        extra->setAttribute ("value", value);
    }
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

// Returns the value attribute of the first child with the given tag and id. "<unreadable>" and
// "<absent>" mark a file StateBlob cannot read and a missing entry, so neither can be mistaken for
// a value.
juce::String valueIn (const juce::File& preset, const juce::String& tag, const juce::String& id)
{
    juce::MemoryBlock data;
    preset.loadFileAsData (data);
    const auto xml = StateBlob::readXml (data.getData(), data.getSize());
    if (xml == nullptr)
        return "<unreadable>";
    for (auto* child : xml->getChildWithTagNameIterator (tag))
        if (child->getStringAttribute ("id") == id)
            return child->getStringAttribute ("value");
    return "<absent>";
}

// Each default preset keeps its own settings and only gets the new size;
// hidden presets go, links are not followed.
TEST_F (DefaultSize, EachDefaultKeepsItsOwnSettings)
{
    // Writes a real preset blob at a path under root, creating its folders, and returns the file.
    const auto writePreset = [this] (const juce::String& relative, double drive) {
        const auto f = root.getChildFile (relative);
        f.getParentDirectory().createDirectory();
        const auto blob = presetBlob (drive);
        f.replaceWithData (blob.getData(), blob.getSize());
        return f;
    };

    const auto top = writePreset ("Default.K19Preset", 1.0);
    const auto sub = writePreset ("Drums/Default.K19Preset", 5.0);
    // A lower-case "default.k19preset" counts as a default as well.
    const auto lower = writePreset ("Keys/default.k19preset", 9.0);
    const auto hidden = writePreset ("Drums/.Hidden.K19Preset", 3.0);
    const auto plain = writePreset ("Drums/Kick.K19Preset", 4.0);
    const auto plainBefore = plain.loadFileAsString();
    const auto outsideDefault = file (outside.getChildFile ("Default.K19Preset"), "keep");
    // The link leads to Outside, which holds its own Default.K19Preset; that file must not be
    // changed.
    link ("Away", outside);

    ASSERT_TRUE (library.setDefaultSize (1000, 740).ok());

    // Each default keeps its own drive and gets 1000 by 740. Values are compared as the text the
    // XML holds, such as "1000.0".
    for (const auto& [preset, drive] : { std::pair (top, "1.0"), std::pair (sub, "5.0"), std::pair (lower, "9.0") })
    {
        SCOPED_TRACE (preset.getFullPathName());
        EXPECT_EQ (valueIn (preset, "PARAM", pDriveSldr), drive);
        EXPECT_EQ (valueIn (preset, Globals::pEXTRATree, Globals::pWindowWidth), "1000.0");
        EXPECT_EQ (valueIn (preset, Globals::pEXTRATree, Globals::pWindowHeight), "740.0");
    }

    // A hidden preset in the tree is removed by the operation.
    EXPECT_FALSE (hidden.exists());
    EXPECT_EQ (plain.loadFileAsString(), plainBefore);
    EXPECT_EQ (outsideDefault.loadFileAsString(), "keep");

    // An unreadable default is reported and left; the others still get the size.
    file (root.getChildFile ("Broken/Default.K19Preset"), "not a preset");
    // The unreadable default gives unreadable and names its file in result.file, but the other
    // defaults are still updated, as the 800 width on top shows.
    const auto result = library.setDefaultSize (800, 600);
    EXPECT_EQ (result.code, Code::unreadable);
    EXPECT_EQ (result.file, root.getChildFile ("Broken/Default.K19Preset"));
    EXPECT_EQ (root.getChildFile ("Broken/Default.K19Preset").loadFileAsString(), "not a preset");
    EXPECT_EQ (valueIn (top, Globals::pEXTRATree, Globals::pWindowWidth), "800.0");
}
} // namespace
