// The factory presets the plug-in carries: copied into a presets folder when
// it is first made, never over a file the user has, and the user's own
// afterwards.

#include "PresetTestSupport.h"

#include "presets/PresetLibrary.h"

namespace
{
using namespace PresetTest;

struct FactoryPresets : public ::testing::Test
{
    void SetUp() override
    {
        wipeUserFolders();
        bank = juce::parseXML (PresetLibrary::getFactoryBank());
        ASSERT_NE (bank, nullptr);
        for (auto* preset : bank->getChildWithTagNameIterator ("PRESET"))
            presets.push_back ({ presetsFolder().getChildFile (preset->getStringAttribute ("path") + ".K19Preset"), preset });
        ASSERT_FALSE (presets.empty());
    }

    std::unique_ptr<juce::XmlElement> bank;
    std::vector<std::pair<juce::File, juce::XmlElement*>> presets;
};

TEST_F (FactoryPresets, ANewPresetsFolderGetsThemOnce)
{
    ASSERT_FALSE (presetsFolder().exists());
    PluginProcessor first; // a new user's first instance makes the folder

    for (const auto& [file, preset] : presets)
    {
        SCOPED_TRACE (file.getFullPathName());
        ASSERT_TRUE (file.existsAsFile());

        PluginProcessor reader;
        juce::String error;
        ASSERT_TRUE (VXUtils::loadPresetFile (file, reader, error)) << error;
        EXPECT_FLOAT_EQ (parameterValue (reader, pDriveSldr), (float) preset->getDoubleAttribute ("drive"));
        EXPECT_FLOAT_EQ (parameterValue (reader, pFlavorSldr), (float) preset->getDoubleAttribute ("flavor"));
        EXPECT_FLOAT_EQ (parameterValue (reader, pTrimSldr), (float) preset->getDoubleAttribute ("trim"));
        EXPECT_EQ (reader.getEXTRAState (Globals::pPresetName, Globals::pEXTRATree).toString(), preset->getStringAttribute ("path"));
    }

    for (const auto* use : { "Mastering", "Mix Bus", "Drums", "Vocals" })
        EXPECT_TRUE (presetsFolder().getChildFile (use).isDirectory()) << use;

    // From now on they are the user's: a deleted one stays deleted, a
    // changed one stays changed, whoever opens the folder next.
    const auto deleted = presets.front().first;
    const auto changed = presets.back().first;
    ASSERT_TRUE (deleted.deleteFile());
    ASSERT_TRUE (changed.replaceWithText ("the user's own"));

    PluginProcessor second;
    MPresetManager browser (second);
    EXPECT_FALSE (deleted.exists());
    EXPECT_EQ (changed.loadFileAsString(), "the user's own");
}

// A folder the user already has gets none; and where a file of the same name
// is already there (another instance, or the user, was first), it is kept.
TEST_F (FactoryPresets, NeverOverTheUsersFiles)
{
    const auto own = presetsFolder().getChildFile ("Mine.K19Preset");
    ASSERT_TRUE (own.getParentDirectory().createDirectory());
    ASSERT_TRUE (own.replaceWithText ("mine"));
    {
        PluginProcessor existingUser;
        MPresetManager browser (existingUser);
    }
    for (const auto& [file, preset] : presets)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();

    const auto taken = presets.front().first;
    ASSERT_TRUE (taken.getParentDirectory().createDirectory());
    ASSERT_TRUE (taken.replaceWithText ("the user's, first"));

    EXPECT_TRUE (PresetLibrary (presetsFolder()).installFactoryPresets (PresetLibrary::getFactoryBank()).ok());
    EXPECT_EQ (taken.loadFileAsString(), "the user's, first");
    EXPECT_EQ (own.loadFileAsString(), "mine");
    for (const auto& [file, preset] : presets)
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
}
} // namespace
