/*
 * Reads and writes audio files through libsndfile, with every byte going through virtual I/O
 * callbacks. Reader::open or openMemory wraps the bytes in a ByteSource and checks them with
 * readHeaders. libsndfile then opens them through ReaderIo, any disagreement between the two is
 * rejected, and read() delivers per-channel doubles. outputFormatFor picks the output container
 * and encoding; Writer::create writes to an exclusive temporary file beside the target, write()
 * converts doubles to the encoding, finish() closes and syncs it, and replaceTarget() renames it
 * over the target. Each temporary is listed in a fixed slot table that the handler installed by
 * removeTemporaryOutputsOnSignals empties on a signal, and failures in write, finish and
 * replaceTarget go through discard(), which deletes it.
 */
#include "AudioFile.h"
#include "AudioHeaders.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Varn::AudioFile
{
namespace
{
// Casts the opaque handle kept by Reader and Writer back to libsndfile's type.
SNDFILE* asFile (void* file) { return static_cast<SNDFILE*> (file); }

// Lowers only the first letter, and only when the second is not a capital, so "No such file"
// becomes "no such file" while "RF64 ..." stays; empty text is returned as is.
std::string lowerFirst (std::string text)
{
    if (! text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || ! (text[1] >= 'A' && text[1] <= 'Z')))
        text[0] = (char) (text[0] - 'A' + 'a');
    return text;
}

// The system message for an errno value, made to fit mid-sentence in a reason.
std::string errorText (int error)
{
    return lowerFirst (std::strerror (error));
}

// WAV's speaker bits in order, as the library names them.
constexpr int speakerOfBit[] = {
    SF_CHANNEL_MAP_LEFT,
    SF_CHANNEL_MAP_RIGHT,
    SF_CHANNEL_MAP_CENTER,
    SF_CHANNEL_MAP_LFE,
    SF_CHANNEL_MAP_REAR_LEFT,
    SF_CHANNEL_MAP_REAR_RIGHT,
    SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER,
    SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER,
    SF_CHANNEL_MAP_REAR_CENTER,
    SF_CHANNEL_MAP_SIDE_LEFT,
    SF_CHANNEL_MAP_SIDE_RIGHT,
    SF_CHANNEL_MAP_TOP_CENTER,
    SF_CHANNEL_MAP_TOP_FRONT_LEFT,
    SF_CHANNEL_MAP_TOP_FRONT_CENTER,
    SF_CHANNEL_MAP_TOP_FRONT_RIGHT,
    SF_CHANNEL_MAP_TOP_REAR_LEFT,
    SF_CHANNEL_MAP_TOP_REAR_CENTER,
    SF_CHANNEL_MAP_TOP_REAR_RIGHT,
};
// 18 bits, so a mask that fits is below 1 << 18.
constexpr int numSpeakerBits = (int) std::size (speakerOfBit);

// Maps a libsndfile speaker to its WAV mask bit. The front-left and front-right aliases map to
// bits 0 and 1, and mono and front-centre both map to the centre bit. Speakers absent from the
// table give -1, which callers skip.
int bitOfSpeaker (int speaker)
{
    switch (speaker)
    {
        case SF_CHANNEL_MAP_FRONT_LEFT: return 0;
        case SF_CHANNEL_MAP_FRONT_RIGHT: return 1;
        case SF_CHANNEL_MAP_MONO:
        case SF_CHANNEL_MAP_FRONT_CENTER: return 2;
        default: break;
    }
    for (int bit = 0; bit < numSpeakerBits; ++bit)
        if (speakerOfBit[bit] == speaker)
            return bit;
    return -1;
}

// Signed and unsigned 8-bit both become int8; any other sample kind, such as a compressed one,
// gives nothing and is rejected by the reader.
std::optional<Encoding> encodingOf (int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return Encoding::int8;
        case SF_FORMAT_PCM_16: return Encoding::int16;
        case SF_FORMAT_PCM_24: return Encoding::int24;
        case SF_FORMAT_PCM_32: return Encoding::int32;
        case SF_FORMAT_FLOAT: return Encoding::float32;
        case SF_FORMAT_DOUBLE: return Encoding::float64;
        default: return {};
    }
}

// WAVEX counts as plain WAV, and any type not listed gives nothing.
std::optional<Container> containerOf (int format)
{
    switch (format & SF_FORMAT_TYPEMASK)
    {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX: return Container::wav;
        case SF_FORMAT_RF64: return Container::rf64;
        case SF_FORMAT_W64: return Container::w64;
        case SF_FORMAT_AIFF: return Container::aiff;
        case SF_FORMAT_CAF: return Container::caf;
        case SF_FORMAT_FLAC: return Container::flac;
        default: return {};
    }
}

//==============================================================================
class FileSource final : public ByteSource
{
public:
    // Owns the descriptor and closes it on destruction; the length is fixed from fstat when the
    // file is opened.
    FileSource (int descriptor, std::int64_t bytes) : fd (descriptor), length (bytes) {}
    ~FileSource() override { ::close (fd); }

    std::int64_t size() const noexcept override { return length; }

    // Loops because pread may return fewer bytes than asked. It retries on EINTR and stops early
    // at end of file, so the result is the bytes read, short at the end, or -1 on an error. pread
    // leaves the descriptor's offset alone.
    std::int64_t readAt (std::int64_t offset, void* destination, std::int64_t n) noexcept override
    {
        std::int64_t done = 0;
        while (done < n)
        {
            const auto got = ::pread (fd, static_cast<char*> (destination) + done, (size_t) (n - done), (off_t) (offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return -1;
            if (got == 0)
                break;
            done += got;
        }
        return done;
    }

private:
    int fd;
    std::int64_t length;
};

class MemorySource final : public ByteSource
{
public:
    // Keeps only a pointer, so the caller's buffer must outlive the reader.
    MemorySource (const void* data, std::size_t size) : bytes (static_cast<const char*> (data)), length ((std::int64_t) size) {}

    std::int64_t size() const noexcept override { return length; }

    // Out-of-range offsets and non-positive counts give 0; otherwise the count is clipped to the
    // end, so length 100, offset 90 and n 20 copy 10 bytes.
    std::int64_t readAt (std::int64_t offset, void* destination, std::int64_t n) noexcept override
    {
        if (offset < 0 || offset >= length || n <= 0)
            return 0;
        const auto count = std::min (n, length - offset);
        std::memcpy (destination, bytes + offset, (size_t) count);
        return count;
    }

private:
    const char* bytes;
    std::int64_t length;
};

/** The library reads through this, so it sees exactly the bytes checked. */
struct ReaderIo
{
    // Either the raw source or, when the headers were walked, the AudioView over it.
    ByteSource* source = nullptr;
    // libsndfile's cursor, kept here because a ByteSource reads only at explicit offsets.
    std::int64_t position = 0;

    static ReaderIo& of (void* user) { return *static_cast<ReaderIo*> (user); }

    static sf_count_t length (void* user) { return of (user).source->size(); }

    // A target below zero is clamped to 0; one past the end is kept, and reads from there get
    // nothing from the sources shown here.
    static sf_count_t seek (sf_count_t offset, int whence, void* user)
    {
        auto& io = of (user);
        std::int64_t base = 0;
        if (whence == SEEK_CUR)
            base = io.position;
        else if (whence == SEEK_END)
            base = io.source->size();
        io.position = std::max<std::int64_t> (0, base + offset);
        return io.position;
    }

    // An error (-1) or end of data is reported to the library as 0 bytes, and the cursor stays
    // put.
    static sf_count_t read (void* destination, sf_count_t count, void* user)
    {
        auto& io = of (user);
        const auto got = io.source->readAt (io.position, destination, count);
        if (got <= 0)
            return 0;
        io.position += got;
        return got;
    }

    // The reader never writes, so every write takes nothing.
    static sf_count_t write (const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell (void* user) { return of (user).position; }
};

//==============================================================================
// Temporary outputs the signal handler removes. A slot is claimed by its
// writer (writing), armed once it names a file, and taken by the handler.
enum SlotState : int
{
    slotFree,
    slotWriting,
    slotArmed,
    slotTaken,
};

// The path lives in a fixed buffer, so the signal handler reads it without allocating.
struct TemporarySlot
{
    std::atomic<int> state { slotFree };
    char path[PATH_MAX];
};

constexpr int numTemporarySlots = 1024; // outputs of a whole album, kept until its DRIVE is found
TemporarySlot temporarySlots[numTemporarySlots];
// The handler works on these atomics, which is only sound if they never take a lock.
static_assert (std::atomic<int>::is_always_lock_free);

// Claims the first free slot with Free→Writing, so the handler skips it while the path and its
// terminator are copied, then arms it. Returns the slot index, or -1 when the path with its
// terminator exceeds PATH_MAX or all 1024 slots are in use.
int armSlot (const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < numTemporarySlots; ++i)
    {
        int expected = slotFree;
        if (temporarySlots[i].state.compare_exchange_strong (expected, slotWriting))
        {
            std::memcpy (temporarySlots[i].path, path.c_str(), path.size() + 1);
            temporarySlots[i].state.store (slotArmed);
            return i;
        }
    }
    return -1;
}

// Moves Armed→Writing first, so the handler cannot take the slot while it is being freed. If that
// fails, the handler has already taken it and is ending the process, so this thread waits in
// pause() for good. -1 means no slot and is ignored.
void releaseSlot (int slot)
{
    if (slot < 0)
        return;
    int expected = slotArmed;
    if (! temporarySlots[slot].state.compare_exchange_strong (expected, slotWriting))
        for (;;)
            pause(); // the handler has it and ends the process
    temporarySlots[slot].state.store (slotFree);
}

// Uses only atomics and unlink inside the handler and restores errno for the interrupted code.
// Each armed slot is taken once, so a file is unlinked at most once even if another thread is
// mid-release.
void removeTemporariesAndEnd (int signalNumber)
{
    const int savedErrno = errno;
    for (auto& slot : temporarySlots)
    {
        int expected = slotArmed;
        if (slot.state.compare_exchange_strong (expected, slotTaken))
            ::unlink (slot.path);
    }
    errno = savedErrno;
    // Blocked while this handler runs: the default action follows its return.
    std::signal (signalNumber, SIG_DFL);
    // The re-raised signal is delivered once the handler returns and ends the process with the
    // default action.
    std::raise (signalNumber);
}

// "a/b.wav" gives "a", "/x.wav" gives "/" and "x.wav" gives ".".
std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr (0, slash);
}

std::string nameOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

// "Mix.WAV" gives "wav"; a name without a dot, or with its only dot first such as ".wav", gives an
// empty extension.
std::string lowerExtension (const std::string& path)
{
    const auto name = nameOf (path);
    const auto dot = name.find_last_of ('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    auto extension = name.substr (dot + 1);
    std::transform (extension.begin(), extension.end(), extension.begin(), [] (char c) { return (char) std::tolower ((unsigned char) c); });
    return extension;
}
} // namespace

//==============================================================================
const char* containerName (Container container)
{
    switch (container)
    {
        case Container::wav: return "WAV";
        case Container::rf64: return "RF64";
        case Container::w64: return "W64";
        case Container::aiff: return "AIFF";
        case Container::caf: return "CAF";
        case Container::flac: return "FLAC";
    }
    // Only reached for a value outside the enumerators.
    return "?";
}

std::string encodingName (Encoding encoding)
{
    // int24 gives "24-bit" and float32 gives "32-bit float".
    return std::to_string (bytesPerSample (encoding) * 8) + (isFloat (encoding) ? "-bit float" : "-bit");
}

int bytesPerSample (Encoding encoding)
{
    switch (encoding)
    {
        case Encoding::int8: return 1;
        case Encoding::int16: return 2;
        case Encoding::int24: return 3;
        case Encoding::int32:
        case Encoding::float32: return 4;
        case Encoding::float64: return 8;
    }
    return 0;
}

bool isFloat (Encoding encoding)
{
    return encoding == Encoding::float32 || encoding == Encoding::float64;
}

// Matched case-insensitively; an unknown or missing extension gives nothing.
std::optional<Container> containerForExtension (const std::string& path)
{
    const auto extension = lowerExtension (path);
    if (extension == "wav" || extension == "wave")
        return Container::wav;
    if (extension == "rf64")
        return Container::rf64;
    if (extension == "w64")
        return Container::w64;
    if (extension == "aif" || extension == "aiff" || extension == "aifc")
        return Container::aiff;
    if (extension == "caf")
        return Container::caf;
    if (extension == "flac")
        return Container::flac;
    return {};
}

bool canHold (Container container, Encoding encoding)
{
    // Only FLAC is limited: no 32-bit integers and no float.
    return container != Container::flac || (encoding != Encoding::int32 && ! isFloat (encoding));
}

bool maskFits (std::uint32_t mask, int numChannels)
{
    // Nonzero, only known bits, and one bit per channel: 0x3 fits 2 channels but not 3.
    return mask != 0 && mask < (1u << numSpeakerBits) && std::popcount (mask) == numChannels;
}

//==============================================================================
std::unique_ptr<Reader> Reader::open (const std::string& path, std::string& reason)
{
    // Without O_NONBLOCK a FIFO with no writer would wait here for ever.
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // A missing file gets a short phrase; other errors use the system message.
    if (fd < 0)
    {
        reason = errno == ENOENT ? "not found" : errorText (errno);
        return nullptr;
    }
    // If fstat fails, the zeroed mode is neither a folder nor a regular file, so the reason
    // becomes "not a regular file"; FIFOs and devices are turned away here too.
    struct stat status = {};
    if (::fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode))
    {
        reason = S_ISDIR (status.st_mode) ? "it is a folder" : "not a regular file";
        ::close (fd);
        return nullptr;
    }
    // The FileSource takes over the descriptor; when the constructor cannot open the file, it has
    // already set reason and nullptr is returned.
    std::unique_ptr<Reader> reader (new Reader (std::make_unique<FileSource> (fd, (std::int64_t) status.st_size), reason));
    return reader->opened() ? std::move (reader) : nullptr;
}

std::unique_ptr<Reader> Reader::openMemory (const void* data, std::size_t size, std::string& reason)
{
    std::unique_ptr<Reader> reader (new Reader (std::make_unique<MemorySource> (data, size), reason));
    return reader->opened() ? std::move (reader) : nullptr;
}

// Held on the heap so the addresses of io and calls given to libsndfile stay fixed when the state
// moves into the Reader.
struct Reader::IoState
{
    HeaderFacts facts;
    std::unique_ptr<AudioView> view;
    ReaderIo io;
    SF_VIRTUAL_IO calls { &ReaderIo::length, &ReaderIo::seek, &ReaderIo::read, &ReaderIo::write, &ReaderIo::tell };
};

// Each failure returns early with reason set and no open handle.
Reader::Reader (std::unique_ptr<ByteSource> bytes, std::string& reason) : source (std::move (bytes))
{
    auto headers = readHeaders (*source, reason);
    if (! headers)
        return;

    auto state = std::make_unique<IoState>();
    state->facts = std::move (*headers);
    const auto* facts = &state->facts;
    state->io.source = source.get();
    // With walked headers, libsndfile reads through an AudioView built from the facts instead of
    // the raw bytes.
    if (facts->walked)
    {
        state->view = std::make_unique<AudioView> (*source, state->facts);
        state->io.source = state->view.get();
    }
    SF_INFO sfInfo = {};
    SNDFILE* opened = sf_open_virtual (&state->calls, SFM_READ, &sfInfo, &state->io);
    if (opened == nullptr)
    {
        // With a null handle, sf_strerror gives the error of the failed open.
        reason = lowerFirst (sf_strerror (nullptr));
        return;
    }
    // The state is kept only once the library holds pointers into it.
    io = std::move (state);
    file = opened;

    const auto container = containerOf (sfInfo.format);
    const auto encoding = encodingOf (sfInfo.format);
    // Asks the library for the name of the sample kind so the reason can say what was found.
    if (! encoding)
    {
        SF_FORMAT_INFO kind = {};
        kind.format = sfInfo.format & SF_FORMAT_SUBMASK;
        sf_command (opened, SFC_GET_FORMAT_INFO, &kind, sizeof (kind));
        reason = std::string ("its samples are ") + (kind.name != nullptr ? kind.name : "of an unknown kind") + ": only PCM and float are read";
        close();
        return;
    }

    // What the library found must be what the headers hold: a reader that
    // sees fewer frames, another format or another container would render
    // something else than the file.
    if (facts->walked ? sfInfo.channels != facts->numChannels || *encoding != facts->encoding || sfInfo.frames != facts->numFrames
                            || std::abs (sfInfo.samplerate - facts->sampleRate) >= 1.0
                      : container != facts->container)
    {
        // The reason names the frame counts whichever field disagreed.
        reason = "its headers are inconsistent (" + std::to_string (facts->numFrames) + " frames declared, "
                 + std::to_string (sfInfo.frames) + " readable)";
        close();
        return;
    }
    if (sfInfo.frames <= 0)
    {
        reason = "it holds no audio (0 frames)";
        close();
        return;
    }
    if (sfInfo.channels < 1 || sfInfo.samplerate < 1)
    {
        reason = "it declares no channels or no sample rate";
        close();
        return;
    }

    // The container comes from the header facts, not from the library.
    info.container = facts->container;
    info.encoding = *encoding;
    info.numChannels = sfInfo.channels;
    info.sampleRate = sfInfo.samplerate;
    info.numFrames = sfInfo.frames;
    // Walked headers supply the mask directly. Otherwise the mask is built from the library's
    // channel map: {LEFT, RIGHT} sets bits 0 and 1, giving 0x3 for 2 channels. A repeated speaker
    // sets fewer bits than channels, so the mask falls back to 0.
    if (facts->walked)
        info.channelMask = maskFits (facts->channelMask, info.numChannels) ? facts->channelMask : 0;
    else
    {
        std::vector<int> speakers ((size_t) info.numChannels);
        std::uint32_t mask = 0;
        if (sf_command (opened, SFC_GET_CHANNEL_MAP_INFO, speakers.data(), (int) (speakers.size() * sizeof (int))) == SF_TRUE)
            for (int speaker : speakers)
                if (const int bit = bitOfSpeaker (speaker); bit >= 0)
                    mask |= 1u << bit;
        info.channelMask = maskFits (mask, info.numChannels) ? mask : 0;
    }

    // About 16384 samples per chunk: 2 channels give 8192 frames, and more than 16384 channels
    // still give 1 frame.
    bufferFrames = std::max (1, 16384 / info.numChannels);
    // Float files are read as doubles so non-finite samples can be caught; integers are read as
    // ints.
    if (isFloat (info.encoding))
        doubles.reset (new double[(size_t) bufferFrames * (size_t) info.numChannels]);
    else
        integers.reset (new int[(size_t) bufferFrames * (size_t) info.numChannels]);
}

Reader::~Reader()
{
    close();
}

// Safe to call twice; the handle is cleared after closing.
void Reader::close() noexcept
{
    if (file != nullptr)
        sf_close (asFile (file));
    file = nullptr;
}

// Fills exactly numFrames per channel in chunks, de-interleaving each one. framesRead advances
// only on full success and places the frame numbers in reasons.
bool Reader::read (double* const* channels, int numFrames, std::string& reason)
{
    const int numChannels = info.numChannels;
    for (int done = 0; done < numFrames;)
    {
        const int chunk = std::min (numFrames - done, bufferFrames);
        const auto got = integers != nullptr ? sf_readf_int (asFile (file), integers.get(), chunk)
                                             : sf_readf_double (asFile (file), doubles.get(), chunk);
        if (got != chunk)
        {
            // A negative result from the library is counted as 0 frames in the position reported.
            reason = "the file ends early or cannot be read (at frame " + std::to_string (framesRead + done + std::max<sf_count_t> (0, got))
                     + " of " + std::to_string (info.numFrames) + ")";
            return false;
        }

        if (integers != nullptr)
        {
            // Left-justified 32-bit words: every width divides exactly.
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < chunk; ++i)
                    channels[ch][done + i] = integers[(size_t) (i * numChannels + ch)] * (1.0 / 2147483648.0);
        }
        else
        {
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < chunk; ++i)
                {
                    const double sample = doubles[(size_t) (i * numChannels + ch)];
                    // The first non-finite sample ends the read with its frame number.
                    if (! std::isfinite (sample))
                    {
                        reason = "it holds a sample that is not a number (NaN or infinity) at frame " + std::to_string (framesRead + done + i);
                        return false;
                    }
                    channels[ch][done + i] = sample;
                }
        }
        done += chunk;
    }
    framesRead += numFrames;
    return true;
}

//==============================================================================
std::optional<Format> outputFormatFor (const Format& in, const std::string& path, bool writeFloat, std::string& reason,
                                       std::int64_t wavLimit)
{
    // Picks the container from the path's extension or else the input's, then the encoding, then
    // applies the size limit; any impossible combination gives nothing with reason set.
    Format out = in;
    const auto named = containerForExtension (path);
    // A WAV name keeps an RF64 input's container: RF64 files are named .wav too.
    out.container = named && ! (*named == Container::wav && in.container == Container::rf64) ? *named : in.container;

    // Forcing float fails for FLAC instead of falling back.
    if (writeFloat)
    {
        if (! canHold (out.container, Encoding::float32))
        {
            reason = std::string (containerName (out.container)) + " cannot hold float samples";
            return {};
        }
        out.encoding = Encoding::float32;
    }
    // A float or 32-bit input written as .flac becomes 24-bit.
    if (! canHold (out.container, out.encoding))
        out.encoding = Encoding::int24; // the widest FLAC holds
    if (out.container == Container::flac && out.numChannels > 8)
    {
        reason = "FLAC holds at most 8 channels";
        return {};
    }

    const auto audioBytes = out.numFrames * out.numChannels * bytesPerSample (out.encoding);
    // A .wav output whose audio exceeds wavLimit becomes RF64 without a reason; AIFF has no such
    // way out and fails.
    if (out.container == Container::wav && audioBytes > wavLimit)
        out.container = Container::rf64;
    if (out.container == Container::aiff && audioBytes > wavLimit)
    {
        reason = "AIFF cannot hold more than 4 GiB of audio: name it .wav, .w64, .rf64 or .caf";
        return {};
    }
    // A mask that does not match the channel count is dropped rather than written.
    if (! maskFits (out.channelMask, out.numChannels))
        out.channelMask = 0;
    return out;
}

//==============================================================================
/** The library writes through this, so that every failed write is seen. */
struct WriterIo
{
    static Writer& of (void* user) { return *static_cast<Writer*> (user); }

    // The file's current size, or 0 if fstat fails.
    static sf_count_t length (void* user)
    {
        struct stat status = {};
        return ::fstat (of (user).fd, &status) == 0 ? (sf_count_t) status.st_size : 0;
    }

    // Only the first error is recorded, so a later one never hides the cause.
    static sf_count_t seek (sf_count_t offset, int whence, void* user)
    {
        const auto position = ::lseek (of (user).fd, (off_t) offset, whence);
        if (position < 0 && of (user).ioError == 0)
            of (user).ioError = errno;
        return position;
    }

    // A read error looks like end of data to the library.
    static sf_count_t read (void* destination, sf_count_t count, void* user)
    {
        const auto got = ::read (of (user).fd, destination, (size_t) count);
        return got < 0 ? 0 : got;
    }

    // Retries partial writes and EINTR; the byte count returned lets the library see a short
    // write, and ioError keeps the reason for finish or failWith.
    static sf_count_t write (const void* data, sf_count_t count, void* user)
    {
        auto& writer = of (user);
        sf_count_t done = 0;
        while (done < count)
        {
            const auto wrote = ::write (writer.fd, static_cast<const char*> (data) + done, (size_t) (count - done));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
            {
                // A write that takes nothing without an error is a full disk.
                if (writer.ioError == 0)
                    writer.ioError = wrote < 0 ? errno : ENOSPC;
                break;
            }
            done += wrote;
        }
        return done;
    }

    static sf_count_t tell (void* user) { return ::lseek (of (user).fd, 0, SEEK_CUR); }
};

namespace
{
// One table for every Writer; the user pointer passed with it is the Writer itself.
SF_VIRTUAL_IO writerCalls { &WriterIo::length, &WriterIo::seek, &WriterIo::read, &WriterIo::write, &WriterIo::tell };

int majorFormat (const Format& format)
{
    switch (format.container)
    {
        // Plain WAV becomes WAVEX when a mask is set or there are more than 2 channels, since the
        // extensible header carries the mask.
        case Container::wav: return format.channelMask != 0 || format.numChannels > 2 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV;
        case Container::rf64: return SF_FORMAT_RF64;
        case Container::w64: return SF_FORMAT_W64;
        case Container::aiff: return SF_FORMAT_AIFF;
        case Container::caf: return SF_FORMAT_CAF;
        case Container::flac: return SF_FORMAT_FLAC;
    }
    return 0;
}

int subFormat (const Format& format)
{
    switch (format.encoding)
    {
        case Encoding::int8:
        {
            // WAV's 8-bit samples are unsigned, everyone else's signed.
            const bool unsignedBytes = format.container == Container::wav || format.container == Container::rf64 || format.container == Container::w64;
            return unsignedBytes ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
        }
        case Encoding::int16: return SF_FORMAT_PCM_16;
        case Encoding::int24: return SF_FORMAT_PCM_24;
        case Encoding::int32: return SF_FORMAT_PCM_32;
        case Encoding::float32: return SF_FORMAT_FLOAT;
        case Encoding::float64: return SF_FORMAT_DOUBLE;
    }
    return 0;
}

std::string randomSuffix()
{
    static std::atomic<unsigned> counter { 0 };
    std::random_device device;
    // Mixes randomness, the process id and a counter, so two calls in one process differ even when
    // the device repeats itself.
    const auto value = (std::uint64_t) device() << 16 ^ (std::uint64_t) getpid() << 8 ^ counter.fetch_add (1);
    char text[20];
    // Keeps the low 40 bits, printed as 8 to 10 hex digits.
    std::snprintf (text, sizeof (text), "%08llx", (unsigned long long) (value & 0xffffffffffULL));
    return text;
}
} // namespace

// Validates the format, creates and arms the temporary, copies permissions, hands the descriptor
// to libsndfile and sizes the sample buffer. Early returns drop the Writer, whose destructor
// discards whatever exists by then.
std::unique_ptr<Writer> Writer::create (const std::string& path, const Format& format, std::string& reason)
{
    std::unique_ptr<Writer> writer (new Writer());
    writer->target = path;
    writer->info = format;

    SF_INFO sfInfo = {};
    sfInfo.samplerate = format.sampleRate;
    sfInfo.channels = format.numChannels;
    sfInfo.format = majorFormat (format) | subFormat (format);
    // Catches combinations the library refuses before any file is created.
    if (! sf_format_check (&sfInfo))
    {
        reason = std::string (containerName (format.container)) + " cannot hold " + encodingName (format.encoding) + " samples";
        return nullptr;
    }

    // The temporary file is armed for the signal handler before it exists:
    // there is no moment when it could be left behind.
    for (int attempt = 0; writer->fd < 0; ++attempt)
    {
        // The temporary sits beside the target, so the final rename stays in one folder.
        writer->temporary = path + ".k19varn-" + randomSuffix() + ".part";
        writer->slot = armSlot (writer->temporary);
        if (writer->slot < 0)
        {
            reason = "too many outputs at once, or the path is too long";
            return nullptr;
        }
        // O_EXCL never reuses an existing file; on EEXIST the loop tries a fresh name, giving up
        // once attempt passes 100.
        writer->fd = ::open (writer->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (writer->fd < 0)
        {
            const int error = errno;
            // The slot named the failed path, so it is released and the next round arms a new one.
            releaseSlot (writer->slot);
            writer->slot = -1;
            if (error != EEXIST || attempt > 100)
            {
                writer->temporary.clear();
                reason = error == ENOENT ? "its folder does not exist" : errorText (error);
                return nullptr;
            }
        }
    }

    // Rendering over an existing file keeps its permissions.
    struct stat existing = {};
    // Only a regular file's permission bits are copied; otherwise the 0666 given to open applies,
    // reduced by the umask.
    if (::stat (path.c_str(), &existing) == 0 && S_ISREG (existing.st_mode))
        ::fchmod (writer->fd, existing.st_mode & 0777);

    SNDFILE* opened = sf_open_virtual (&writerCalls, SFM_WRITE, &sfInfo, writer.get());
    if (opened == nullptr)
    {
        // The errno recorded by WriterIo, if any, explains the failure better than the library's
        // text.
        writer->failWith (reason, writer->ioError, sf_strerror (nullptr));
        return nullptr;
    }
    writer->file = opened;
    // The header gets no PEAK chunk.
    sf_command (opened, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

    // Only WAV, RF64 and CAF get a channel map; walking the bits upward lists speakers in channel
    // order.
    if (format.channelMask != 0 && (format.container == Container::wav || format.container == Container::rf64 || format.container == Container::caf))
    {
        std::vector<int> speakers;
        for (int bit = 0; bit < numSpeakerBits; ++bit)
            if ((format.channelMask & (1u << bit)) != 0)
                speakers.push_back (speakerOfBit[bit]);
        sf_command (opened, SFC_SET_CHANNEL_MAP_INFO, speakers.data(), (int) (speakers.size() * sizeof (int)));
    }

    writer->bufferFrames = std::max (1, 16384 / format.numChannels);
    const auto samples = (size_t) writer->bufferFrames * (size_t) format.numChannels;
    // float32 and float64 each get their own buffer, and every integer width shares one int
    // buffer.
    if (format.encoding == Encoding::float32)
        writer->floats.reset (new float[samples]);
    else if (format.encoding == Encoding::float64)
        writer->doubles.reset (new double[samples]);
    else
        writer->integers.reset (new int[samples]);
    return writer;
}

Writer::~Writer()
{
    discard();
}

bool Writer::write (const double* const* channels, int numFrames, std::string& reason)
{
    const int numChannels = info.numChannels;
    // Integer widths give 8 to 32 bits; for float this value stays at 32 and goes unused.
    const int bits = isFloat (info.encoding) ? 32 : bytesPerSample (info.encoding) * 8;
    // 2^(bits-1): 16-bit gives 32768.
    const double scale = std::ldexp (1.0, bits - 1);
    // 16-bit gives 65536, 24-bit 256 and 32-bit 1, which moves a sample into the top of a 32-bit
    // word.
    const std::int64_t shift = std::int64_t { 1 } << (32 - bits); // integers are written left-justified

    for (int done = 0; done < numFrames;)
    {
        const int chunk = std::min (numFrames - done, bufferFrames);
        sf_count_t wrote = 0;
        if (floats != nullptr)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < chunk; ++i)
                    floats[(size_t) (i * numChannels + ch)] = (float) channels[ch][done + i];
            wrote = sf_writef_float (asFile (file), floats.get(), chunk);
        }
        else if (doubles != nullptr)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < chunk; ++i)
                    doubles[(size_t) (i * numChannels + ch)] = channels[ch][done + i];
            wrote = sf_writef_double (asFile (file), doubles.get(), chunk);
        }
        else
        {
            // Full scale is 2^(bits-1) both ways, so integers pass through
            // unchanged; the positive end is one step short of it.
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < chunk; ++i)
                {
                    // At 16-bit, 1.0 becomes 32768 and is clamped to 32767, and -1.0 stays -32768;
                    // NaN writes 0. A 16-bit value n, read as n / 32768, returns to n exactly.
                    const double v = std::nearbyint (channels[ch][done + i] * scale);
                    const double limited = std::isnan (v) ? 0.0 : std::clamp (v, -scale, scale - 1.0);
                    integers[(size_t) (i * numChannels + ch)] = (int) ((std::int64_t) limited * shift);
                }
            wrote = sf_writef_int (asFile (file), integers.get(), chunk);
        }
        // Prefers the errno recorded by WriterIo; failWith also deletes the temporary, so the
        // Writer is finished with after this.
        if (wrote != chunk)
            return failWith (reason, ioError, sf_strerror (asFile (file)));
        done += chunk;
    }
    return true;
}

// The library close writes the final header, so errors are checked only after it; fsync and close
// follow before the file counts as done.
bool Writer::finish (std::string& reason)
{
    if (file == nullptr)
    {
        reason = "the output is not open";
        return false;
    }
    const int closed = sf_close (asFile (file));
    // Cleared first so discard never closes the handle twice.
    file = nullptr;
    if (ioError != 0 || closed != 0)
        return failWith (reason, ioError, sf_error_number (closed));
    if (::fsync (fd) != 0)
        return failWith (reason, errno, "flushing to the disk failed");
    const int descriptor = fd;
    // Cleared before close, so a failed close is not retried by discard.
    fd = -1;
    if (::close (descriptor) != 0)
        return failWith (reason, errno, "closing failed");
    return true;
}

// Needs finish() to have succeeded; a second call finds the temporary cleared and fails.
bool Writer::replaceTarget (std::string& reason)
{
    if (file != nullptr || fd >= 0 || temporary.empty())
    {
        reason = "the output is not finished";
        return false;
    }
    // rename replaces the target in one step, so readers see the old file or the new one, never a
    // part.
    if (::rename (temporary.c_str(), target.c_str()) != 0)
        return failWith (reason, errno, "cannot replace it");
    // Cleared before the slot is released; after the rename the temporary's name no longer exists,
    // and discard later leaves the new target alone.
    temporary.clear();
    releaseSlot (slot);
    slot = -1;

    // The new name lasts only once its folder is on the disk too.
    const int folder = ::open (folderOf (target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }
    return true;
}

// Space, quota and size-limit errors are reported as a full disk; others add the system message to
// what. Always discards and returns false, so callers can return its result.
bool Writer::failWith (std::string& reason, int error, const char* what)
{
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        reason = "disk full (" + errorText (error) + ")";
    else if (error != 0)
        reason = lowerFirst (what) + " (" + errorText (error) + ")";
    else
        reason = lowerFirst (what);
    discard();
    return false;
}

// Safe to repeat; the file is unlinked before its slot is released, so the signal handler covers
// it until it is gone.
void Writer::discard() noexcept
{
    if (file != nullptr)
        sf_close (asFile (file));
    file = nullptr;
    if (fd >= 0)
        ::close (fd);
    fd = -1;
    if (! temporary.empty())
        ::unlink (temporary.c_str());
    temporary.clear();
    releaseSlot (slot);
    slot = -1;
}

//==============================================================================
void removeTemporaryOutputsOnSignals()
{
    // These four signals end the process by default.
    for (int signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
    {
        struct sigaction previous = {};
        if (sigaction (signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue; // as under nohup: stay ignored

        struct sigaction action = {};
        action.sa_handler = &removeTemporariesAndEnd;
        // sa_flags stays zero, so the signal being handled is blocked while the handler runs.
        sigemptyset (&action.sa_mask);
        sigaction (signalNumber, &action, nullptr);
    }
    // A file-size limit makes writes fail with EFBIG, which is reported,
    // instead of ending the process with the temporary file left behind.
    std::signal (SIGXFSZ, SIG_IGN);
}
} // namespace Varn::AudioFile
