/*
 * Turns the meter's binned energies of gated blocks into integrated loudness, for one program or
 * several summed, and searches the DRIVE grid for a target loudness. LoudnessBlocks copies and
 * adds the per-bin energy sums and block counts, then applies the relative gate over them.
 * DriveSearch holds its renders sorted by drive, and next() proposes the following drive from
 * them. The search stops once one render is within tolerance, the render limit is hit, or no
 * untried grid step lies where it could help. best(), reached() and shortfall() all report on the
 * same points.
 */
#include "LoudnessTarget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Varn
{
namespace
{
// As the meter measures: BS.1770 loudness of a mean square, 0.1 LU bins from -70.
double loudnessOf (double meanSquare)
{
    // The floor of 1e-12 keeps log10 finite for silence, giving about -120.7 LUFS instead of minus
    // infinity.
    return 10.0 * std::log10 (std::max (meanSquare, 1.0e-12)) - 0.691;
}

int binOf (double lufs)
{
    // For example, -23 LUFS gives floor(47 / 0.1) = 470. Anything at or below -70 LUFS lands in
    // bin 0, and so does NaN, which fails the comparison. Values past the top clamp to the last
    // bin.
    const double bin = std::floor ((lufs + 70.0) / 0.1);
    if (! (bin > 0.0))
        return 0;
    return bin >= VarnMeter::kNumBins - 1 ? VarnMeter::kNumBins - 1 : (int) bin;
}

constexpr double silentLufs = -100.0;

double onGrid (double driveDb)
{
    // Rounds to the 0.1 dB parameter step: 3.14 gives 3.1.
    return std::round (driveDb / DriveSearch::step) * DriveSearch::step;
}
} // namespace

LoudnessBlocks LoudnessBlocks::of (const VarnMeter& meter)
{
    LoudnessBlocks blocks;
    blocks.energy = meter.gatedBlockEnergy();
    std::copy (meter.gatedBlockCount().begin(), meter.gatedBlockCount().end(), blocks.count.begin());
    return blocks;
}

void LoudnessBlocks::add (const LoudnessBlocks& other)
{
    // Both arrays have the same size, so the element-wise sums keep each bin's energy and count
    // paired.
    for (size_t b = 0; b < energy.size(); ++b)
    {
        energy[b] += other.energy[b];
        count[b] += other.count[b];
    }
}

double LoudnessBlocks::integratedLufs() const
{
    double allEnergy = 0.0;
    std::int64_t allBlocks = 0;
    for (size_t b = 0; b < energy.size(); ++b)
    {
        allEnergy += energy[b];
        allBlocks += count[b];
    }
    if (allBlocks == 0)
        return silentLufs;

    // The relative gate, 10 LU under the loudness of every block above the absolute gate.
    const auto gate = (size_t) binOf (loudnessOf (allEnergy / (double) allBlocks) - 10.0);
    double gated = 0.0;
    std::int64_t gatedBlocks = 0;
    for (size_t b = gate; b < energy.size(); ++b)
    {
        gated += energy[b];
        gatedBlocks += count[b];
    }
    return gatedBlocks == 0 ? silentLufs : loudnessOf (gated / (double) gatedBlocks);
}

//==============================================================================
void DriveSearch::add (double driveDb, double lufs)
{
    // Keeps the points sorted by drive. A duplicate drive is inserted before the existing equal
    // point rather than replacing it.
    const auto at = std::lower_bound (points.begin(), points.end(), driveDb, [] (const Point& p, double d) { return p.driveDb < d; });
    points.insert (at, { driveDb, lufs });
}

std::optional<DriveSearch::Point> DriveSearch::best() const
{
    if (points.empty())
        return {};
    // On equal distance the first point, the one with the lower drive, wins.
    return *std::min_element (points.begin(), points.end(),
                              [this] (const Point& a, const Point& b) { return std::abs (a.lufs - target) < std::abs (b.lufs - target); });
}

bool DriveSearch::reached() const
{
    const auto nearest = best();
    return nearest && std::abs (nearest->lufs - target) <= tolerance;
}

std::optional<double> DriveSearch::next() const
{
    // The first render is always at 0 dB.
    if (points.empty())
        return 0.0;
    if (reached() || renders() >= maxRenders)
        return {};

    // A grid step counts as tried when any point lies within half a step of it.
    auto untried = [this] (double d) {
        return std::none_of (points.begin(), points.end(), [d] (const Point& p) { return std::abs (p.driveDb - d) < step / 2; });
    };

    // Renders on either side of the target: interpolate between them.
    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const auto& a = points[i];
        const auto& b = points[i + 1];
        // A product of zero means a point hits the target exactly, which reached() has already
        // ended on. Only a strict change of sign brackets the target.
        if ((a.lufs - target) * (b.lufs - target) >= 0.0)
            continue;
        // The candidate must lie at least one step inside the bracket. When the two drives are one
        // step apart, low exceeds high, nothing untried remains between them, and the search ends.
        const double low = a.driveDb + step, high = b.driveDb - step;
        if (low > high + step / 2)
            return {}; // neighbouring steps: nothing lies between them
        // For example, points at (2.0 dB, -16) and (6.0 dB, -12) with a target of -14 interpolate
        // to 4.0 dB, clamped to [2.1, 5.9]. If 4.0 dB was rendered already, the grid step nearest
        // the midpoint is asked for instead.
        const double d = std::clamp (onGrid (a.driveDb + (target - a.lufs) * (b.driveDb - a.driveDb) / (b.lufs - a.lufs)), low, high);
        return untried (d) ? d : onGrid ((a.driveDb + b.driveDb) / 2);
    }

    const auto& lowest = points.front();
    const auto& highest = points.back();
    // With no bracketing pair every point lies on one side of the target; in this branch all are
    // quieter than it.
    if (highest.lufs < target)
    {
        if (highest.driveDb >= maxDrive - step / 2)
            return {};
        // Where nothing clips, a dB of drive is a LU of loudness; clipping
        // gives less, as the last two renders tell.
        double slope = 1.0;
        if (points.size() >= 2)
        {
            const auto& before = points[points.size() - 2];
            slope = (highest.lufs - before.lufs) / (highest.driveDb - before.driveDb);
        }
        // For example, one render at 0 dB giving -20 LUFS with a target of -14 uses slope 1 and
        // asks for 6.0 dB. The slope is capped at 1, so the jump in drive is never smaller than
        // the loudness gap. A slope of 0.02 or less, or a falling one, jumps straight to the most
        // drive.
        const double d = slope > 0.02 ? highest.driveDb + (target - highest.lufs) / std::min (slope, 1.0) : maxDrive;
        return std::clamp (onGrid (d), highest.driveDb + step, maxDrive);
    }

    // Every render so far is too loud.
    if (lowest.driveDb <= step / 2)
        return {};
    double slope = 1.0;
    if (points.size() >= 2)
        slope = std::max (0.02, (points[1].lufs - lowest.lufs) / (points[1].driveDb - lowest.driveDb));
    const double d = lowest.driveDb - (lowest.lufs - target) / std::min (slope, 1.0);
    return std::clamp (onGrid (d), 0.0, lowest.driveDb - step);
}

std::string DriveSearch::shortfall() const
{
    char text[200] = {};
    const auto nearest = best();
    if (! nearest)
        return "nothing was rendered";
    // There are three cases: too loud even at the bottom of the range, too quiet at the top, or
    // the grid or the render limit ran out in between. The 200-byte buffer truncates longer text.
    if (nearest->lufs > target && nearest->driveDb <= step / 2)
        std::snprintf (text, sizeof (text), "%.1f LUFS is out of reach: with no DRIVE (0 dB) the output is already %.2f LUFS", target,
                       nearest->lufs);
    else if (nearest->lufs < target && nearest->driveDb >= maxDrive - step / 2)
        std::snprintf (text, sizeof (text), "%.1f LUFS is out of reach: at the most DRIVE (18 dB) the output is %.2f LUFS", target,
                       nearest->lufs);
    else
        std::snprintf (text, sizeof (text), "%.1f LUFS is not reached within %.1f LU: the nearest is %.2f LUFS at DRIVE %.1f dB", target,
                       tolerance, nearest->lufs, nearest->driveDb);
    return text;
}
} // namespace Varn
