#pragma once

#include "AudioFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Varn::AudioFile
{
/** Bytes at any offset, from a file or from memory. */
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual std::int64_t size() const noexcept = 0;
    /** Copies up to n bytes from offset; returns how many, or -1 on a read error. */
    virtual std::int64_t readAt (std::int64_t offset, void* destination, std::int64_t n) noexcept = 0;

    /** All n bytes or false. */
    bool readExactly (std::int64_t offset, void* destination, std::int64_t n) noexcept
    {
        return offset >= 0 && n >= 0 && readAt (offset, destination, n) == n;
    }
};

/** What a file's own headers say, read without trusting any length field:
    every chunk is checked against the end of the file. */
struct HeaderFacts
{
    Container container = Container::wav;
    /** Set for the containers walked here (WAV, RF64, W64, AIFF); CAF and
        FLAC are left to the library and only the container is known. */
    bool walked = false;
    Encoding encoding = Encoding::int16;
    int numChannels = 0;
    double sampleRate = 0.0;
    std::int64_t numFrames = 0;
    std::uint32_t channelMask = 0;

    /** Where the audio lies in the file (whole frames only). */
    std::int64_t audioOffset = 0, audioBytes = 0;
    /** A minimal header of the same kind, the format and the audio chunk's
        start and nothing else: the library reads this before the audio, so
        that it never parses the file's own metadata chunks. */
    std::vector<std::uint8_t> header;
};

/** The container by its first bytes, and for WAV, RF64, W64 and AIFF the
    format and length its chunks declare. Refuses (nothing, reason set) what
    the library would read wrongly or only in part: audio before the format,
    a second audio chunk, a chunk that runs past the end of the file before
    the audio, sample sizes that do not fit their frames, float tags on
    integer sizes, compressed samples, an audio chunk the file does not hold
    whole (except the unknown length 0xFFFFFFFF of a recording never
    finished, which runs to the end of the file), and no audio at all. */
std::optional<HeaderFacts> readHeaders (ByteSource& source, std::string& reason);

/** The walked file as the library gets to see it: the minimal header, then
    the audio bytes of the file itself. */
class AudioView final : public ByteSource
{
public:
    AudioView (ByteSource& file, const HeaderFacts& facts) : source (file), header (facts.header), offset (facts.audioOffset),
                                                             length ((std::int64_t) facts.header.size() + facts.audioBytes)
    {
    }

    std::int64_t size() const noexcept override { return length; }

    std::int64_t readAt (std::int64_t position, void* destination, std::int64_t n) noexcept override;

private:
    ByteSource& source;
    const std::vector<std::uint8_t>& header;
    std::int64_t offset, length;
};
} // namespace Varn::AudioFile
