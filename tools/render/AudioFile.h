#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

/**
    The renderer's audio files: reading and writing through libsndfile, with
    checks of our own where the library would read less or other than a file
    holds, and outputs that reach their name only whole.

    Plain C++ (no framework), so the file fuzzer links only this.
*/
namespace Varn::AudioFile
{
enum class Container
{
    wav, // RIFF WAVE, with or without WAVE_FORMAT_EXTENSIBLE
    rf64,
    w64,
    aiff, // AIFF and AIFF-C
    caf,
    flac,
};

enum class Encoding
{
    int8,
    int16,
    int24,
    int32,
    float32,
    float64,
};

struct Format
{
    Container container = Container::wav;
    Encoding encoding = Encoding::int24;
    int numChannels = 0;
    int sampleRate = 0;
    std::int64_t numFrames = 0;
    /** WAV's speaker bits, one per channel in channel order; 0 labels nothing. */
    std::uint32_t channelMask = 0;
};

const char* containerName (Container container);
std::string encodingName (Encoding encoding); // "16-bit", "32-bit float"
int bytesPerSample (Encoding encoding);
bool isFloat (Encoding encoding);

/** The container a file name asks for by its extension, if it names one. */
std::optional<Container> containerForExtension (const std::string& path);

/** Whether container can hold encoding (FLAC holds integers up to 24 bits). */
bool canHold (Container container, Encoding encoding);

/** Bytes of audio above which a WAV output is written as RF64. */
constexpr std::int64_t wavLimitBytes = 0xffffffffLL - 4096;

class ByteSource;

//==============================================================================
/** One input file, streamed. Every frame its header promises is read or an
    error says why not. */
class Reader
{
public:
    /** Opens a regular file (a FIFO, device or folder is refused without
        waiting). On failure returns nothing and sets reason, a short phrase
        such as "not found" or "truncated: ...". */
    static std::unique_ptr<Reader> open (const std::string& path, std::string& reason);

    /** The same checks on bytes in memory (the fuzzer's way in). */
    static std::unique_ptr<Reader> openMemory (const void* data, std::size_t size, std::string& reason);

    ~Reader();
    Reader (const Reader&) = delete;
    Reader& operator= (const Reader&) = delete;

    const Format& format() const noexcept { return info; }

    /** Reads the next numFrames frames into one array per channel, full
        scale 1.0; numFrames must not pass the end of the audio. Returns false
        with reason set when the file ends early or holds samples that are not
        numbers. */
    bool read (double* const* channels, int numFrames, std::string& reason);

private:
    struct IoState;

    Reader (std::unique_ptr<ByteSource>, std::string& reason);
    bool opened() const noexcept { return file != nullptr; }
    void close() noexcept;

    std::unique_ptr<ByteSource> source;
    std::unique_ptr<IoState> io;
    void* file = nullptr; // SNDFILE
    Format info;
    std::int64_t framesRead = 0;
    std::unique_ptr<int[]> integers;
    std::unique_ptr<double[]> doubles;
    int bufferFrames = 0;
};

//==============================================================================
/** One output file, written to a temporary file beside it that replaces the
    named file only when every byte is on the disk. Until then, and whenever
    anything fails, the named file is left as it was. */
class Writer
{
public:
    /** Creates the temporary file. format.numFrames is the length to expect
        (it picks RF64 over WAV); format.channelMask labels the speakers
        where the container can. */
    static std::unique_ptr<Writer> create (const std::string& path, const Format& format, std::string& reason);

    ~Writer(); // discards unless committed
    Writer (const Writer&) = delete;
    Writer& operator= (const Writer&) = delete;

    /** Appends numFrames frames from one array per channel. Integer outputs
        are rounded and limited to their range. */
    bool write (const double* const* channels, int numFrames, std::string& reason);

    /** Finishes the file, flushes it to the disk and puts it in place. */
    bool commit (std::string& reason) { return finish (reason) && replaceTarget (reason); }

    /** Completes the file's header and flushes it to the disk, leaving it
        under its temporary name. */
    bool finish (std::string& reason);

    /** Puts the finished file in place of the named one. */
    bool replaceTarget (std::string& reason);

    /** Removes the temporary file. */
    void discard() noexcept;

    const Format& format() const noexcept { return info; }
    const std::string& temporaryPath() const noexcept { return temporary; }

private:
    Writer() = default;
    bool failWith (std::string& reason, int error, const char* what);

    std::string target, temporary;
    int fd = -1;
    int slot = -1;
    void* file = nullptr; // SNDFILE
    Format info;
    int ioError = 0; // the first errno of a failed write
    std::unique_ptr<int[]> integers;
    std::unique_ptr<float[]> floats;
    std::unique_ptr<double[]> doubles;
    int bufferFrames = 0;

    friend struct WriterIo;
};

/** The format a render writes for input format in, to path: the container
    its extension names (else the input's; RF64 when a WAV would pass 4 GiB),
    the input's encoding (32-bit float when asked), the input's speaker mask.
    Returns nothing with reason set when the container cannot take it. */
std::optional<Format> outputFormatFor (const Format& in, const std::string& path, bool writeFloat, std::string& reason,
                                       std::int64_t wavLimit = wavLimitBytes);

/** Installs handlers so that SIGINT, SIGTERM and SIGHUP remove every
    temporary output before the process ends as the signal would have ended
    it. Signals ignored when the process started stay ignored. */
void removeTemporaryOutputsOnSignals();

/** Whether a WAV speaker mask labels every one of numChannels channels:
    one of WAV's speaker bits per channel, no more, no fewer. */
bool maskFits (std::uint32_t mask, int numChannels);
} // namespace Varn::AudioFile
