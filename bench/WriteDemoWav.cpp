// k19varn-write-demo: writes the synthesised demo program (drums and bass,
// loud enough to keep the clipper working) as a 32-bit float WAV file of any
// length, as input for timing the renderer against other processors.
// Usage: k19varn-write-demo OUT.wav [SECONDS=60] [RATE=48000] [CHANNELS=2] [PEAK_DBFS]
// With PEAK_DBFS the program is scaled so its highest sample sits there
// (a host that reads integer files would otherwise clip its peaks).
#include "DemoProgram.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Appends the low `bytes` bytes of value, least significant first, as RIFF needs; e.g. 16 with
// bytes=4 gives 10 00 00 00.
void putLittleEndian (std::vector<unsigned char>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back ((unsigned char) (value >> (8 * i)));
}
} // namespace

int main (int argc, char* argv[])
{
    // The output path is required and up to four optional values may follow it; any other count
    // prints usage and exits with 2.
    if (argc < 2 || argc > 6)
    {
        std::fprintf (stderr, "usage: k19varn-write-demo OUT.wav [SECONDS=60] [RATE=48000] [CHANNELS=2] [PEAK_DBFS]\n");
        return 2;
    }

    const double seconds = argc > 2 ? std::atof (argv[2]) : 60.0;
    const double rate = argc > 3 ? std::atof (argv[3]) : 48000.0;
    const int channels = argc > 4 ? std::atoi (argv[4]) : 2;
    // The negated ranges also reject NaN, and the 0 that atof/atoi return for unparsable text.
    if (! (seconds > 0.0 && seconds <= 3600.0) || ! (rate >= 8000.0 && rate <= 768000.0) || channels < 1 || channels > 32)
    {
        std::fprintf (stderr, "k19varn-write-demo: seconds 0..3600, rate 8000..768000, channels 1..32\n");
        return 2;
    }

    auto program = Varn::makeDemoProgram (rate, seconds, channels);
    if (argc > 5)
    {
        const double peakDb = std::atof (argv[5]);
        float highest = 0.0f;
        for (const auto& channel : program)
            for (float v : channel)
                highest = std::max (highest, std::abs (v));
        // A silent program (highest 0) is refused as well, since the gain below would divide by
        // it.
        if (! (peakDb <= 0.0 && peakDb > -100.0) || highest <= 0.0f)
        {
            std::fprintf (stderr, "k19varn-write-demo: the peak is given in dBFS, -100..0\n");
            return 2;
        }
        // E.g. a -6 dBFS peak over a program peaking at 2.0: 10^(-0.3) ≈ 0.501, divided by 2 ≈
        // 0.251.
        const double gain = std::pow (10.0, peakDb / 20.0) / highest;
        for (auto& channel : program)
            for (float& v : channel)
                v = (float) (v * gain);
    }
    // Channel 0's length sets the frame count read from every channel below.
    const auto frames = (uint32_t) program[0].size();
    // Four bytes per float sample; 60 s at 48000 Hz stereo gives 2,880,000 frames × 2 × 4 =
    // 23,040,000 bytes.
    const uint32_t dataBytes = frames * (uint32_t) channels * 4u;

    std::vector<unsigned char> header;
    auto tag = [&header] (const char* t) { header.insert (header.end(), t, t + 4); };
    tag ("RIFF");
    // The RIFF size counts everything after this field: "WAVE" (4), the fmt chunk (8 + 16) and the
    // data chunk header (8) make 36, plus the samples.
    putLittleEndian (header, 36u + dataBytes, 4);
    tag ("WAVE");
    tag ("fmt ");
    putLittleEndian (header, 16, 4);
    putLittleEndian (header, 3, 2); // IEEE float
    putLittleEndian (header, (uint32_t) channels, 2);
    // The rate is truncated to whole hertz here and in the byte rate.
    putLittleEndian (header, (uint32_t) rate, 4);
    putLittleEndian (header, (uint32_t) rate * (uint32_t) channels * 4u, 4);
    putLittleEndian (header, (uint32_t) channels * 4u, 2);
    putLittleEndian (header, 32, 2);
    tag ("data");
    putLittleEndian (header, dataBytes, 4);

    std::FILE* file = std::fopen (argv[1], "wb");
    if (file == nullptr)
    {
        std::fprintf (stderr, "k19varn-write-demo: cannot write %s\n", argv[1]);
        return 1;
    }

    // ok carries through the loop, which stops at the first short write.
    bool ok = std::fwrite (header.data(), 1, header.size(), file) == header.size();
    std::vector<unsigned char> frame ((size_t) channels * 4);
    for (uint32_t i = 0; ok && i < frames; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            uint32_t bits;
            // memcpy takes the float's bit pattern; the shifts then store it little-endian
            // whatever the host's byte order.
            std::memcpy (&bits, &program[(size_t) ch][i], 4);
            for (int b = 0; b < 4; ++b)
                frame[(size_t) (4 * ch + b)] = (unsigned char) (bits >> (8 * b));
        }
        ok = std::fwrite (frame.data(), 1, frame.size(), file) == frame.size();
    }
    // fclose runs even after a failed write, and its own failure also marks the file as failed.
    ok = std::fclose (file) == 0 && ok;
    if (! ok)
    {
        std::fprintf (stderr, "k19varn-write-demo: writing %s failed\n", argv[1]);
        return 1;
    }
    return 0;
}
