#pragma once

// Test inputs written and outputs read with libsndfile directly, beside the
// renderer's own file layer, so a fault there cannot hide itself.
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <sndfile.h>

#include <gtest/gtest.h>

#include <vector>

namespace Varn::Testing
{
/** Writes audio (full scale 1.0) as format, e.g. SF_FORMAT_FLAC | SF_FORMAT_PCM_16. */
inline juce::File writeSndFile (const juce::File& file, int format, const juce::AudioBuffer<float>& audio, int sampleRate = 48000)
{
    SF_INFO info = {};
    info.samplerate = sampleRate;
    info.channels = audio.getNumChannels();
    info.format = format;
    SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    EXPECT_NE (sf, nullptr) << file.getFullPathName() << ": " << sf_strerror (nullptr);
    if (sf == nullptr)
        return file;
    sf_command (sf, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    sf_command (sf, SFC_SET_CLIPPING, nullptr, SF_TRUE); // integer files hold hot programs clipped
    std::vector<float> interleaved ((size_t) (audio.getNumSamples() * audio.getNumChannels()));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            interleaved[(size_t) (i * audio.getNumChannels() + ch)] = audio.getSample (ch, i);
    EXPECT_EQ (sf_writef_float (sf, interleaved.data(), audio.getNumSamples()), audio.getNumSamples());
    sf_close (sf);
    return file;
}

/** A whole file as the library reads it: its header and its samples both as
    left-justified 32-bit integers and as numbers (full scale 1.0). */
struct SndFileContents
{
    SF_INFO info {};
    std::vector<int> integers;   // interleaved
    std::vector<double> numbers; // interleaved
    juce::AudioBuffer<float> audio;

    bool valid() const { return info.channels > 0; }
    int major() const { return info.format & SF_FORMAT_TYPEMASK; }
    int sub() const { return info.format & SF_FORMAT_SUBMASK; }
};

inline SndFileContents readSndFile (const juce::File& file)
{
    SndFileContents contents;
    SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &contents.info);
    EXPECT_NE (sf, nullptr) << file.getFullPathName() << ": " << sf_strerror (nullptr);
    if (sf == nullptr)
    {
        contents.info = {};
        return contents;
    }
    const auto frames = (int) contents.info.frames;
    const int channels = contents.info.channels;
    contents.integers.resize ((size_t) frames * (size_t) channels);
    EXPECT_EQ (sf_readf_int (sf, contents.integers.data(), frames), frames);
    sf_seek (sf, 0, SEEK_SET);
    auto& numbers = contents.numbers;
    numbers.resize ((size_t) frames * (size_t) channels);
    EXPECT_EQ (sf_readf_double (sf, numbers.data(), frames), frames);
    sf_close (sf);

    contents.audio.setSize (channels, frames);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            contents.audio.setSample (ch, i, (float) numbers[(size_t) (i * channels + ch)]);
    return contents;
}
} // namespace Varn::Testing
