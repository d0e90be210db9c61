// Runs `cmake --install` on this build into throw-away homes and prefixes and
// checks what lands where: the per-user layout (HOME, XDG_DATA_HOME), the
// system layout below a prefix or a staging DESTDIR, the .deb CPack makes,
// and the user guide PDFs themselves; the editor's menu must find the guides
// where they were put. The per-user install of the first case stays in place
// for the host test that loads the installed bundles.

#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The build folder, source folder and scratch root come in as compile definitions. Each test makes
// its scratch folders below kRoot.
const fs::path kBuildDir { K19VARN_BUILD_DIR };
const fs::path kSourceDir { K19VARN_SOURCE_DIR };
const fs::path kRoot { K19VARN_INSTALL_TEST_DIR };
// When the guides were not built, every check that needs a guide PDF is skipped rather than
// failed.
constexpr bool kGuidesBuilt = K19VARN_GUIDES_BUILT;
// Configured for the system layout at every prefix: a per-user test would
// install into /usr/local.
constexpr bool kSystemLayoutOnly = K19VARN_INSTALL_SYSTEM_ON;

// The installed file names. The package test repeats the desktop and icon names in its expected
// listing, so a rename must change both.
const char* const kDesktopFile = "audio.corvane.k19varn.desktop";
const char* const kIconFile = "audio.corvane.k19varn.svg";
const char* const kGuideDark = "K19 Varn User Guide-EN_D.pdf";
const char* const kGuidePrint = "K19 Varn User Guide-EN.pdf";

// Wraps text in single quotes for /bin/sh. Each embedded quote becomes '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'. No character inside the quotes is expanded.
std::string quoted (const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    return out + "'";
}

// status stays -1 when popen fails. Otherwise it holds what pclose returns, and the tests only
// compare it with 0.
struct Run
{
    int status = -1;
    std::string output;
};

// Appending 2>&1 sends the command's error messages into output, so a failed step can print them
// in the assertion message. The pipe is read in 4096-byte chunks until fread returns 0.
Run run (const std::string& command)
{
    Run result;
    if (FILE* pipe = popen ((command + " 2>&1").c_str(), "r"))
    {
        std::array<char, 4096> buffer {};
        while (const auto n = fread (buffer.data(), 1, buffer.size(), pipe))
            result.output.append (buffer.data(), n);
        result.status = pclose (pipe);
    }
    return result;
}

// command -v exits with 0 only when the shell finds the tool, so this works for builtins and for
// programs on PATH.
bool onPath (const std::string& tool)
{
    return run ("command -v " + tool).status == 0;
}

// Reads the whole file as bytes. A missing or unreadable file gives an empty string instead of an
// error.
std::string readFile (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

/** Sets (or with nullopt unsets) environment variables for one scope. */
class ScopedEnvironment
{
public:
    // Each name's previous value is saved before it is overwritten, with nullopt meaning it was
    // unset. The destructor uses these saved values to put the environment back.
    ScopedEnvironment (std::initializer_list<std::pair<const char*, std::optional<std::string>>> values)
    {
        for (const auto& [name, value] : values)
        {
            const char* old = std::getenv (name);
            saved.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
            set (name, value);
        }
    }

    // Restores in reverse order, so if a name was listed twice, the value it had before the first
    // change is written last and wins.
    ~ScopedEnvironment()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            set (it->first, it->second);
    }

    // Copying is disabled so that the saved values are restored exactly once.
    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    // The 1 passed to setenv makes it overwrite an existing value. nullopt removes the variable.
    static void set (const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv (name, value->c_str(), 1);
        else
            unsetenv (name);
    }

    // The names are stored as pointers, not copies. The shown callers pass string literals, which
    // stay valid for the whole run.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

/** The editor's menu finds both installed guides (and no other language). */
void expectMenuFindsTheGuides (const fs::path& guidesFolder)
{
    // Without built guides there is nothing to find, so the menu checks are skipped.
    if (! kGuidesBuilt)
        return;
    // findUserGuide reads the current environment, so callers set HOME and the XDG variables
    // around this call. Both editions must resolve to exactly the folder given.
    for (const char* suffix : { "EN_D.pdf", "EN.pdf" })
    {
        const auto found = PluginEditor::findUserGuide (suffix);
        EXPECT_TRUE (found.existsAsFile()) << suffix << ": " << found.getFullPathName();
        EXPECT_EQ (fs::path (found.getFullPathName().toStdString()),
                   guidesFolder / (std::string ("K19 Varn User Guide-") + suffix));
    }
    // No German guide is installed, so this lookup must fail. That shows the search does not fall
    // back to another language's file.
    EXPECT_FALSE (PluginEditor::findUserGuide ("DE_D.pdf").existsAsFile());
}

/** Where one install puts things. */
struct Layout
{
    // Final installed folders, without any DESTDIR. expectInstalled adds the staging folder
    // itself.
    fs::path vst3, lv2, bin, data;
};

/** Installs with HOME always set (never the real one), the XDG data home set
    or unset (nullopt), and optionally a prefix and DESTDIR. Without a prefix
    it names CMake's default one, which asks for the per-user layout whatever
    prefix the build was configured with. */
Run install (const fs::path& home, const std::optional<std::string>& xdgDataHome, const std::string& prefix = {},
             const fs::path& destdir = {})
{
    // The home is created up front so the install has somewhere to write. A home with a space in
    // its name is created the same way.
    fs::create_directories (home);
    // env takes its options before the assignments.
    std::string command = "env -u XDG_DATA_HOME -u DESTDIR HOME=" + quoted (home.string());
    if (xdgDataHome)
        command += " XDG_DATA_HOME=" + quoted (*xdgDataHome);
    if (! destdir.empty())
        command += " DESTDIR=" + quoted (destdir.string());
    command += " " + quoted (K19VARN_CMAKE) + " --install " + quoted (kBuildDir.string());
    // /usr/local is passed explicitly when no prefix is given, because that prefix is what selects
    // the per-user layout.
    command += " --prefix " + quoted (prefix.empty() ? std::string ("/usr/local") : prefix);
    return run (command);
}

// A missing file or a failing stat counts as not executable. Only the owner's execute bit is
// checked.
bool isExecutableFile (const fs::path& file)
{
    std::error_code error;
    const auto status = fs::status (file, error);
    return ! error && fs::is_regular_file (status) && (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
}

/** The Exec program of a desktop entry, unquoted as the entry format says. */
std::string execProgram (const std::string& entry)
{
    // (^|\n) anchors Exec= to the start of a line, so a key such as TryExec= cannot match. Group 2
    // is the rest of that line.
    std::smatch match;
    if (! std::regex_search (entry, match, std::regex ("(^|\n)Exec=([^\n]*)")))
        return {};
    const std::string value = match[2];
    // An unquoted value ends at its first space, so Exec=k19varn %F gives k19varn. An empty value
    // is returned as it is.
    if (value.empty() || value.front() != '"')
        return value.substr (0, value.find (' '));

    // A quoted value is read up to its closing quote, so Exec="/a b/k19varn" gives /a b/k19varn. A
    // backslash (or a doubled one) makes the next character literal, so \\" in the file adds a
    // quote and does not end the value.
    std::string program;
    for (size_t i = 1; i < value.size() && value[i] != '"'; ++i)
    {
        // The file format doubles a backslash; the quoting escapes with one.
        if (value.compare (i, 2, "\\\\") == 0)
            i += 2;
        else if (value[i] == '\\')
            ++i;
        if (i < value.size())
            program += value[i];
    }
    return program;
}

/** Everything one layout must hold. */
void expectInstalled (const Layout& where, const std::string& expectedExec, const fs::path& destdir = {})
{
    // Moves a path below the staging folder when one is set. With stage S, /usr/bin becomes
    // S/usr/bin. With no DESTDIR the path is used unchanged.
    const auto at = [&destdir] (const fs::path& p) { return destdir.empty() ? p : destdir / p.relative_path(); };

    for (const auto& file : {
             // Only the x86_64-linux binary inside the VST3 bundle is checked, plus the LV2 files
             // its host needs.
             at (where.vst3) / "K19 Varn.vst3/Contents/x86_64-linux/K19 Varn.so",
             at (where.lv2) / "K19 Varn.lv2/manifest.ttl",
             at (where.lv2) / "K19 Varn.lv2/dsp.ttl",
             at (where.lv2) / "K19 Varn.lv2/libK19 Varn.so",
             at (where.data) / "icons/hicolor/scalable/apps" / kIconFile,
         })
        EXPECT_TRUE (fs::is_regular_file (file)) << file;

    for (const char* program : { "k19varn", "k19varn-render" })
        EXPECT_TRUE (isExecutableFile (at (where.bin) / program)) << at (where.bin) / program;

    const auto guides = at (where.data) / "Corvane/K19 Varn/User Guides";
    if (kGuidesBuilt)
    {
        for (const char* guide : { kGuideDark, kGuidePrint })
            EXPECT_TRUE (fs::is_regular_file (guides / guide)) << guides / guide;
    }

    const auto desktop = at (where.data) / "applications" / kDesktopFile;
    // ASSERT rather than EXPECT, because every check after this reads the desktop entry.
    ASSERT_TRUE (fs::is_regular_file (desktop)) << desktop;
    const auto entry = readFile (desktop);
    EXPECT_EQ (execProgram (entry), expectedExec) << entry;
    // Icon= must give the icon's id without a path or extension. That id is kIconFile minus .svg.
    EXPECT_NE (entry.find ("\nIcon=audio.corvane.k19varn\n"), std::string::npos) << entry;

    // When desktop-file-validate is available, it must exit with 0 and print nothing, so even a
    // warning fails the test.
    if (onPath ("desktop-file-validate"))
    {
        const auto check = run ("desktop-file-validate " + quoted (desktop.string()));
        EXPECT_EQ (check.status, 0) << check.output;
        EXPECT_EQ (check.output, "") << check.output;
    }
    else
    {
        // Fallback when the validator is missing. rfind(..., 0) only matches at offset 0, so the
        // group header must be the first line, followed by a few required keys.
        EXPECT_EQ (entry.rfind ("[Desktop Entry]\n", 0), 0u) << entry;
        for (const char* key : { "\nType=Application\n", "\nName=K19 Varn\n", "\nCategories=AudioVideo;Audio;\n" })
            EXPECT_NE (entry.find (key), std::string::npos) << key;
    }

    const auto icon = readFile (at (where.data) / "icons/hicolor/scalable/apps" / kIconFile);
    // A light check that the installed icon is a whole SVG document and not a truncated or empty
    // file.
    EXPECT_NE (icon.find ("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_NE (icon.find ("</svg>"), std::string::npos);
}

/** A fresh folder for one test's installs, removed again when the test
    passes (kept for a look when it fails). */
struct ScratchFolder
{
    // Removes whatever an earlier run left at this path before creating it fresh, so no test sees
    // stale files.
    explicit ScratchFolder (fs::path where, bool keep = false) : path (std::move (where)), kept (keep)
    {
        fs::remove_all (path);
        fs::create_directories (path);
    }

    ~ScratchFolder()
    {
        // HasFailure looks at the test that is running now. A folder created with keep set to true
        // stays even when that test passes.
        if (! kept && ! ::testing::Test::HasFailure())
            fs::remove_all (path);
    }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    const fs::path path;
    const bool kept;
};

// Uses each case's name as the gtest parameter suffix. The names therefore have to be unique and
// contain only letters, digits and underscores.
template <typename Case>
std::string caseName (const ::testing::TestParamInfo<Case>& param)
{
    return param.param.name;
}

//==============================================================================
struct UserCase
{
    const char* name;
    std::optional<std::string> xdgDataHome; // relative to the case's folder when not absolute
    bool dataInXdg;                         // the data files go to XDG_DATA_HOME, not ~/.local/share
};

// Makes gtest show a case by its name in failure messages, instead of as raw bytes.
void PrintTo (const UserCase& c, std::ostream* os)
{
    *os << c.name;
}

class PerUserInstall : public ::testing::TestWithParam<UserCase>
{
};

// The first case's install stays: the installed-bundle host test loads it.
const UserCase kUserCases[] = {
    { "default_data", std::nullopt, false },
    { "xdg_data_home", std::string ("xdg-data"), true },
    { "relative_xdg_data_home_is_ignored", std::string ("relative/data"), false },
};

// Each case installs into a fresh home, checks the layout and the menu's guide lookup, and then
// installs a second time over the first.
TEST_P (PerUserInstall, PutsEverythingWhereTheUsersHostsLauncherAndMenuLook)
{
    if (kSystemLayoutOnly)
        GTEST_SKIP() << "configured with K19VARN_INSTALL_SYSTEM=ON";
    const auto& c = GetParam();
    // Underscores become hyphens in the folder name, so xdg_data_home becomes user-xdg-data-home.
    // Only the first case asks to keep its folder.
    const ScratchFolder scratch (kRoot / ("user-" + std::regex_replace (c.name, std::regex ("_"), "-")),
                                 std::string (c.name) == kUserCases[0].name);
    const auto& folder = scratch.path;
    const auto home = folder / "home";

    // Only a case whose data should land in XDG_DATA_HOME gets an absolute path below its folder.
    // The relative case passes relative/data unchanged, and the install must ignore it.
    std::optional<std::string> xdg = c.xdgDataHome;
    if (xdg && c.dataInXdg)
        xdg = (folder / *xdg).string();

    const auto result = install (home, xdg);
    ASSERT_EQ (result.status, 0) << result.output;

    // When XDG_DATA_HOME is ignored or unset, the data files must go to ~/.local/share.
    const auto data = c.dataInXdg ? folder / "xdg-data" : home / ".local/share";
    const Layout where { home / ".vst3", home / ".lv2", home / ".local/bin", data };
    expectInstalled (where, (home / ".local/bin/k19varn").string());

    if (c.dataInXdg)
    {
        EXPECT_FALSE (fs::exists (home / ".local/share")) << "data files went to ~/.local/share despite XDG_DATA_HOME";
    }

    {
        // XDG_DATA_DIRS points at a folder that does not exist, so the guides can only be found in
        // this test's own install and not in a system install on the machine.
        const ScopedEnvironment env { { "HOME", home.string() },
                                      { "XDG_DATA_HOME", xdg },
                                      { "XDG_DATA_DIRS", (folder / "no-system-data").string() } };
        expectMenuFindsTheGuides (data / "Corvane/K19 Varn/User Guides");
    }
    // Checks that no folder named after the relative XDG value appeared inside this case's folder.
    EXPECT_FALSE (fs::exists (folder / "relative")) << "a relative XDG_DATA_HOME was used";

    // Installing again over the first install works and leaves one bundle.
    const auto again = install (home, xdg);
    // Installing a second time must also succeed, and the VST3 binary must still be in its place
    // afterwards.
    ASSERT_EQ (again.status, 0) << again.output;
    EXPECT_TRUE (fs::is_regular_file (home / ".vst3/K19 Varn.vst3/Contents/x86_64-linux/K19 Varn.so"));
}

INSTANTIATE_TEST_SUITE_P (Cases, PerUserInstall, ::testing::ValuesIn (kUserCases), caseName<UserCase>);

TEST (PerUserInstallPaths, AHomeWithSpacesGivesAQuotedLauncherEntry)
{
    if (kSystemLayoutOnly)
        GTEST_SKIP() << "configured with K19VARN_INSTALL_SYSTEM=ON";
    const ScratchFolder scratch (kRoot / "user-spaced");
    const auto& folder = scratch.path;
    // The space in the home's path forces the desktop entry to quote Exec. execProgram unquotes
    // it, so the comparison is with the plain path.
    const auto home = folder / "my home";

    const auto result = install (home, std::nullopt);
    ASSERT_EQ (result.status, 0) << result.output;
    const Layout where { home / ".vst3", home / ".lv2", home / ".local/bin", home / ".local/share" };
    expectInstalled (where, (home / ".local/bin/k19varn").string());
}

TEST (PerUserInstallPaths, RefusesWithoutAHome)
{
    if (kSystemLayoutOnly)
        GTEST_SKIP() << "configured with K19VARN_INSTALL_SYSTEM=ON";
    // Runs with HOME removed from the environment. The per-user install must stop with an error
    // that says so.
    const auto result = run ("env -u HOME -u XDG_DATA_HOME -u DESTDIR " + quoted (K19VARN_CMAKE) + " --install "
                             + quoted (kBuildDir.string()) + " --prefix /usr/local");
    EXPECT_NE (result.status, 0) << result.output;
    EXPECT_NE (result.output.find ("HOME is not set"), std::string::npos) << result.output;
}

//==============================================================================
TEST (SystemInstall, APrefixGetsTheSystemLayoutAndLeavesTheHomeAlone)
{
    const ScratchFolder scratch (kRoot / "system-prefix");
    const auto& folder = scratch.path;
    const auto home = folder / "home";
    const auto prefix = folder / "opt/corvane";

    // A prefix other than /usr/local selects the system layout, so nothing should go below HOME.
    const auto result = install (home, std::nullopt, prefix.string());
    ASSERT_EQ (result.status, 0) << result.output;

    // The system layout is lib/vst3, lib/lv2, bin and share below the prefix.
    const Layout where { prefix / "lib/vst3", prefix / "lib/lv2", prefix / "bin", prefix / "share" };
    // Off the launcher's PATH: the entry names the program in full.
    expectInstalled (where, (prefix / "bin/k19varn").string());
    // install() creates the home before running, so an empty folder here means the install wrote
    // nothing into it.
    EXPECT_TRUE (fs::is_empty (home)) << "the system layout wrote into HOME";

    // Found through the system data folders when the user has none.
    const ScopedEnvironment env { { "HOME", home.string() },
                                  { "XDG_DATA_HOME", std::nullopt },
                                  { "XDG_DATA_DIRS", "/nonexistent:" + (prefix / "share").string() } };
    // The first XDG_DATA_DIRS entry does not exist, so the lookup has to move on to the prefix's
    // share folder.
    expectMenuFindsTheGuides (prefix / "share/Corvane/K19 Varn/User Guides");
}

// DESTDIR stages the files under stage/usr, but the desktop entry must name the bare k19varn and
// not a path inside the staging folder.
TEST (SystemInstall, AStagedUsrInstallNamesTheFinalProgramNotTheStagingFolder)
{
    const ScratchFolder scratch (kRoot / "system-staged");
    const auto& folder = scratch.path;
    const auto stage = folder / "stage";

    const auto result = install (folder / "home", std::nullopt, "/usr", stage);
    ASSERT_EQ (result.status, 0) << result.output;

    const Layout where { "/usr/lib/vst3", "/usr/lib/lv2", "/usr/bin", "/usr/share" };
    expectInstalled (where, "k19varn", stage);
}

TEST (SystemInstall, TheDebianPackageHoldsTheUsrLayoutOnly)
{
    if (! onPath ("dpkg-deb"))
        GTEST_SKIP() << "dpkg-deb not found";

    const ScratchFolder scratch (kRoot / "deb");
    const auto& folder = scratch.path;

    // cpack runs from the build folder. -B sends its output into the scratch folder, so the .deb
    // is found there.
    const auto made = run ("cd " + quoted (kBuildDir.string()) + " && " + quoted (K19VARN_CPACK) + " -G DEB -B "
                           + quoted (folder.string()));
    ASSERT_EQ (made.status, 0) << made.output;

    std::vector<fs::path> packages;
    for (const auto& entry : fs::directory_iterator (folder))
        if (entry.path().extension() == ".deb")
            packages.push_back (entry.path());
    // Exactly one package is expected. Several would leave it unclear which one the listing checks
    // are testing.
    ASSERT_EQ (packages.size(), 1u) << made.output;
    const auto deb = quoted (packages.front().string());

    // dpkg-deb -f prints the requested fields in the order they are asked for, one per line, so
    // the whole output can be compared at once.
    const auto fields = run ("dpkg-deb -f " + deb + " Package Section Version");
    // JucePlugin_VersionString is a string literal macro, so it joins the neighbouring literals at
    // compile time.
    EXPECT_EQ (fields.output, "Package: k19varn\nSection: sound\nVersion: " JucePlugin_VersionString "\n")
        << "the package has the version hosts and the about window show";

    const auto listing = run ("dpkg-deb -c " + deb);
    ASSERT_EQ (listing.status, 0) << listing.output;
    std::vector<std::string> expected = {
        "./usr/lib/vst3/K19 Varn.vst3/Contents/x86_64-linux/K19 Varn.so",
        "./usr/lib/lv2/K19 Varn.lv2/manifest.ttl",
        "./usr/bin/k19varn",
        "./usr/bin/k19varn-render",
        "./usr/share/applications/audio.corvane.k19varn.desktop",
        "./usr/share/icons/hicolor/scalable/apps/audio.corvane.k19varn.svg",
    };
    if (kGuidesBuilt)
        expected.push_back ("./usr/share/Corvane/K19 Varn/User Guides/K19 Varn User Guide-EN_D.pdf");
    // A leading space and a trailing newline make each match a whole path. Without them, a path
    // that only ends in an expected one could match.
    for (const auto& path : expected)
        EXPECT_NE (listing.output.find (" " + path + "\n"), std::string::npos) << path << "\n"
                                                                               << listing.output;

    // Every path in the package lies below /usr (no build machine's home).
    std::istringstream lines (listing.output);
    // Each dpkg-deb -c line has the path after " ./". It is accepted if it lies below ./usr/, or
    // if it is the bare ./ root entry at the end of the line.
    for (std::string line; std::getline (lines, line);)
    {
        const auto path = line.find (" ./");
        ASSERT_NE (path, std::string::npos) << line;
        EXPECT_TRUE (line.compare (path, 7, " ./usr/") == 0 || line.compare (path + 1, std::string::npos, "./") == 0)
            << line;
    }

    // Takes the desktop entry out of the package's data tarball and writes it to stdout, so the
    // packaged Exec line can be checked.
    const auto entry = run ("dpkg-deb --fsys-tarfile " + deb
                            + " | tar -xO ./usr/share/applications/audio.corvane.k19varn.desktop");
    EXPECT_EQ (execProgram (entry.output), "k19varn") << entry.output;
}

//==============================================================================
/** Page `page` of a PDF as an RGB raster at a low resolution. */
struct Raster
{
    // Pixels are stored row by row as RGB byte triplets. Pixel (x, y) starts at (y*width+x)*3, so
    // (1, 1) at width 100 starts at 303.
    int width = 0, height = 0;
    std::string rgb;

    std::array<int, 3> at (int x, int y) const
    {
        const auto i = static_cast<size_t> ((y * width + x) * 3);
        return { static_cast<unsigned char> (rgb[i]), static_cast<unsigned char> (rgb[i + 1]),
                 static_cast<unsigned char> (rgb[i + 2]) };
    }
};

Raster rasterise (const fs::path& pdf, int page)
{
    // With -singlefile, pdftoppm writes exactly out.ppm, with no page-number suffix. Each call
    // overwrites the same file.
    const auto out = kRoot / "guide-page";
    const auto p = std::to_string (page);
    // -f and -l set to the same page render just that one page, at 72 dpi.
    const auto made = run ("pdftoppm -r 72 -f " + p + " -l " + p + " -singlefile " + quoted (pdf.string()) + " "
                           + quoted (out.string()));
    Raster raster;
    // A failed render returns width 0, which the caller's ASSERT_GT stops on.
    if (made.status != 0)
        return raster;

    std::istringstream in (readFile (out.string() + ".ppm"));
    std::string magic;
    int maxValue = 0;
    in >> magic >> raster.width >> raster.height >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255)
        return {};
    raster.rgb.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    // The pixel data must be exactly width*height*3 bytes, or the raster is returned empty.
    if (raster.rgb.size() != static_cast<size_t> (raster.width * raster.height * 3))
        return {};
    return raster;
}

struct GuideCase
{
    const char* name;
    const char* file;
    // The ground is the expected page colour, which each page corner must match to within 2 per
    // channel.
    std::array<int, 3> ground;
    bool amberText; // else black
};

void PrintTo (const GuideCase& c, std::ostream* os)
{
    *os << c.name;
}

class UserGuidePdf : public ::testing::TestWithParam<GuideCase>
{
protected:
    // Skips before any check when the guides are missing or one of the poppler tools is not
    // installed.
    void SetUp() override
    {
        if (! kGuidesBuilt)
            GTEST_SKIP() << "the user guides were not built (no WeasyPrint)";
        for (const char* tool : { "pdftoppm", "pdftotext", "pdfimages", "pdffonts" })
            if (! onPath (tool))
                GTEST_SKIP() << tool << " not found (poppler-utils)";
    }
};

// The dark edition has a near-black ground with amber text. The print edition has white paper with
// black text.
const GuideCase kGuides[] = {
    { "dark", kGuideDark, { 0x0A, 0x08, 0x00 }, true },
    { "print", kGuidePrint, { 0xFF, 0xFF, 0xFF }, false },
};

TEST_P (UserGuidePdf, HasItsGroundTextAndPictures)
{
    const auto& c = GetParam();
    // The PDFs are read from the build tree, not from an install.
    const auto pdf = kBuildDir / "user-guides" / c.file;
    ASSERT_TRUE (fs::is_regular_file (pdf)) << pdf;
    // A PDF must begin with %PDF- at offset 0.
    EXPECT_EQ (readFile (pdf).rfind ("%PDF-", 0), 0u);

    // Page 3, the first page of text: corners in the ground colour, and text
    // in amber (red over green over blue, bright) or in black.
    const auto page = rasterise (pdf, 3);
    ASSERT_GT (page.width, 0);
    // Samples one pixel in from the top-left and bottom-right corners, which stays clear of edge
    // antialiasing.
    for (const auto& corner : { page.at (1, 1), page.at (page.width - 2, page.height - 2) })
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (corner[static_cast<size_t> (i)], c.ground[static_cast<size_t> (i)], 2);

    int amber = 0, black = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
        {
            const auto [r, g, b] = page.at (x, y);
            // Amber means a strong red, green at most red, and green well above blue. For example,
            // (230, 170, 40) counts, because 170 > 40 + 60.
            amber += (r > 160 && r >= g && g > b + 60) ? 1 : 0;
            black += (r < 80 && g < 80 && b < 80) ? 1 : 0;
        }
    // A page needs more than 0.5% of its pixels in the text colour. A 600x800 raster, for example,
    // needs more than 2400.
    const auto pixels = page.width * page.height;
    if (c.amberText)
        EXPECT_GT (amber, pixels / 200) << "no amber text on the dark ground";
    else
    {
        EXPECT_GT (black, pixels / 200) << "no black text on the white ground";
        // Not one amber pixel may appear in the print edition.
        EXPECT_EQ (amber, 0) << "the print edition uses the screen colours";
    }

    // The "-" argument makes pdftotext write the text to stdout.
    const auto text = run ("pdftotext " + quoted (pdf.string()) + " -");
    ASSERT_EQ (text.status, 0) << text.output;
    for (const char* phrase : { "K19 Varn", "Corvane", "MATCH and DRIFT", "k19varn-render", "3 samples", "~/.vst3" })
        EXPECT_NE (text.output.find (phrase), std::string::npos) << phrase;

    // The headings are set in the editor's display font, embedded.
    const auto fonts = run ("pdffonts " + quoted (pdf.string()));
    // pdffonts shows an embedded subset as TAG+Name, so +VT323 followed by a space means the font
    // is embedded.
    EXPECT_NE (fonts.output.find ("+VT323 "), std::string::npos) << fonts.output;

    // Every picture the source shows and that exists made it in: a wrong
    // image folder would drop them all without failing the build.
    const auto source = readFile (kSourceDir / "docs/user-guide/user-guide.md");
    int pictures = 0;
    // Matches Markdown image links whose target starts with ../images/. Group 1 is that target,
    // resolved relative to docs/user-guide.
    const std::regex picture (R"(!\[[^\]]*\]\((\.\./images/[^)\s]+)\))");
    for (auto it = std::sregex_iterator (source.begin(), source.end(), picture); it != std::sregex_iterator(); ++it)
        pictures += fs::is_regular_file (kSourceDir / "docs/user-guide" / (*it)[1].str()) ? 1 : 0;
    ASSERT_GT (pictures, 0);

    const auto images = run ("pdfimages -list " + quoted (pdf.string()));
    int embedded = 0;
    std::istringstream lines (images.output);
    for (std::string line; std::getline (lines, line);)
        embedded += std::regex_search (line, std::regex (R"(^\s*\d+\s+\d+\s+image\s)")) ? 1 : 0;
    EXPECT_EQ (embedded, pictures) << images.output;
}

INSTANTIATE_TEST_SUITE_P (Editions, UserGuidePdf, ::testing::ValuesIn (kGuides), caseName<GuideCase>);
} // namespace
