/*
 * Checks WAV, RF64, W64, AIFF and AIFF-C headers by walking their chunks against the real file
 * size, and works out each file's channels, rate, encoding, frame count and where its audio lies.
 * Each walk then rebuilds a minimal header holding only the format chunk and the audio chunk's
 * header, sized for whole frames, in `HeaderFacts::header`. `AudioView::readAt` serves that header
 * followed by the audio bytes from the source as one stream, so the audio starts right after the
 * rebuilt header. `readHeaders` is the entry point and picks the walk by the file's first bytes.
 * CAF and FLAC are only recognised, not walked.
 */
#include "AudioHeaders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Varn::AudioFile
{
namespace
{
using Bytes = const std::uint8_t*;

// Values are built byte by byte, so they come out the same on any host byte order and need no
// alignment. For example, bytes 34 12 give 0x1234.
std::uint32_t le16 (Bytes p) { return (std::uint32_t) p[0] | (std::uint32_t) p[1] << 8; }
std::uint32_t le32 (Bytes p) { return le16 (p) | le16 (p + 2) << 16; }
std::uint64_t le64 (Bytes p) { return (std::uint64_t) le32 (p) | (std::uint64_t) le32 (p + 4) << 32; }
// AIFF stores its numbers most significant byte first.
std::uint32_t be16 (Bytes p) { return (std::uint32_t) p[0] << 8 | (std::uint32_t) p[1]; }
std::uint32_t be32 (Bytes p) { return be16 (p) << 16 | be16 (p + 2); }

// Compares exactly four bytes, so `id` must have at least four characters, as every literal here
// does.
bool isId (Bytes p, const char* id) { return std::memcmp (p, id, 4) == 0; }

// Chunk names are four characters from space to tilde. The walks treat any other bytes as a sign
// that they have lost the chunk boundaries.
bool printable (Bytes id)
{
    return std::all_of (id, id + 4, [] (std::uint8_t c) { return c >= 0x20 && c < 0x7f; });
}

// Gives the name in single quotes, for example 'LIST', so messages read "its 'LIST' chunk".
// Unprintable names become "an unnamed" rather than raw bytes.
std::string idText (Bytes id)
{
    if (! printable (id))
        return "an unnamed";
    std::string text (6, '\'');
    std::copy_n (id, 4, text.begin() + 1);
    return text;
}

// Formats into a fixed 256-byte buffer, so longer messages are cut short but still terminated.
// Arguments go through C varargs, which is why callers cast to long long or unsigned.
template <typename... Args>
std::string format (const char* text, Args... args)
{
    char buffer[256];
    std::snprintf (buffer, sizeof (buffer), text, args...);
    return buffer;
}

// W64 names its chunks by GUID: the four letters, then one of two tails.
constexpr std::uint8_t w64RiffTail[12] = { 0x2e, 0x91, 0xcf, 0x11, 0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00 };
constexpr std::uint8_t w64ChunkTail[12] = { 0xf3, 0xac, 0xd3, 0x11, 0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a };
// The tail of KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT after their two-byte tag.
constexpr std::uint8_t subtypeTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

// An extensible format chunk keeps its real tag in its subformat, which is read in place of this
// tag.
constexpr std::uint32_t tagPcm = 1, tagFloat = 3, tagExtensible = 0xfffe;

/** Appends numbers and names to a header under construction. */
struct HeaderWriter
{
    // Holds a reference to the facts' header vector, so the writer must not outlive them.
    std::vector<std::uint8_t>& bytes;

    void name (const char* id) { bytes.insert (bytes.end(), id, id + 4); }
    void raw (const std::uint8_t* data, std::size_t n) { bytes.insert (bytes.end(), data, data + n); }
    // Writes the n lowest bytes, least significant first. For example, le (0x1234, 4) gives 34 12
    // 00 00, and be writes the same bytes in reverse order.
    void le (std::uint64_t value, int n)
    {
        for (int i = 0; i < n; ++i)
            bytes.push_back ((std::uint8_t) (value >> (8 * i)));
    }
    void be (std::uint64_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            bytes.push_back ((std::uint8_t) (value >> (8 * i)));
    }
};

// `fmt` is the format chunk as it was read, and `fmtSize` is 16 or 40.
void waveHeader (HeaderFacts& facts, const std::uint8_t* fmt, int fmtSize)
{
    HeaderWriter out { facts.header };
    const auto audio = (std::uint64_t) facts.audioBytes;
    if (facts.container == Container::w64)
    {
        // W64 sizes count their own 24-byte headers, and 40 is the outer header. Both format sizes
        // are multiples of eight, so no padding comes before the audio chunk.
        const auto total = 40 + 24 + (std::uint64_t) fmtSize + 24 + audio;
        out.name ("riff"), out.raw (w64RiffTail, 12), out.le (total, 8), out.name ("wave"), out.raw (w64ChunkTail, 12);
        out.name ("fmt "), out.raw (w64ChunkTail, 12), out.le (24 + (std::uint64_t) fmtSize, 8), out.raw (fmt, (size_t) fmtSize);
        out.name ("data"), out.raw (w64ChunkTail, 12), out.le (24 + audio, 8);
        return;
    }
    // For example, a 16-byte format chunk and 1000 audio bytes give 4 + 8 + 16 + 8 + 1000 = 1036.
    // A size that would not fit in 32 bits switches the output to RF64.
    const auto riffSize = 4 + 8 + (std::uint64_t) fmtSize + 8 + audio;
    if (riffSize < 0xffffffffu)
    {
        out.name ("RIFF"), out.le (riffSize, 4), out.name ("WAVE");
        out.name ("fmt "), out.le ((std::uint64_t) fmtSize, 4), out.raw (fmt, (size_t) fmtSize);
        out.name ("data"), out.le (audio, 4);
        return;
    }
    // In RF64 the 32-bit sizes are set to 0xffffffff and the real ones go into ds64. Its 28-byte
    // body holds the RIFF size, the data size and the frame count in 64 bits each, plus a zero
    // count of further entries. The extra 36 bytes are that chunk's 8-byte header and 28-byte
    // body.
    out.name ("RF64"), out.le (0xffffffffu, 4), out.name ("WAVE");
    out.name ("ds64"), out.le (28, 4), out.le (riffSize + 36, 8), out.le (audio, 8), out.le ((std::uint64_t) facts.numFrames, 8), out.le (0, 4);
    out.name ("fmt "), out.le ((std::uint64_t) fmtSize, 4), out.raw (fmt, (size_t) fmtSize);
    out.name ("data"), out.le (0xffffffffu, 4);
}

// `common` holds 18 bytes for AIFF, or 22 for AIFF-C including its 4-byte kind. For AIFF-C, two
// zero bytes (an empty name and its pad) bring the chunk to 24.
void aiffHeader (HeaderFacts& facts, const std::uint8_t* common, bool compressedKind)
{
    HeaderWriter out { facts.header };
    const std::uint64_t commonSize = compressedKind ? 24 : 18; // AIFF-C adds a kind and an empty name
    // The sum is 4 for the form type, 12 for AIFF-C's FVER chunk, the COMM header and body, and 16
    // for the SSND header with its offset and block size, plus the audio. For example, a plain
    // AIFF with 1000 audio bytes gives 4 + 8 + 18 + 16 + 1000 = 1046.
    const auto formSize = 4 + (compressedKind ? 12 : 0) + 8 + commonSize + 16 + (std::uint64_t) facts.audioBytes;
    out.name ("FORM"), out.be (formSize, 4), out.name (compressedKind ? "AIFC" : "AIFF");
    if (compressedKind)
        out.name ("FVER"), out.be (4, 4), out.be (0xa2805140u, 4);
    out.name ("COMM"), out.be (commonSize, 4), out.raw (common, compressedKind ? 22 : 18);
    if (compressedKind)
        out.be (0, 2);
    // The offset and block size are both zero, so the audio starts right after the header, where
    // the view places it.
    out.name ("SSND"), out.be (8 + (std::uint64_t) facts.audioBytes, 4), out.be (0, 4), out.be (0, 4);
}

// Maps a byte width of 1 to 4 to an integer encoding. Other widths give nothing, which callers
// turn into a reason.
std::optional<Encoding> integerEncoding (int bytes)
{
    switch (bytes)
    {
        case 1: return Encoding::int8;
        case 2: return Encoding::int16;
        case 3: return Encoding::int24;
        case 4: return Encoding::int32;
        default: return {};
    }
}

/** The sample encoding of a WAV format chunk's fields, or a reason. */
std::optional<Encoding> waveEncoding (Bytes fmt, std::int64_t fmtSize, HeaderFacts& facts, int& blockAlign, std::string& reason)
{
    // Fields sit at fixed offsets: the tag at 0, channels at 2, rate at 4, block align at 12 and
    // bits at 14. The caller has read at least 16 bytes into a 40-byte zeroed buffer.
    std::uint32_t tag = le16 (fmt);
    const int channels = (int) le16 (fmt + 2);
    const auto rate = le32 (fmt + 4);
    blockAlign = (int) le16 (fmt + 12);
    const int bits = (int) le16 (fmt + 14);
    // `containerBits` is the width each sample is stored in. Only plain PCM rounds it up from the
    // declared bits.
    int containerBits = bits;

    if (channels == 0)
    {
        reason = "its format chunk declares no channels";
        return {};
    }
    if (rate == 0)
    {
        reason = "its format chunk declares a sample rate of 0";
        return {};
    }
    // These are set before the encoding is known, but on any failure the caller drops the facts.
    facts.numChannels = channels;
    facts.sampleRate = rate;

    // The valid bits, the speaker mask and the subformat sit at 18, 20 and 24. The subformat's
    // first two bytes become the tag, and its other 14 must match `subtypeTail`.
    if (tag == tagExtensible)
    {
        if (fmtSize < 40)
        {
            reason = format ("its extensible format chunk is too short (%lld bytes)", (long long) fmtSize);
            return {};
        }
        const int validBits = (int) le16 (fmt + 18);
        facts.channelMask = le32 (fmt + 20);
        tag = le16 (fmt + 24);
        if (std::memcmp (fmt + 26, subtypeTail, sizeof (subtypeTail)) != 0 || (tag != tagPcm && tag != tagFloat))
        {
            reason = "its samples are compressed or of an unknown kind (only PCM and float are read)";
            return {};
        }
        // Containers must be whole bytes, but fewer valid bits are allowed. For example, 20 valid
        // bits in 24 read as int24.
        if (bits % 8 != 0 || validBits > bits)
        {
            reason = format ("its samples of %d valid bits in %d-bit containers are not a format", validBits, bits);
            return {};
        }
    }
    else if (tag == tagPcm)
        containerBits = (bits + 7) / 8 * 8; // 12 bits live in 16, as WAV writers store them
    else if (tag != tagFloat)
    {
        reason = format ("its samples are compressed (format tag 0x%04x): only PCM and float are read", (unsigned) tag);
        return {};
    }

    std::optional<Encoding> encoding;
    if (tag == tagFloat)
    {
        if (bits != 32 && bits != 64)
        {
            reason = format ("it declares float samples of %d bits (float samples have 32 or 64)", bits);
            return {};
        }
        encoding = bits == 32 ? Encoding::float32 : Encoding::float64;
    }
    else
    {
        // Plain PCM of 12 bits has 16-bit containers, so it reads as int16. Zero bits, or more
        // than 32, give no encoding.
        encoding = bits >= 1 && bits <= 32 ? integerEncoding (containerBits / 8) : std::nullopt;
        if (! encoding)
        {
            reason = format ("its %d-bit integer samples are not read (1 to 32 bits)", bits);
            return {};
        }
    }

    // The block align must be the exact frame size; 2 channels of 24 bits need 6. Since channels
    // are at least 1 and containers at least 8 bits, it is never zero when the frame count is
    // divided by it.
    if (blockAlign != channels * (containerBits / 8))
    {
        reason = format ("its %d-bit samples do not fit its frames of %d bytes for %d channels", bits, blockAlign, channels);
        return {};
    }
    return encoding;
}

/** WAV, RF64 and W64: a format chunk, then one audio chunk. */
std::optional<HeaderFacts> walkWave (ByteSource& source, Container container, std::string& reason)
{
    // A chunk header is a 4-byte name and a 32-bit size, or in W64 a 16-byte GUID and a 64-bit
    // size that counts the header itself.
    const bool w64 = container == Container::w64;
    const std::int64_t end = source.size();
    const std::int64_t headerSize = w64 ? 24 : 8;

    HeaderFacts facts;
    facts.container = container;
    facts.walked = true;

    bool haveFormat = false, haveData = false, haveSizes = false, runsToEnd = false;
    int blockAlign = 0;
    std::int64_t dataStart = 0, dataBytes = 0, sizesData = 0;
    std::uint8_t fmt[40] = {};

    // The walk starts after the outer header and stops once no full chunk header fits, so a
    // shorter tail is ignored.
    for (std::int64_t pos = w64 ? 40 : 12; pos + headerSize <= end;)
    {
        std::uint8_t header[24];
        if (! source.readExactly (pos, header, headerSize))
        {
            reason = "read error";
            return {};
        }

        std::int64_t body = pos + headerSize, bodySize = 0;
        std::uint32_t declared = 0;
        if (w64)
        {
            // A GUID with neither known tail has its name zeroed, so it matches no chunk and is
            // skipped by its size.
            const bool known = std::memcmp (header + 4, w64ChunkTail, 12) == 0 || std::memcmp (header + 4, w64RiffTail, 12) == 0;
            if (! known)
                std::memset (header, 0, 4); // an unknown GUID: no name to go by
            const auto size = le64 (header + 16);
            // A size below 24 cannot hold its own header. The subtraction keeps the comparison
            // with the remaining bytes from overflowing.
            if (size < 24 || size - 24 > (std::uint64_t) (end - body))
            {
                if (haveData)
                    break; // damage after the audio: the audio is whole
                reason = format ("damaged: a chunk at byte %lld runs past the end of the file", (long long) pos);
                return {};
            }
            bodySize = (std::int64_t) size - 24;
        }
        else
        {
            // Unprintable bytes where a chunk name should be mean the walk has lost its place.
            // After the audio that is tolerated; before it, the file is refused.
            if (! printable (header))
            {
                if (haveData)
                    break;
                reason = format ("damaged: no chunk starts where one should, at byte %lld", (long long) pos);
                return {};
            }
            declared = le32 (header + 4);
            bodySize = declared;
        }

        if (isId (header, "data"))
        {
            if (haveData)
            {
                reason = "it holds two audio ('data') chunks";
                return {};
            }
            if (! haveFormat)
            {
                reason = "its audio ('data' chunk) comes before its format ('fmt ' chunk)";
                return {};
            }
            // In RF64, a data size of 0xffffffff means the real size is in ds64, which is only
            // taken before the audio.
            if (container == Container::rf64 && declared == 0xffffffffu && ! haveSizes)
            {
                reason = "it has no 64-bit sizes ('ds64' chunk) for its audio";
                return {};
            }
            // A ds64 size replaces the 32-bit size whatever the latter says.
            if (haveSizes)
                bodySize = sizesData;
            // A recorder that never finished leaves the length unknown: all to the end.
            runsToEnd = container == Container::wav && declared == 0xffffffffu;
            // For example, audio at byte 44 of a 1,000,044-byte file takes 1,000,000 bytes. With
            // 6-byte frames that is 166,666 frames, and the last 4 bytes are dropped.
            if (runsToEnd)
                bodySize = end - body;
            // Unlike other chunks, an audio chunk that overruns the file is never tolerated.
            if (bodySize > end - body)
            {
                reason = format ("truncated: its audio chunk declares %lld bytes, the file holds %lld", (long long) bodySize,
                                 (long long) (end - body));
                return {};
            }
            haveData = true;
            dataStart = body;
            dataBytes = bodySize;
            // Nothing can follow a chunk that runs to the end.
            if (runsToEnd)
                break;
        }
        else if (bodySize > end - body)
        {
            if (haveData)
                break; // metadata cut short after the audio: the audio is whole
            reason = format ("its %s chunk (%lld bytes) runs past the end of the file", idText (header).c_str(), (long long) bodySize);
            return {};
        }
        else if (isId (header, "fmt "))
        {
            if (haveFormat)
            {
                reason = "it holds two format ('fmt ') chunks";
                return {};
            }
            // Only the first 40 bytes are kept. A longer chunk, or an 18-byte one with an extra
            // size field, is rebuilt at 40 or 16.
            if (bodySize < 16)
            {
                reason = format ("its format chunk is too short (%lld bytes)", (long long) bodySize);
                return {};
            }
            if (! source.readExactly (body, fmt, std::min<std::int64_t> (bodySize, 40)))
            {
                reason = "read error";
                return {};
            }
            const auto encoding = waveEncoding (fmt, bodySize, facts, blockAlign, reason);
            if (! encoding)
                return {};
            facts.encoding = *encoding;
            haveFormat = true;
        }
        else if (container == Container::rf64 && isId (header, "ds64") && ! haveData)
        {
            // The data size lies at byte 8 of the body, after the RIFF size.
            std::uint8_t sizes[24];
            if (bodySize < 24 || ! source.readExactly (body, sizes, 24))
            {
                reason = "its 64-bit sizes ('ds64' chunk) are cut short";
                return {};
            }
            const auto data = le64 (sizes + 8);
            // Sizes beyond the file become end + 1, so the cast cannot turn negative and the
            // truncation test still refuses them.
            sizesData = data > (std::uint64_t) end ? end + 1 : (std::int64_t) data; // longer than the file either way
            haveSizes = true;
        }

        // Chunks are padded to even lengths; W64's to multiples of eight.
        pos = body + bodySize + (w64 ? (8 - bodySize % 8) % 8 : bodySize % 2);
    }

    if (! haveFormat)
    {
        reason = "it has no format ('fmt ' chunk)";
        return {};
    }
    if (! haveData)
    {
        reason = "it has no audio ('data' chunk)";
        return {};
    }
    // An unfinished recording may end inside a frame. The division below drops the partial frame.
    if (! runsToEnd && dataBytes % blockAlign != 0)
    {
        reason = format ("its audio chunk (%lld bytes) ends inside a frame of %d bytes", (long long) dataBytes, blockAlign);
        return {};
    }
    facts.numFrames = dataBytes / blockAlign;
    if (facts.numFrames == 0)
    {
        reason = "it holds no audio (0 frames)";
        return {};
    }
    facts.audioOffset = dataStart;
    // Recomputed from whole frames, so the view serves no partial frame.
    facts.audioBytes = facts.numFrames * blockAlign;
    // The rebuilt format chunk is 40 bytes for extensible formats and 16 for all others.
    waveHeader (facts, fmt, le16 (fmt) == tagExtensible ? 40 : 16);
    return facts;
}

/** An 80-bit IEEE 754 extended number, as AIFF writes its sample rate. */
double extendedToDouble (Bytes p)
{
    // The number has a sign bit, a 15-bit exponent biased by 16383 and a 64-bit mantissa with an
    // explicit integer bit. For example, 44100 has exponent 0x400e and mantissa
    // 0xac44000000000000, and 0xac44 × 2^48 × 2^(16398 − 16446) = 44100.
    const int exponent = (int) (be16 (p) & 0x7fff);
    const std::uint64_t mantissa = (std::uint64_t) be32 (p + 2) << 32 | be32 (p + 6);
    if (exponent == 0 && mantissa == 0)
        return 0.0;
    // Infinities and NaNs come back as NaN, which the rate check refuses.
    if (exponent == 0x7fff)
        return NAN;
    const double value = std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (p[0] & 0x80) != 0 ? -value : value;
}

/** AIFF and AIFF-C: a common chunk and a sound data chunk, in either order. */
std::optional<HeaderFacts> walkAiff (ByteSource& source, bool compressedKind, std::string& reason)
{
    const std::int64_t end = source.size();
    HeaderFacts facts;
    facts.container = Container::aiff;
    facts.walked = true;

    bool haveCommon = false, haveSound = false;
    std::uint8_t common[22] = {};
    std::int64_t soundStart = 0, soundBytes = 0; // of the sound data present in the file

    // The walk starts after the 12-byte FORM header, and each chunk header is 8 bytes with a
    // big-endian size.
    for (std::int64_t pos = 12; pos + 8 <= end;)
    {
        std::uint8_t header[8];
        if (! source.readExactly (pos, header, 8))
        {
            reason = "read error";
            return {};
        }
        if (! printable (header))
        {
            if (haveCommon && haveSound)
                break;
            reason = format ("damaged: no chunk starts where one should, at byte %lld", (long long) pos);
            return {};
        }
        const std::int64_t body = pos + 8, bodySize = be32 (header + 4);

        // SSND is handled before the overrun test, so a cut-short sound chunk keeps what is
        // present. The frame count then decides whether that is enough.
        if (isId (header, "SSND"))
        {
            if (haveSound)
            {
                reason = "it holds two sound data ('SSND') chunks";
                return {};
            }
            std::uint8_t offset[4];
            if (bodySize < 8 || ! source.readExactly (body, offset, 4))
            {
                reason = "its sound data ('SSND') chunk is cut short";
                return {};
            }
            // The offset skips bytes at the start of the chunk's audio. The block size, at body +
            // 4, is not read.
            const std::int64_t skip = be32 (offset);
            if (skip > bodySize - 8)
            {
                reason = format ("its sound data offset (%lld bytes) lies outside its 'SSND' chunk", (long long) skip);
                return {};
            }
            soundStart = body + 8 + skip;
            // Only bytes both inside the chunk and inside the file count. For example, a 1008-byte
            // body with offset 0 but 500 bytes left in the file gives 500.
            soundBytes = std::max<std::int64_t> (0, std::min (bodySize - 8 - skip, end - soundStart));
            haveSound = true;
        }
        else if (bodySize > end - body)
        {
            // Once both chunks are found, damaged metadata after them is ignored.
            if (haveCommon && haveSound)
                break;
            reason = format ("its %s chunk (%lld bytes) runs past the end of the file", idText (header).c_str(), (long long) bodySize);
            return {};
        }
        else if (isId (header, "COMM"))
        {
            if (haveCommon)
            {
                reason = "it holds two common ('COMM') chunks";
                return {};
            }
            const std::int64_t needed = compressedKind ? 22 : 18;
            if (bodySize < needed || ! source.readExactly (body, common, needed))
            {
                reason = "its common ('COMM') chunk is too short";
                return {};
            }
            haveCommon = true;
        }

        pos = body + bodySize + bodySize % 2;
    }

    if (! haveCommon)
    {
        reason = "it has no common ('COMM') chunk";
        return {};
    }

    // Channels and bits are read signed, so 0xffff becomes −1 and is refused.
    const int channels = (int) (std::int16_t) be16 (common);
    const std::int64_t frames = be32 (common + 2);
    const int bits = (int) (std::int16_t) be16 (common + 6);
    const double rate = extendedToDouble (common + 8);
    const std::string kind = compressedKind ? std::string ((const char*) common + 18, 4) : std::string ("NONE");

    if (channels < 1)
    {
        reason = format ("it declares %d channels", channels);
        return {};
    }
    // Written negated so that a NaN rate fails too.
    if (! (rate >= 1.0 && rate < 1.0e9))
    {
        reason = "it declares no usable sample rate";
        return {};
    }
    facts.numChannels = channels;
    facts.sampleRate = rate;

    int bytes = 0;
    // "twos" and "sowt" are both integers. The rebuilt header copies the kind, so the byte order
    // it names is kept.
    if (kind == "NONE" || kind == "twos" || kind == "sowt")
    {
        const auto encoding = bits >= 1 && bits <= 32 ? integerEncoding ((bits + 7) / 8) : std::nullopt;
        if (! encoding)
        {
            reason = format ("its %d-bit integer samples are not read (1 to 32 bits)", bits);
            return {};
        }
        facts.encoding = *encoding;
        bytes = (bits + 7) / 8;
    }
    else if (kind == "fl32" || kind == "FL32" || kind == "fl64" || kind == "FL64")
    {
        // The kind's last two characters give the width, which must equal the declared bits.
        const int floatBits = kind.substr (2) == "32" ? 32 : 64;
        if (bits != floatBits)
        {
            reason = format ("it declares %d-bit float samples ('%s') of %d bits", floatBits, kind.c_str(), bits);
            return {};
        }
        facts.encoding = floatBits == 32 ? Encoding::float32 : Encoding::float64;
        bytes = floatBits / 8;
    }
    else
    {
        const bool named = printable ((Bytes) kind.data());
        reason = "its samples are compressed" + (named ? " ('" + kind + "')" : std::string()) + ": only PCM and float are read";
        return {};
    }

    if (frames == 0)
    {
        reason = "it holds no audio (0 frames)";
        return {};
    }
    if (! haveSound)
    {
        reason = "it has no sound data ('SSND' chunk)";
        return {};
    }
    const std::int64_t frameBytes = (std::int64_t) channels * bytes;
    // The comparison is in whole frames. For example, 2 channels of 16 bits need 4000 bytes for
    // 1000 frames, and any extra sound data is left out.
    if (soundBytes / frameBytes < frames)
    {
        reason = format ("truncated: its sound data holds %lld of %lld frames", (long long) (soundBytes / frameBytes), (long long) frames);
        return {};
    }
    facts.numFrames = frames;
    facts.audioOffset = soundStart;
    facts.audioBytes = frames * frameBytes;
    aiffHeader (facts, common, compressedKind);
    return facts;
}
} // namespace

std::int64_t AudioView::readAt (std::int64_t position, void* destination, std::int64_t n) noexcept
{
    const auto headerSize = (std::int64_t) header.size();
    // `length` bounds the view, so reads past it or of no bytes return 0.
    if (position < 0 || n <= 0 || position >= length)
        return 0;
    n = std::min (n, length - position);
    auto* out = static_cast<std::uint8_t*> (destination);
    std::int64_t done = 0;
    if (position < headerSize)
    {
        // Positions below the header's size come from the rebuilt header, and the rest from the
        // source, shifted by `offset`. For example, with a 44-byte header, reading 10 bytes at 40
        // takes 4 header bytes, then 6 from `offset`.
        done = std::min (n, headerSize - position);
        std::copy_n (header.data() + position, done, out);
    }
    if (done < n)
    {
        const auto got = source.readAt (offset + position + done - headerSize, out + done, n - done);
        // A source error returns −1 even when header bytes were already copied. A short source
        // read returns fewer bytes.
        if (got < 0)
            return -1;
        done += got;
    }
    return done;
}

std::optional<HeaderFacts> readHeaders (ByteSource& source, std::string& reason)
{
    const auto size = source.size();
    if (size == 0)
    {
        reason = "the file is empty";
        return {};
    }

    std::uint8_t start[40] = {};
    // Up to 40 bytes are read because W64 needs 40 to be recognised. Each test checks `got` so
    // that it never relies on the zero fill.
    const auto got = source.readAt (0, start, std::min<std::int64_t> (size, 40));
    if (got < 0)
    {
        reason = "read error";
        return {};
    }

    std::optional<HeaderFacts> facts;
    if (got >= 12 && isId (start, "RIFF") && isId (start + 8, "WAVE"))
        facts = walkWave (source, Container::wav, reason);
    else if (got >= 12 && isId (start, "RF64") && isId (start + 8, "WAVE"))
        facts = walkWave (source, Container::rf64, reason);
    else if (got >= 40 && isId (start, "riff") && std::memcmp (start + 4, w64RiffTail, 12) == 0 && isId (start + 24, "wave")
             && std::memcmp (start + 28, w64ChunkTail, 12) == 0)
        facts = walkWave (source, Container::w64, reason);
    else if (got >= 12 && isId (start, "FORM") && (isId (start + 8, "AIFF") || isId (start + 8, "AIFC")))
        facts = walkAiff (source, isId (start + 8, "AIFC"), reason);
    else if (got >= 4 && (isId (start, "caff") || isId (start, "fLaC")))
    {
        // CAF and FLAC get only their container, with no walk and no header.
        facts.emplace();
        facts->container = isId (start, "caff") ? Container::caf : Container::flac;
    }
    else
        reason = "not a WAV, AIFF, FLAC, CAF, W64 or RF64 file";

    return facts;
}
} // namespace Varn::AudioFile
