// The editor as a DAW opens it: through the format's own editor wrapper, in
// a window on the desktop, opened, resized and closed again and again.
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace HostTest;

namespace
{
class HostedEditorTest : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        juce::String error;
        instance = loadPlugin (GetParam(), 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        instance->prepareToPlay (48000.0, 512);
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    /** Opens the editor in a host window, runs what it posts, and hands it
        to the check; the window and the editor go when it returns. */
    template <typename Check>
    void withEditor (Check&& check)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        juce::DocumentWindow window ("Host", juce::Colours::black, 0, true);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        pumpMessages (60);
        check (*editor);

        // The hosting side's embedding posts work from the window's X
        // events: let it run before the window and the editor go.
        window.setVisible (false);
        pumpMessages (40);
        window.clearContentComponent();
        pumpMessages (20);
        editor.reset();
        pumpMessages (20);
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
};

std::string nameOf (const ::testing::TestParamInfo<Format>& info)
{
    return formatName (info.param).toStdString();
}

TEST_P (HostedEditorTest, OpensResizesAndClosesRepeatedly)
{
    const auto componentsBefore = juce::Desktop::getInstance().getNumComponents();
    const auto errorsBefore = xErrorsReachingTheHostFromPlugins();

    for (int round = 0; round < 20; ++round)
    {
        withEditor ([&] (juce::AudioProcessorEditor& editor) {
            EXPECT_GE (editor.getWidth(), 540) << "round " << round;
            EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), 780.0 / 577.0, 0.01) << "round " << round;

            // Every few rounds the host drags the size across the limits. A
            // VST3 host asks the plug-in to correct the size it wants; an
            // LV2 host sets its size, and the plug-in answers with the size
            // its editor took.
            if (round % 5 == 0)
                for (const auto& wanted : { juce::Point<int> (300, 200), juce::Point<int> (5000, 4000), juce::Point<int> (1000, 740) })
                {
                    editor.setBoundsConstrained (editor.getBounds().withSize (wanted.x, wanted.y));
                    const auto ratioIsKept = [&editor] { return std::abs ((double) editor.getWidth() / editor.getHeight() - 780.0 / 577.0) < 0.01; };
                    for (int i = 0; i < 200 && ! ratioIsKept(); ++i)
                        pumpMessages (10);
                    EXPECT_TRUE (ratioIsKept()) << "round " << round << ", asked for " << wanted.toString() << ", got "
                                                << editor.getBounds().getWidth() << "x" << editor.getBounds().getHeight();
                }
        });
    }

    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), componentsBefore) << "every window went";
    EXPECT_EQ (xErrorsReachingTheHostFromPlugins(), errorsBefore) << "closing the editor must not hand the host X errors";
}

TEST_P (HostedEditorTest, ReopensAtTheLastSize)
{
    // This LV2 host also fits its window to the size the plug-in's window
    // last reported, and a report still on its way from the opening can undo
    // a size the host set just after it: only a VST3 host is checked here.
    // The editor's own memory of its size is tested without a host.
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "this LV2 host may fit its window to a size the plug-in's window reported before";

    int closedWidth = 0;
    withEditor ([&] (juce::AudioProcessorEditor& editor) {
        editor.setSize (1000, 740);
        pumpMessages (20);
        closedWidth = editor.getWidth();
    });
    ASSERT_GT (closedWidth, 780) << "the size was accepted";

    withEditor ([&] (juce::AudioProcessorEditor& editor) { EXPECT_EQ (editor.getWidth(), closedWidth); });
}

TEST_P (HostedEditorTest, ArrowKeysReachTheEditorEachTimeItIsOpened)
{
    // The editor must take the keyboard when its window opens: a user
    // reopening it presses Up without clicking into it first. The key goes
    // through the X server (XTEST), as a real one would. The host plays
    // silence meanwhile: this LV2 host takes what its plug-ins' UIs write on
    // its audio thread.
    auto* drive = findParameter (*instance, GetParam(), "vx_k19_drive_s");
    ASSERT_NE (drive, nullptr);
    juce::AudioBuffer<float> silence (2, 512);
    juce::MidiBuffer midi;

    for (int round = 0; round < 3; ++round)
    {
        withEditor ([&] (juce::AudioProcessorEditor&) {
            const auto before = drive->getCurrentValueAsText().getFloatValue();
            juce::ChildProcess xdotool;
            ASSERT_TRUE (xdotool.start ("xdotool key Up"));
            xdotool.waitForProcessToFinish (5000);

            const auto end = juce::Time::getMillisecondCounter() + 5000;
            while (drive->getCurrentValueAsText().getFloatValue() < before + 0.5f && juce::Time::getMillisecondCounter() < end)
            {
                silence.clear();
                instance->processBlock (silence, midi);
                pumpMessages (10);
            }
            EXPECT_NEAR (drive->getCurrentValueAsText().getFloatValue(), before + 1.0f, 0.05f) << "opening " << round + 1;
        });
    }
}
} // namespace

INSTANTIATE_TEST_SUITE_P (Formats, HostedEditorTest, ::testing::Values (Format::vst3, Format::lv2), nameOf);
