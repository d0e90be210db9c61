#pragma once

#include "meter/VarnMeter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace Varn
{
/** The gated blocks of one or more programs, as the meter bins them for
    LUFS-I. Adding the blocks of several programs before gating measures
    them as one, as album loudness is measured. */
struct LoudnessBlocks
{
    std::array<double, VarnMeter::kNumBins> energy {};
    std::array<std::int64_t, VarnMeter::kNumBins> count {};

    static LoudnessBlocks of (const VarnMeter& meter);
    void add (const LoudnessBlocks& other);

    /** Integrated loudness with the meter's relative gate (its
        integratedLoudness() for a single program). */
    double integratedLufs() const;
};

/**
    Finds the DRIVE (0 to 18 dB, in the parameter's 0.1 dB steps) at which a
    program's integrated loudness comes within 0.1 LU of a target, in few
    renders: the first at 0 dB, the next where the loudness would be if
    nothing clipped, then by interpolation between the nearest renders on
    either side of the target (extrapolation while all lie on one side).
*/
class DriveSearch
{
public:
    static constexpr double tolerance = 0.1, maxDrive = 18.0, step = 0.1;
    static constexpr int maxRenders = 16;

    explicit DriveSearch (double targetLufs) : target (targetLufs) {}

    /** The DRIVE to render next, or nothing once the search is over. */
    std::optional<double> next() const;

    void add (double driveDb, double lufs);

    /** The render nearest the target so far. */
    struct Point
    {
        double driveDb, lufs;
    };
    std::optional<Point> best() const;
    bool reached() const;
    int renders() const noexcept { return (int) points.size(); }
    double targetLufs() const noexcept { return target; }

    /** Why the target is not reached, when it is not: a clear one-line
        reason with the nearest loudness the DRIVE range gives. */
    std::string shortfall() const;

private:
    double target;
    std::vector<Point> points; // by drive
};
} // namespace Varn
