// libFuzzer target: arbitrary bytes read as an audio file, as the renderer
// reads whatever a user points it at.
//
// Besides crashes and sanitizer reports it stops on:
//  - a refusal without a reason;
//  - an opened file with no channels, no frames or no sample rate;
//  - an uncompressed file that claims more frames than its bytes hold;
//  - a read that fails without a reason, or delivers a sample that is not a
//    finite number.
#include "AudioFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
[[noreturn]] void broken (const char* what, const std::string& detail = {})
{
    std::fprintf (stderr, "broken invariant: %s %s\n", what, detail.c_str());
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace Varn::AudioFile;

    std::string reason;
    const auto reader = Reader::openMemory (data, size, reason);
    if (reader == nullptr)
    {
        if (reason.empty())
            broken ("refused without a reason");
        return 0;
    }

    const auto& format = reader->format();
    if (format.numChannels < 1 || format.numFrames < 1 || format.sampleRate < 1)
        broken ("opened without audio");
    // The audio present bounds what reading it costs; only FLAC compresses.
    const auto bytes = format.numFrames * format.numChannels * bytesPerSample (format.encoding);
    if (format.container != Container::flac && bytes > (std::int64_t) size)
        broken ("more frames than bytes", std::to_string (format.numFrames) + " frames in " + std::to_string (size) + " bytes");

    constexpr int block = 1024;
    std::vector<std::vector<double>> channels ((size_t) format.numChannels, std::vector<double> (block));
    std::vector<double*> pointers;
    for (auto& channel : channels)
        pointers.push_back (channel.data());

    for (std::int64_t position = 0; position < format.numFrames; position += block)
    {
        const int n = (int) std::min<std::int64_t> (block, format.numFrames - position);
        if (! reader->read (pointers.data(), n, reason))
        {
            if (reason.empty())
                broken ("read failed without a reason");
            return 0;
        }
        for (const auto& channel : channels)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (channel[(size_t) i]))
                    broken ("a sample that is not a number");
    }
    return 0;
}
