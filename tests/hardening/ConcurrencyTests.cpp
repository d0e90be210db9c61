// One processor under every thread that touches it in a session: the audio
// thread processing blocks, host automation of all five parameters from
// threads of their own, meter readers polling the published readings (built
// and destroyed over and over, on the message thread as the editor's timer
// and on threads of their own), and the message thread saving and restoring
// state, toggling and copying the A/B slots, writing extra state and undoing.
//
// Run under ThreadSanitizer (tools/test-all does) this finds data races; in
// any build it finds torn or out-of-range values, crashes, and a processor
// left in a state it cannot recover from.
//
// K19VARN_STRESS_SECONDS sets how long the threads run (default 3).
#include "TestSignals.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MessagePump.h"

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kMaxBlock = 256;
constexpr double kInputPeak = 0.5;
constexpr double kHighestCeiling = 0.97724;

double stressSeconds()
{
    if (const char* text = std::getenv ("K19VARN_STRESS_SECONDS"))
        if (const double seconds = std::atof (text); seconds > 0.0)
            return seconds;
    return 3.0;
}

/** Failures seen on any thread; the first few are kept for the report. */
class Faults
{
public:
    void add (const std::string& what)
    {
        const std::scoped_lock lock (mutex);
        if (messages.size() < 10)
            messages.push_back (what);
        ++count;
    }

    std::string report() const
    {
        const std::scoped_lock lock (mutex);
        std::string text;
        for (const auto& m : messages)
            text += m + "\n";
        return text;
    }

    bool any() const
    {
        const std::scoped_lock lock (mutex);
        return count > 0;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> messages;
    long count = 0;
};

bool onGrid (float value, float low, float high, float step)
{
    if (! std::isfinite (value) || value < low || value > high)
        return false;
    const float steps = (value - low) / step;
    return std::abs (steps - std::round (steps)) < 1.0e-3f;
}

/** The legal values of each parameter: a torn or garbage value fails. */
bool legalValue (const juce::String& id, float value)
{
    if (id == pDriveSldr)
        return onGrid (value, 0.0f, 18.0f, 0.1f);
    if (id == pFlavorSldr)
        return onGrid (value, 0.0f, 2.0f, 1.0f);
    if (id == pTrimSldr)
        return onGrid (value, 0.0f, 30.0f, 0.1f);
    return value == 0.0f || value == 1.0f;
}

/** Polls what an editor shows: the published readings, the short-term and
    MATCH values of the meter and the parameter mirrors. */
class MeterProbe
{
public:
    MeterProbe (PluginProcessor& p, Faults& f) : processor (p), faults (f)
    {
        history.reserve (64);
    }

    void poll()
    {
        const auto& r = processor.meterReadings;
        const auto& m = processor.meter;
        const auto relaxed = std::memory_order_relaxed;
        const float ceilingDb = 20.0f * std::log10 ((float) kHighestCeiling) + 1.0e-3f;

        const struct
        {
            const char* name;
            float value, low, high;
        } ranges[] = {
            { "peakInDb", r.peakInDb.load (relaxed), -140.0f, 40.0f },
            { "clipDepthDb", r.clipDepthDb.load (relaxed), 0.0f, 40.0f },
            { "signalDb", r.signalDb.load (relaxed), -140.0f, 40.0f },
            { "clipRingDb", r.clipRingDb.load (relaxed), 0.0f, 40.0f },
            { "clipPercent", r.clipPercent.load (relaxed), 0.0f, 100.0f },
            { "truePeakDb", r.truePeakDb.load (relaxed), -140.0f, ceilingDb },
            { "truePeakMaxDb", r.truePeakMaxDb.load (relaxed), -140.0f, ceilingDb },
            { "integratedLufs", r.integratedLufs.load (relaxed), -100.0f, 20.0f },
            { "lraLu", r.lraLu.load (relaxed), 0.0f, 75.0f },
            { "lfePeakDb", r.lfePeakDb.load (relaxed), -140.0f, 0.0f },
            { "clipBalanceFront", r.clipBalanceFront.load (relaxed), 0.0f, 100.0f },
            { "clipBalanceSurround", r.clipBalanceSurround.load (relaxed), 0.0f, 100.0f },
            { "clipBalanceHeight", r.clipBalanceHeight.load (relaxed), 0.0f, 100.0f },
            { "outShortTermLufs", m.outShortTermLufs.load (relaxed), -100.0f, 20.0f },
            { "inShortTermLufs", m.inShortTermLufs.load (relaxed), -100.0f, 20.0f },
            { "matchProcessedDb", m.matchProcessedDb.load (relaxed), -18.0f, 0.0f },
            { "matchBypassDb", m.matchBypassDb.load (relaxed), -18.0f, 0.0f },
            { "matchDifference", m.matchDifference.load (relaxed), -200.0f, 200.0f },
        };

        for (const auto& range : ranges)
            if (! (std::isfinite (range.value) && range.value >= range.low && range.value <= range.high))
                faults.add (std::string ("reader saw ") + range.name + " = " + std::to_string (range.value));

        const juce::Atomic<float>* mirrors[] = { &processor.driveValue, &processor.flavorValue, &processor.trimValue,
                                                 &processor.bypassValue, &processor.matchValue };
        for (int i = 0; i < 5; ++i)
            if (! legalValue (processor.parameterIds[i], mirrors[i]->get()))
                faults.add ("reader saw the mirror of " + processor.parameterIds[i].toStdString() + " at "
                            + std::to_string (mirrors[i]->get()));

        // What a display keeps: a short history of values.
        if (history.size() == history.capacity())
            history.clear();
        history.push_back (r.peakInDb.load (relaxed));
        ++polls;
    }

    long polls = 0;

protected:
    PluginProcessor& processor;
    Faults& faults;

private:
    std::vector<float> history;
};

/** The editor's meter timer: polls on the message thread, turns a refused
    MATCH back off through the host and reads the channel label. */
class EditorMeterTimer : public MeterProbe,
                         private juce::Timer
{
public:
    EditorMeterTimer (PluginProcessor& p, Faults& f) : MeterProbe (p, f) { startTimer (1); }
    ~EditorMeterTimer() override { stopTimer(); }

private:
    void timerCallback() override
    {
        poll();

        if (processor.meter.matchCancelled.exchange (false))
            if (auto* match = processor.parameterState.getParameter (pMatchBtn); match->getValue() > 0.5f)
                match->setValueNotifyingHost (0.0f);

        if (processor.getChannelLayoutLabel() != "5.1")
            faults.add ("channel label " + processor.getChannelLayoutLabel().toStdString());
    }
};

std::unique_ptr<PluginProcessor> makeProcessor()
{
    auto processor = std::make_unique<PluginProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::create5point1());
    layout.outputBuses.add (juce::AudioChannelSet::create5point1());
    EXPECT_TRUE (processor->setBusesLayout (layout));
    processor->prepareToPlay (kSampleRate, kMaxBlock);
    return processor;
}

/** Six channels of sines and noise at kInputPeak, loud enough to clip at any DRIVE above 6 dB. */
juce::AudioBuffer<double> makeProgram (int numSamples, unsigned seed)
{
    return Varn::Testing::makeProgramBuffer<juce::AudioBuffer<double>> (6, numSamples, kInputPeak, seed, kSampleRate);
}

void setParameter (PluginProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameterState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::MemoryBlock stateOf (PluginProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

std::vector<float> readingsOf (const PluginProcessor& processor)
{
    const auto& r = processor.meterReadings;
    return { r.peakInDb.load(), r.clipDepthDb.load(), r.signalDb.load(), r.clipRingDb.load(), r.clipPercent.load(),
             r.truePeakDb.load(), r.truePeakMaxDb.load(), r.integratedLufs.load(), r.lraLu.load(), r.lfePeakDb.load(),
             r.clipBalanceFront.load(), r.clipBalanceSurround.load(), r.clipBalanceHeight.load(),
             r.loudnessValid.load() ? 1.0f : 0.0f, processor.meter.outShortTermLufs.load(), processor.meter.inShortTermLufs.load() };
}
} // namespace

//==============================================================================
TEST (Concurrency, AudioAutomationReadersAndStateChangesTogether)
{
    Faults faults;
    auto processor = makeProcessor();
    const auto program = makeProgram (48000, 3);
    std::atomic<bool> stop { false };

    std::atomic<long> audioBlocks { 0 }, readerPolls { 0 }, readersBuilt { 0 };
    std::vector<std::atomic<long>> automationSteps (5);
    for (auto& steps : automationSteps)
        steps = 0;

    // The audio thread: blocks of every size, both precisions.
    std::thread audio ([&] {
        juce::AudioBuffer<double> doubles (6, kMaxBlock);
        juce::AudioBuffer<float> floats (6, kMaxBlock);
        juce::MidiBuffer midi;
        const int sizes[] = { 1, 7, 64, kMaxBlock, 100, 255, 32, 3 };
        int position = 0;

        for (long block = 0; ! stop; ++block)
        {
            const int n = sizes[block % (long) std::size (sizes)];
            if (position + n > program.getNumSamples())
                position = 0;

            const bool single = block % 3 == 0;
            for (int ch = 0; ch < 6; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    doubles.setSample (ch, i, program.getSample (ch, position + i));
                    floats.setSample (ch, i, (float) program.getSample (ch, position + i));
                }

            if (single)
            {
                juce::AudioBuffer<float> view (floats.getArrayOfWritePointers(), 6, n);
                processor->processBlock (view, midi);
                for (int ch = 0; ch < 6; ++ch)
                    for (int i = 0; i < n; ++i)
                        doubles.setSample (ch, i, floats.getSample (ch, i));
            }
            else
            {
                juce::AudioBuffer<double> view (doubles.getArrayOfWritePointers(), 6, n);
                processor->processBlock (view, midi);
            }

            // Processed channels stay under the ceiling; bypassed ones and the
            // LFE stay at most at the input's peak, which is lower.
            for (int ch = 0; ch < 6; ++ch)
                for (int i = 0; i < n; ++i)
                    if (const double y = doubles.getSample (ch, i); ! (std::abs (y) <= kHighestCeiling * (1.0 + 1.0e-7)))
                    {
                        faults.add ("audio: channel " + std::to_string (ch) + " gave " + std::to_string (y));
                        stop = true;
                    }

            position += n;
            ++audioBlocks;
        }
    });

    // Host automation: one thread per parameter, with and without gestures.
    struct Automation
    {
        juce::String id;
        std::vector<float> values;
    };
    const Automation automations[] = {
        { pDriveSldr, { 0.0f, 3.3f, 9.9f, 18.0f, 12.5f } },
        { pFlavorSldr, { 0.0f, 1.0f, 2.0f } },
        { pTrimSldr, { 0.0f, 0.5f, 6.0f, 30.0f } },
        { pBypassBtn, { 0.0f, 1.0f } },
        { pMatchBtn, { 1.0f, 0.0f } },
    };

    std::vector<std::thread> automationThreads;
    for (size_t a = 0; a < std::size (automations); ++a)
        automationThreads.emplace_back ([&, a] {
            const auto& automation = automations[a];
            auto* parameter = processor->parameterState.getParameter (automation.id);
            auto* raw = processor->parameterState.getRawParameterValue (automation.id);
            std::mt19937 random ((unsigned) a + 100);

            for (long step = 0; ! stop; ++step)
            {
                const bool gesture = step % 5 == 0;
                if (gesture)
                    parameter->beginChangeGesture();

                const float value = automation.values[(size_t) step % automation.values.size()];
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

                if (gesture)
                    parameter->endChangeGesture();

                if (! legalValue (automation.id, raw->load()))
                    faults.add ("automation read " + automation.id.toStdString() + " = " + std::to_string (raw->load()));

                ++automationSteps[a];
                std::this_thread::sleep_for (std::chrono::microseconds (std::uniform_int_distribution<int> (0, 300) (random)));
            }
        });

    // Meter readers on threads of their own, built and destroyed repeatedly;
    // one of them asks for a meter reset now and then, as the reset button does.
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back ([&, r] {
            for (long round = 0; ! stop; ++round)
            {
                auto probe = std::make_unique<MeterProbe> (*processor, faults);
                for (int i = 0; i < 50 && ! stop; ++i)
                {
                    probe->poll();
                    if (r == 0 && i == 25 && round % 4 == 0)
                        processor->resetRequested = true;
                    std::this_thread::yield();
                }
                readerPolls += probe->polls;
                ++readersBuilt;
            }
        });

    // The message thread: state saved and restored, A/B toggled and copied,
    // extra state written, undo, and editor timers created and destroyed,
    // with the message loop running in between.
    std::deque<std::unique_ptr<EditorMeterTimer>> editorTimers;
    std::vector<juce::MemoryBlock> saved { stateOf (*processor) };
    std::mt19937 random (7);
    long messageSteps = 0;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1000.0 * stressSeconds();

    while (juce::Time::getMillisecondCounterHiRes() < deadline && ! faults.any())
    {
        switch (messageSteps % 9)
        {
            case 0: saved.push_back (stateOf (*processor)); break;
            case 1:
            {
                const auto& blob = saved[std::uniform_int_distribution<size_t> (0, saved.size() - 1) (random)];
                processor->setStateInformation (blob.getData(), (int) blob.getSize());
                break;
            }
            case 2: processor->abSlots.toggleActive(); break;
            case 3: processor->abSlots.copyActiveToInactive(); break;
            case 4: editorTimers.push_back (std::make_unique<EditorMeterTimer> (*processor, faults)); break;
            case 5:
                if (editorTimers.size() > 1)
                    editorTimers.pop_front();
                break;
            case 6:
                processor->setEXTRAState (std::uniform_int_distribution<int> (0, 100) (random), Globals::pIntensityS, Globals::pEXTRATree);
                processor->getEXTRAState (Globals::pWindowWidth, Globals::pEXTRATree);
                break;
            case 7: processor->undoManager.undo(); break;
            case 8: processor->undoManager.beginNewTransaction(); break;
            default: break;
        }

        if (saved.size() > 16)
            saved.erase (saved.begin() + 1);

        ++messageSteps;
        Varn::Testing::pumpMessagesFor (2);
    }

    stop = true;
    audio.join();
    for (auto& t : automationThreads)
        t.join();
    for (auto& t : readers)
        t.join();
    Varn::Testing::pumpMessagesFor (5);
    editorTimers.clear();

    EXPECT_FALSE (faults.any()) << faults.report();

    // Every actor got its turn.
    EXPECT_GT (audioBlocks.load(), 0);
    EXPECT_GT (readerPolls.load(), 0);
    EXPECT_GT (messageSteps, 9);
    for (size_t a = 0; a < std::size (automations); ++a)
        EXPECT_GT (automationSteps[a].load(), 0) << automations[a].id;

    std::printf ("concurrency: %ld blocks, %ld automation steps on DRIVE, %ld readers built, %ld reader polls, %ld "
                 "message-thread steps\n",
                 audioBlocks.load(), automationSteps[0].load(), readersBuilt.load(), readerPolls.load(), messageSteps);

    // Nothing inside was damaged: given the same state and a new preparation,
    // the processor sounds and measures exactly like a new one.
    auto fresh = makeProcessor();
    juce::MemoryBlock known;
    {
        auto reference = makeProcessor();
        setParameter (*reference, pDriveSldr, 9.0f);
        setParameter (*reference, pFlavorSldr, 2.0f);
        setParameter (*reference, pTrimSldr, 1.5f);
        known = stateOf (*reference);
    }

    for (auto* p : { processor.get(), fresh.get() })
    {
        p->setStateInformation (known.getData(), (int) known.getSize());
        Varn::Testing::pumpMessagesFor (5);
        p->releaseResources();
        p->prepareToPlay (kSampleRate, kMaxBlock);
    }

    auto stressedOut = makeProgram (24000, 11);
    auto freshOut = makeProgram (24000, 11);
    juce::MidiBuffer midi;
    for (int start = 0; start < stressedOut.getNumSamples(); start += kMaxBlock)
    {
        const int n = std::min (kMaxBlock, stressedOut.getNumSamples() - start);
        juce::AudioBuffer<double> a (stressedOut.getArrayOfWritePointers(), 6, start, n);
        juce::AudioBuffer<double> b (freshOut.getArrayOfWritePointers(), 6, start, n);
        processor->processBlock (a, midi);
        fresh->processBlock (b, midi);
    }

    for (int ch = 0; ch < 6; ++ch)
        for (int i = 0; i < stressedOut.getNumSamples(); ++i)
            ASSERT_EQ (stressedOut.getSample (ch, i), freshOut.getSample (ch, i)) << "channel " << ch << " sample " << i;

    EXPECT_EQ (readingsOf (*processor), readingsOf (*fresh));
}
