#pragma once

// Every test process runs in a throw-away HOME: constructing the processor
// writes the default preset under the XDG data folder, and nothing a test
// does may reach the real user's folders.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace Varn::Testing
{
/** Makes a fresh temporary folder and points HOME and the XDG data, config
    and cache folders into it. Call before anything reads them; child
    processes inherit them. Returns the folder. */
inline std::filesystem::path usePrivateHome (const char* prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string (prefix) + "-XXXXXX")).string();
    if (mkdtemp (pattern.data()) == nullptr)
        std::abort();

    const std::filesystem::path home (pattern);
    for (const char* sub : { "data", "config", "cache" })
        std::filesystem::create_directories (home / sub);

    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    return home;
}

inline void removePrivateHome (const std::filesystem::path& home)
{
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
}
} // namespace Varn::Testing
