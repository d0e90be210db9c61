// Entry point of the hosting suite. The plug-in loads the user's default
// preset while it is constructed, so HOME and the XDG folders point at a
// private temporary tree before JUCE or any plug-in starts; the renderer run
// as a child process inherits them.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
std::filesystem::path usePrivateHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "k19varn-host-XXXXXX").string();
    if (mkdtemp (pattern.data()) == nullptr)
        std::abort();

    const std::filesystem::path home (pattern);
    std::filesystem::create_directories (home / "data");
    std::filesystem::create_directories (home / "config");
    std::filesystem::create_directories (home / "cache");
    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    return home;
}
} // namespace

int main (int argc, char** argv)
{
    const auto home = usePrivateHome();
    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        juce::DeletedAtShutdown::deleteAll();
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
