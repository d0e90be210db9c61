// Entry point of the test suites that use JUCE: a private HOME and XDG tree,
// so no test ever reads or writes the real user's folders, and a JUCE
// message manager for the processor and its components.
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
void usePrivateHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "k19varn-test-XXXXXX").string();
    if (mkdtemp (pattern.data()) == nullptr)
        std::abort();

    const std::filesystem::path home (pattern);
    std::filesystem::create_directories (home / "data");
    std::filesystem::create_directories (home / "config");
    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv ("K19VARN_TEST_HOME", home.c_str(), 1);
}
} // namespace

int main (int argc, char** argv)
{
    usePrivateHome();
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    std::error_code ignored;
    std::filesystem::remove_all (std::getenv ("K19VARN_TEST_HOME"), ignored);
    return result;
}
