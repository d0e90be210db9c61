// A long run of one processor over generated program: flavour, drive, trim,
// BYPASS and MATCH changes, resets, transport starts and stops, sample-rate
// and layout changes with re-preparation, and every block size from 1 to the
// prepared maximum. The output must stay finite and under the ceiling, the
// meters finite and within their ranges, and the heap must not grow.
//
// K19VARN_SOAK_SECONDS sets the length in seconds of audio (default 150).
//
// Also here: hours of host automation must not grow the undo history.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

#if defined(__SANITIZE_ADDRESS__)
 #define K19VARN_HEAP_FROM_ASAN 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define K19VARN_HEAP_FROM_ASAN 1
 #endif
#endif

#if K19VARN_HEAP_FROM_ASAN
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
 #include <malloc.h>
#endif

#include "MessagePump.h"

namespace
{
/** Bytes in live heap blocks. */
std::size_t liveHeapBytes()
{
#if K19VARN_HEAP_FROM_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

double soakSeconds()
{
    if (const char* text = std::getenv ("K19VARN_SOAK_SECONDS"))
        if (const double seconds = std::atof (text); seconds > 0.0)
            return seconds;
    return 150.0;
}

class Transport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        return info;
    }

    bool playing = true;
};

/** Generated program in scenes of 20 ms to 3 s: sweeps, noise, squares,
    silence, near-silence down to denormals, clicks, DC, bursts, and now and
    then NaN and infinity as a broken host might send. The LFE channel gets a
    loud low tone of its own. */
class VariedProgram
{
public:
    enum Kind
    {
        sweep,
        noise,
        square,
        silence,
        whisper,
        clicks,
        dc,
        bursts,
        nonFinite,
        numKinds
    };

    explicit VariedProgram (unsigned seed) : random (seed) {}

    void start (double rate, int lfe)
    {
        sampleRate = rate;
        lfeChannel = lfe;
        remaining = 0;
    }

    /** True when the block starts a new scene. */
    bool fill (juce::AudioBuffer<double>& buffer, int n)
    {
        const bool newScene = remaining <= 0;
        if (newScene)
            newSceneStarts();

        for (int i = 0; i < n; ++i, ++t, --remaining)
        {
            if (remaining <= 0)
                newSceneStarts();

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, ch == lfeChannel ? lfeSample() : sample (ch));
        }
        return newScene;
    }

    Kind kind = silence;

private:
    double uniform (double low, double high) { return std::uniform_real_distribution<double> (low, high) (random); }

    void newSceneStarts()
    {
        kind = (Kind) std::uniform_int_distribution<int> (0, numKinds - 1) (random);
        remaining = (juce::int64) (sampleRate * std::exp (uniform (std::log (0.02), std::log (3.0))));
        level = std::pow (10.0, uniform (-40.0, 20.0) / 20.0);
        frequency = std::exp (uniform (std::log (30.0), std::log (0.45 * sampleRate)));
        endFrequency = std::exp (uniform (std::log (20.0), std::log (0.49 * sampleRate)));
        lfeLevel = uniform (0.0, 2.0);
        sceneLength = remaining;
        t = 0;
    }

    double sample (int ch)
    {
        const double seconds = (double) t / sampleRate;
        const double twoPi = juce::MathConstants<double>::twoPi;

        switch (kind)
        {
            case sweep:
            {
                // Exponential sweep from frequency to endFrequency over the scene.
                const double k = std::log (endFrequency / frequency) / ((double) sceneLength / sampleRate);
                const double phase = std::abs (k) < 1.0e-9 ? frequency * seconds : frequency * (std::exp (k * seconds) - 1.0) / k;
                return level * std::sin (twoPi * phase + 0.7 * ch);
            }
            case noise: return level * uniform (-1.0, 1.0);
            case square: return std::sin (twoPi * frequency * seconds + ch) >= 0.0 ? level : -level;
            case silence: return 0.0;
            case whisper: return (t % 64 == 0 ? 1.0e-310 : 1.0e-6) * uniform (-1.0, 1.0);
            case clicks: return t % 4801 == 0 ? (ch % 2 == 0 ? 30.0 : -30.0) : 0.0;
            case dc: return ch % 2 == 0 ? std::min (level, 1.5) : -std::min (level, 1.5);
            case bursts: return (t % (juce::int64) (0.1 * sampleRate)) < (juce::int64) (0.03 * sampleRate) ? level * uniform (-1.0, 1.0) : 0.0;
            case nonFinite:
            {
                if (t % 997 == 13)
                    return std::numeric_limits<double>::quiet_NaN();
                if (t % 1499 == 7)
                    return ch % 2 == 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
                return level * std::sin (twoPi * frequency * seconds);
            }
            case numKinds: break;
        }
        return 0.0;
    }

    double lfeSample()
    {
        return lfeLevel * std::sin (juce::MathConstants<double>::twoPi * 45.0 * (double) t / sampleRate);
    }

    std::mt19937 random;
    double sampleRate = 48000.0;
    int lfeChannel = -1;
    juce::int64 t = 0, remaining = 0, sceneLength = 1;
    double level = 0.0, frequency = 100.0, endFrequency = 1000.0, lfeLevel = 0.0;
};

struct Setting
{
    double sampleRate;
    juce::AudioChannelSet (*layout)();
    int maxBlock;
    bool singlePrecision;
};

const Setting kSettings[] = {
    { 48000.0, [] { return juce::AudioChannelSet::stereo(); }, 512, false },
    { 44100.0, [] { return juce::AudioChannelSet::create5point1(); }, 1024, true },
    { 96000.0, [] { return juce::AudioChannelSet::stereo(); }, 64, false },
    { 192000.0, [] { return juce::AudioChannelSet::mono(); }, 4096, true },
    { 88200.0, [] { return juce::AudioChannelSet::create7point1point4(); }, 256, false },
    { 22050.0, [] { return juce::AudioChannelSet::createLCR(); }, 8192, false },
};

constexpr double kHighestCeiling = 0.97724;

/** One processor through all of it, as a host session would use it. */
class Soak
{
public:
    Soak()
    {
        processor.setPlayHead (&transport);
    }

    ~Soak()
    {
        processor.setPlayHead (nullptr);
    }

    /** Releases, changes the layout, prepares again and plays `seconds` of program. */
    void playSetting (const Setting& setting, double seconds)
    {
        processor.releaseResources();

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (setting.layout());
        layout.outputBuses.add (setting.layout());
        ASSERT_TRUE (processor.setBusesLayout (layout));

        processor.prepareToPlay (setting.sampleRate, setting.maxBlock);

        const int numChannels = layout.getMainInputChannels();
        const int lfe = processor.firstLfeChannel;
        input.setSize (numChannels, setting.maxBlock);
        doubles.setSize (numChannels, setting.maxBlock);
        floats.setSize (numChannels, setting.maxBlock);
        program.start (setting.sampleRate, lfe);
        lfeInputPeak = 0.0;

        const auto total = (juce::int64) (seconds * setting.sampleRate);
        for (juce::int64 done = 0; done < total && ! ::testing::Test::HasFatalFailure();)
        {
            const int n = (int) std::min<juce::int64> (nextBlockSize (setting.maxBlock), total - done);
            playBlock (setting, numChannels, lfe, n);
            done += n;
            audioSeconds += n / setting.sampleRate;
            ++blocks;

            // The message thread gets its turn every 10 ms, as in a host:
            // the parameter state's timer copies the values into its tree.
            if (blocks % 64 == 0 && juce::Time::getMillisecondCounter() - lastMessages >= 10)
            {
                Varn::Testing::runPendingMessages();
                lastMessages = juce::Time::getMillisecondCounter();
            }
        }
    }

    void clearUndoHistory() { processor.undoManager.clearUndoHistory(); }

    double audioSeconds = 0.0;
    long long blocks = 0;

private:
    int nextBlockSize (int maxBlock)
    {
        // Runs of tiny blocks, full blocks, and anything in between.
        const int pick = std::uniform_int_distribution<int> (0, 9) (random);
        if (pick < 2)
            return std::uniform_int_distribution<int> (1, std::min (16, maxBlock)) (random);
        if (pick < 4)
            return maxBlock;
        return std::uniform_int_distribution<int> (1, maxBlock) (random);
    }

    float chance() { return std::uniform_real_distribution<float> (0.0f, 1.0f) (random); }

    void set (const juce::String& id, float value)
    {
        auto* parameter = processor.parameterState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** Host automation and the user, between blocks. */
    void changeSettings (bool newScene)
    {
        if (newScene)
        {
            set (pDriveSldr, std::uniform_real_distribution<float> (0.0f, 18.0f) (random));
            set (pTrimSldr, chance() < 0.5f ? 0.0f : std::uniform_real_distribution<float> (0.0f, 30.0f) (random));
            set (pBypassBtn, chance() < 0.2f ? 1.0f : 0.0f);
            if (chance() < 0.3f)
                set (pMatchBtn, processor.matchValue.get() > 0.5f ? 0.0f : 1.0f);
            transport.playing = chance() < 0.7f;
        }

        if (newScene || chance() < 0.002f)
            set (pFlavorSldr, (float) std::uniform_int_distribution<int> (0, 2) (random));

        if (chance() < 0.001f)
            processor.resetRequested = true;

        // What the editor does with a refused MATCH.
        if (processor.meter.matchCancelled.exchange (false))
            set (pMatchBtn, 0.0f);
    }

    void playBlock (const Setting& setting, int numChannels, int lfe, int n)
    {
        changeSettings (program.fill (input, n));

        const bool bypassed = processor.bypassValue.get() > 0.5f;
        const double ceiling = Varn::kTpCeilingLin[juce::jlimit (0, 2, juce::roundToInt (processor.flavorValue.get()))];
        ASSERT_LE (ceiling, kHighestCeiling);

        juce::MidiBuffer midi;
        if (setting.singlePrecision)
        {
            juce::AudioBuffer<float> block (floats.getArrayOfWritePointers(), numChannels, n);
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, (float) input.getSample (ch, i));
            processor.processBlock (block, midi);
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    doubles.setSample (ch, i, (double) block.getSample (ch, i));
        }
        else
        {
            juce::AudioBuffer<double> block (doubles.getArrayOfWritePointers(), numChannels, n);
            for (int ch = 0; ch < numChannels; ++ch)
                block.copyFrom (ch, 0, input, ch, 0, n);
            processor.processBlock (block, midi);
        }

        checkOutput (numChannels, lfe, n, bypassed, ceiling);
        checkMeters();
    }

    static double finiteOrZero (double x) { return std::isfinite (x) ? x : 0.0; }

    void checkOutput (int numChannels, int lfe, int n, bool bypassed, double ceiling)
    {
        // Single precision rounds the ceiling itself by up to half an ulp.
        const double slack = 1.0 + 1.0e-7;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const double* x = input.getReadPointer (ch);
            const double* y = doubles.getReadPointer (ch);

            if (ch == lfe && ! bypassed)
                for (int i = 0; i < n; ++i)
                    lfeInputPeak = std::max (lfeInputPeak, std::abs (finiteOrZero (x[i])));

            for (int i = 0; i < n; ++i)
            {
                ASSERT_TRUE (std::isfinite (y[i])) << describe (ch, i, x[i], y[i]);

                if (bypassed) // the input, at most scaled down by the bypass MATCH gain
                    ASSERT_LE (std::abs (y[i]), std::abs (finiteOrZero (x[i])) * slack) << describe (ch, i, x[i], y[i]);
                else if (ch == lfe) // unclipped, only delayed and trimmed
                    ASSERT_LE (std::abs (y[i]), lfeInputPeak * slack) << describe (ch, i, x[i], y[i]);
                else
                    ASSERT_LE (std::abs (y[i]), ceiling * slack) << describe (ch, i, x[i], y[i]);
            }
        }
    }

    std::string describe (int ch, int i, double x, double y) const
    {
        return "channel " + std::to_string (ch) + " sample " + std::to_string (i) + " of block " + std::to_string (blocks)
               + " (scene kind " + std::to_string ((int) program.kind) + "): in " + std::to_string (x) + " out "
               + std::to_string (y);
    }

    void checkMeters()
    {
        const auto& r = processor.meterReadings;
        const auto& m = processor.meter;
        const float ceilingDb = 20.0f * std::log10 ((float) kHighestCeiling) + 1.0e-3f;

        struct Range
        {
            const char* name;
            float value, low, high;
        };
        const Range ranges[] = {
            { "peakInDb", r.peakInDb.load(), -140.0f, 80.0f },
            { "clipDepthDb", r.clipDepthDb.load(), 0.0f, 80.0f },
            { "signalDb", r.signalDb.load(), -140.0f, 80.0f },
            { "clipRingDb", r.clipRingDb.load(), 0.0f, 80.0f },
            { "clipPercent", r.clipPercent.load(), 0.0f, 100.0f },
            { "truePeakDb", r.truePeakDb.load(), -140.0f, ceilingDb },
            { "truePeakMaxDb", r.truePeakMaxDb.load(), -140.0f, ceilingDb },
            { "integratedLufs", r.integratedLufs.load(), -100.0f, 20.0f },
            { "lraLu", r.lraLu.load(), 0.0f, 75.0f },
            { "lfePeakDb", r.lfePeakDb.load(), -140.0f, 20.0f },
            { "clipBalanceFront", r.clipBalanceFront.load(), 0.0f, 100.0f },
            { "clipBalanceSurround", r.clipBalanceSurround.load(), 0.0f, 100.0f },
            { "clipBalanceHeight", r.clipBalanceHeight.load(), 0.0f, 100.0f },
            { "outShortTermLufs", m.outShortTermLufs.load(), -100.0f, 40.0f },
            { "inShortTermLufs", m.inShortTermLufs.load(), -100.0f, 40.0f },
            { "matchProcessedDb", m.matchProcessedDb.load(), -18.0f, 0.0f },
            { "matchBypassDb", m.matchBypassDb.load(), -18.0f, 0.0f },
            { "matchDifference", m.matchDifference.load(), -200.0f, 200.0f },
        };

        for (const auto& range : ranges)
            ASSERT_TRUE (std::isfinite (range.value) && range.value >= range.low && range.value <= range.high)
                << range.name << " = " << range.value << " after block " << blocks;
    }

    PluginProcessor processor;
    Transport transport;
    VariedProgram program { 19 };
    std::mt19937 random { 23 };
    juce::AudioBuffer<double> input, doubles;
    juce::AudioBuffer<float> floats;
    double lfeInputPeak = 0.0;
    juce::uint32 lastMessages = 0;
};
} // namespace

TEST (Soak, HoursOfVariedProgramStayBoundedFiniteAndInConstantMemory)
{
    const double total = soakSeconds();
    constexpr int numSettings = (int) std::size (kSettings);

    // At least three rounds through every setting: the first sizes everything,
    // the later ones must not need more memory.
    const double perSetting = std::min (20.0, total / (3.0 * numSettings));
    const int rounds = std::max (3, (int) std::lround (total / (perSetting * numSettings)));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    Soak soak;
    std::size_t baseline = 0, largest = 0;

    for (int round = 0; round < rounds; ++round)
    {
        for (const auto& setting : kSettings)
        {
            soak.playSetting (setting, perSetting);
            if (::testing::Test::HasFatalFailure())
                return;
        }

        // The undo history grows up to its own limit, checked on its own below;
        // here it would only hide what the rest does.
        Varn::Testing::runPendingMessages();
        soak.clearUndoHistory();
        const auto live = liveHeapBytes();
        if (round == 0)
            baseline = live;
        largest = std::max (largest, live);

        // A few kilobytes of slack for the framework's own bookkeeping; a
        // leak per preparation or per parameter change would exceed it within a round.
        EXPECT_LE (live, baseline + 16 * 1024) << "heap grew in round " << round + 1;
    }

    std::printf ("soak: %.0f s of audio in %lld blocks over %d rounds, %.1f s wall; live heap %zu bytes after the "
                 "first round, at most %zu after later ones\n",
                 soak.audioSeconds, soak.blocks, rounds, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0,
                 baseline, largest);
}

//==============================================================================
TEST (LongSession, HostAutomationKeepsTheUndoHistoryBounded)
{
    PluginProcessor processor;
    auto* drive = processor.parameterState.getParameter (pDriveSldr);
    auto* trim = processor.parameterState.getParameter (pTrimSldr);

    // Two automated parameters, copied into the tree as the parameter state's
    // timer does it, with the message loop running in between.
    auto automate = [&] (int steps) {
        for (int i = 0; i < steps; ++i)
        {
            drive->setValueNotifyingHost ((float) (i % 10) / 10.0f);
            trim->setValueNotifyingHost ((float) ((i + 3) % 10) / 10.0f);
            processor.parameterState.copyState();
            Varn::Testing::runPendingMessages();
        }
        return processor.undoManager.getNumberOfUnitsTakenUpByStoredCommands();
    };

    const auto first = automate (12000);
    const auto second = automate (12000);
    EXPECT_GT (first, 0);
    EXPECT_LE (second, first + first / 10) << "the undo history keeps growing under automation";

    // Undo still takes back a user's change made after all that.
    const float before = drive->getValue();
    processor.undoManager.beginNewTransaction();
    drive->beginChangeGesture();
    drive->setValueNotifyingHost (drive->convertTo0to1 (17.0f));
    drive->endChangeGesture();
    processor.parameterState.copyState();
    Varn::Testing::runPendingMessages();

    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_FLOAT_EQ (drive->getValue(), before);
    EXPECT_FLOAT_EQ (processor.driveValue.get(), drive->convertFrom0to1 (before));
}
