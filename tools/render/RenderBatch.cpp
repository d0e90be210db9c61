/*
 * Plans and runs a batch of offline renders on worker threads, and formats the results as tables,
 * JSON and progress lines. planFiles turns the options into one FileOutcome per input and refuses
 * outputs that would replace an input or collide with each other. RenderBatch::run queues Tasks
 * and runs up to the job count of FileRender jobs, each on a thread of its own. Each finished job
 * is handled on the calling thread in one of three ways. A plain render is written at once, a
 * per-file target drives one DriveSearch per file, and an album renders every file at one DRIVE
 * per round and judges the rounds on their summed loudness blocks.
 */
#include "RenderBatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace Varn
{
namespace
{
juce::String quoted (const juce::File& file)
{
    // Single quotes around the full path, used in every error message that names a file.
    return "'" + file.getFullPathName() + "'";
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    struct stat first = {}, second = {};
    // Comparing device and inode catches two paths to one file, such as a link or another spelling
    // of the path. When either stat fails, as when the output does not exist yet, plain path
    // equality decides.
    if (stat (a.getFullPathName().toRawUTF8(), &first) == 0 && stat (b.getFullPathName().toRawUTF8(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return a == b;
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    // A steady clock, so a change of the system time does not skew the progress or the time left.
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** Renders a target search expects to take for a file, before it knows. */
constexpr int expectedRenders = 4;
} // namespace

std::vector<FileOutcome> planFiles (const RenderOptions& options)
{
    std::vector<FileOutcome> files;
    // Without an output directory there is exactly one file. The demo has an empty input, which
    // later code takes to mean the demo program.
    if (options.outDir == juce::File())
    {
        FileOutcome file;
        file.input = options.demo ? juce::File() : options.input;
        file.output = options.output;
        files.push_back (file);
        return files;
    }

    for (const auto& input : options.inputs)
    {
        FileOutcome file;
        file.input = input;
        // The output keeps the input's file name inside the output directory.
        file.output = options.outDir.getChildFile (input.getFileName());
        // Only the first error found is kept. An output is refused when it is one of the inputs
        // itself. Of two inputs with the same name, the second is refused and the first is kept.
        for (const auto& other : options.inputs)
            if (file.error.isEmpty() && sameFile (file.output, other))
                file.error = "cannot write " + quoted (file.output) + ": it would replace an input";
        for (const auto& earlier : files)
            if (file.error.isEmpty() && earlier.output == file.output)
                file.error = "cannot write " + quoted (file.output) + ": another input has the same name";
        // Refused files start out finished, so run() reports them up front and never queues them.
        file.finished = file.failed();
        files.push_back (file);
    }
    return files;
}

//==============================================================================
RenderBatch::RenderBatch (const RenderOptions& runOptions, std::vector<FileOutcome> files)
    : options (runOptions), outcomes (std::move (files))
{
}

bool RenderBatch::succeeded() const
{
    // A batch succeeds only when no file failed and the album outcome, if any, has no error.
    return std::none_of (outcomes.begin(), outcomes.end(), [] (const FileOutcome& f) { return f.failed(); })
           && ! (albumOutcome && albumOutcome->error.isNotEmpty());
}

namespace
{
struct Task
{
    // An index into outcomes.
    size_t file;
    // Empty means the render uses the options' own DRIVE.
    std::optional<double> driveDb;
    int round = -1; // album rounds: every file at one DRIVE
};

/** One render running on a thread of its own. */
struct Active
{
    Task task;
    std::unique_ptr<FileRender> job;
    std::thread thread;
    // Written by the worker thread as frames progress and read by progress(), hence atomic.
    // Relaxed order is enough for a displayed fraction.
    std::atomic<std::int64_t> framesDone { 0 };
    // Set last under the lock, after ok and error, so the loop reads those only once it sees done.
    std::atomic<bool> done { false };
    bool ok = false;
    juce::String error;
};

/** What one finished render left: its measurements and its output, kept
    under a temporary name until it is known whether it meets the target. */
struct Kept
{
    FileRender::Result result;
    std::unique_ptr<AudioFile::Writer> output;

    // A second call does nothing, as output is null by then.
    void discard()
    {
        if (output != nullptr)
            output->discard();
        output.reset();
    }
};

struct Round
{
    double driveDb;
    // Tasks of this round not yet done or failed; the round is judged when this reaches 0.
    int pending = 0;
    // Indexed by file, and empty for files not rendered in this round.
    std::vector<std::optional<Kept>> files;
    std::optional<double> lufs; // once every file is in
};
} // namespace

void RenderBatch::run (const std::function<void (const BatchProgress&)>& onProgress, const std::function<void (const FileOutcome&)>& onFinished,
                       double progressIntervalSeconds)
{
    const auto started = std::chrono::steady_clock::now();
    // hardware_concurrency may return 0, hence the floor of 1. The job count is then clamped to
    // 1–64.
    const int hardware = (int) std::max (1u, std::thread::hardware_concurrency());
    const auto jobs = (size_t) std::clamp (options.jobs > 0 ? options.jobs : hardware, 1, 64);
    const size_t numFiles = outcomes.size();

    // Keeps the first error a file got, marks the file finished and reports it at once.
    auto finish = [&] (size_t index, const juce::String& error) {
        auto& file = outcomes[index];
        if (error.isNotEmpty() && file.error.isEmpty())
            file.error = error;
        file.finished = true;
        if (onFinished)
            onFinished (file);
    };

    // Files refused when the run was planned.
    for (const auto& file : outcomes)
        if (file.finished && onFinished)
            onFinished (file);

    // If the directory cannot be made, every file not already refused fails, so none of them is
    // queued.
    if (options.outDir != juce::File() && ! options.outDir.isDirectory())
    {
        const auto made = options.outDir.createDirectory();
        if (made.failed())
            for (size_t i = 0; i < numFiles; ++i)
                if (! outcomes[i].finished)
                    finish (i, "cannot write to " + quoted (options.outDir) + ": " + made.getErrorMessage());
    }

    // What each file costs, for the time left: frames times channels, from
    // the headers alone. Whatever is wrong with a file is found again below.
    std::vector<double> work (numFiles, 0.0);
    // Unreadable files and the demo get 0 here. Their work is set from the job's total frames once
    // it opens.
    for (size_t i = 0; i < numFiles; ++i)
    {
        if (outcomes[i].finished || outcomes[i].input == juce::File())
            continue;
        std::string reason;
        if (auto reader = AudioFile::Reader::open (outcomes[i].input.getFullPathName().toStdString(), reason))
            work[i] = (double) reader->format().numFrames * reader->format().numChannels;
    }

    // Album mode needs a target as well; without one, run() treats the files as plain renders.
    const bool album = options.album && options.targetLufs.has_value();
    const bool perFileTarget = ! album && options.targetLufs.has_value();

    // One search and one kept render per file, used only for per-file targets.
    std::vector<std::optional<DriveSearch>> searches (numFiles);
    std::vector<std::optional<Kept>> kept (numFiles);
    std::vector<Round> rounds;
    std::deque<Task> queue;

    // Queues every unfinished file at one drive, tagged with the index of the new round.
    auto startRound = [&] (double driveDb) {
        auto& round = rounds.emplace_back();
        round.driveDb = driveDb;
        round.files.resize (numFiles);
        for (size_t i = 0; i < numFiles; ++i)
            if (! outcomes[i].finished)
            {
                queue.push_back ({ i, driveDb, (int) rounds.size() - 1 });
                ++round.pending;
            }
    };

    for (size_t i = 0; i < numFiles; ++i)
    {
        if (outcomes[i].finished || album)
            continue;
        if (perFileTarget)
        {
            searches[i].emplace (*options.targetLufs);
            // A new search's next() is 0.0, so each file's first render is at 0 dB.
            queue.push_back ({ i, searches[i]->next() });
        }
        else
            queue.push_back ({ i, {} });
    }
    if (album)
        startRound (0.0);

    // An album round is judged once every file of it is in: the album's
    // loudness of every round, over the files still in the album.
    std::function<void()> judgeAlbum = [&] {
        // Returns until the latest round has every file in. A new round starts only from here, so
        // earlier rounds are complete by then.
        if (rounds.empty() || rounds.back().pending > 0)
            return;
        // Files that failed in any round drop out, and every round's loudness is recomputed over
        // the files that remain, keeping the rounds comparable.
        std::vector<size_t> live;
        for (size_t i = 0; i < numFiles; ++i)
            if (! outcomes[i].failed())
                live.push_back (i);
        // Replaced on every judgement, with renders counting all rounds so far.
        auto& outcome = albumOutcome.emplace();
        outcome.renders = (int) rounds.size();
        if (live.empty())
        {
            outcome.error = "no file of the album could be rendered";
            return;
        }

        DriveSearch search (*options.targetLufs);
        // Each round's blocks are summed over the live files and gated once, so the album is
        // measured as one program.
        for (auto& round : rounds)
        {
            LoudnessBlocks together;
            for (auto i : live)
                together.add (round.files[i]->result.blocks);
            round.lufs = together.integratedLufs();
            search.add (round.driveDb, *round.lufs);
        }
        const auto best = search.best();
        // Only the outputs at the best drive so far are kept and all others are discarded at once,
        // so at most one round's outputs are held.
        for (auto& round : rounds)
            if (std::abs (round.driveDb - best->driveDb) > DriveSearch::step / 2)
                for (auto& file : round.files)
                    if (file)
                        file->discard();

        // A further round re-renders every live file, and judgement repeats when it completes.
        if (const auto next = search.next())
        {
            startRound (*next);
            return;
        }

        auto& chosen = *std::find_if (rounds.begin(), rounds.end(),
                                      [&] (const Round& r) { return std::abs (r.driveDb - best->driveDb) <= DriveSearch::step / 2; });
        outcome.lufs = *chosen.lufs;
        // The drive reported is the one the first live file's render used.
        outcome.driveDb = chosen.files[live.front()]->result.driveDb;
        if (! search.reached())
            outcome.error = "album: " + juce::String (search.shortfall());
        for (auto i : live)
        {
            auto& file = outcomes[i];
            auto& mine = *chosen.files[i];
            file.renders = (int) rounds.size();
            file.driveDb = mine.result.driveDb;
            juce::String error;
            // Outputs are put in place and readings recorded only when the target was reached.
            // Otherwise every live file's output is discarded and the file fails with the album's
            // reason.
            if (search.reached())
            {
                std::string reason;
                if (mine.output != nullptr && ! mine.output->replaceTarget (reason))
                    error = "cannot write " + quoted (file.output) + ": " + juce::String (reason);
                file.readings = mine.result.readings;
            }
            else
            {
                mine.discard();
                error = quoted (file.input) + " is not written: " + outcome.error;
            }
            finish (i, error);
        }
    };

    // Handles a job that could not open or that failed while running. The file's kept outputs of
    // every round are dropped. In an album the round's pending count still falls, so the round can
    // be judged without this file.
    auto failTask = [&] (const Task& task, const juce::String& error) {
        if (kept[task.file])
            kept[task.file]->discard();
        if (task.round >= 0)
        {
            for (auto& round : rounds)
                if (round.files[task.file])
                    round.files[task.file]->discard();
            --rounds[(size_t) task.round].pending;
        }
        finish (task.file, error);
        if (task.round >= 0)
            judgeAlbum();
    };

    auto taskDone = [&] (const Task& task, FileRender& job) {
        auto& file = outcomes[task.file];
        // The job's output moves into Kept, so discard() or replaceTarget() decides its fate here.
        Kept render { job.result(), job.takeOutput() };
        // Counts every render of this file, including those not kept.
        ++file.renders;

        if (task.round >= 0)
        {
            auto& round = rounds[(size_t) task.round];
            round.files[task.file] = std::move (render);
            --round.pending;
            judgeAlbum();
            return;
        }

        if (! perFileTarget)
        {
            std::string reason;
            juce::String error;
            // A failing replaceTarget makes the file fail with its reason, though its readings are
            // still recorded.
            if (render.output != nullptr && ! render.output->replaceTarget (reason))
                error = "cannot write " + quoted (file.output) + ": " + juce::String (reason);
            file.readings = render.result.readings;
            finish (task.file, error);
            return;
        }

        // A loudness target: keep the render nearest to it.
        auto& search = *searches[task.file];
        const double target = search.targetLufs();
        search.add (*task.driveDb, render.result.integratedLufs);
        auto& best = kept[task.file];
        // Only a strictly nearer render replaces the kept one, so on a tie the earlier render
        // stays. The loser is discarded at once, leaving one kept output per file.
        if (! best || std::abs (render.result.integratedLufs - target) < std::abs (best->result.integratedLufs - target))
        {
            if (best)
                best->discard();
            best = std::move (render);
        }
        else
            render.discard();

        if (const auto next = search.next())
        {
            // Pushed to the front, so a search carries on before files not yet started, and fewer
            // kept outputs are held at once.
            queue.push_front ({ task.file, next });
            return;
        }
        file.driveDb = best->result.driveDb;
        juce::String error;
        if (search.reached())
        {
            std::string reason;
            if (best->output != nullptr && ! best->output->replaceTarget (reason))
                error = "cannot write " + quoted (file.output) + ": " + juce::String (reason);
            file.readings = best->result.readings;
        }
        else
        {
            best->discard();
            // The demo has no input path, so the message names it instead.
            error = (file.input == juce::File() ? juce::String ("the demo program") : quoted (file.input)) + " is not written: "
                    + juce::String (search.shortfall());
        }
        finish (task.file, error);
    };

    //==========================================================================
    std::list<Active> active;
    std::mutex lock;
    std::condition_variable woken;
    double workDone = 0.0;
    auto lastProgress = std::chrono::steady_clock::now();

    auto progress = [&] {
        BatchProgress p;
        p.filesTotal = (int) numFiles;
        // Counted afresh on each call.
        p.filesDone = (int) std::count_if (outcomes.begin(), outcomes.end(), [] (const FileOutcome& f) { return f.finished; });
        double running = 0.0, remaining = 0.0;
        for (const auto& a : active)
        {
            const auto total = (double) std::max<std::int64_t> (1, a.job->totalFrames());
            const double fraction = std::min (1.0, (double) a.framesDone.load (std::memory_order_relaxed) / total);
            // The render shown is the one running, one past those done.
            p.running.push_back ({ outcomes[a.task.file].name(), fraction, outcomes[a.task.file].renders + 1 });
            running += fraction * work[a.task.file];
        }
        for (size_t i = 0; i < numFiles; ++i)
            if (! outcomes[i].finished)
            {
                // With a target, a file is expected to take at least 4 renders, or one more than
                // it has done; without a target, one. For example, work of 1e6 with one render
                // done and a target gives max(2, 4) = 4, so 3e6 remains.
                const int renders = options.targetLufs ? std::max (outcomes[i].renders + 1, expectedRenders) : 1;
                remaining += work[i] * (renders - outcomes[i].renders);
            }
        // The finished share of running jobs counts as done, so it is taken out of remaining.
        remaining = std::max (0.0, remaining - running);
        const double done = workDone + running;
        p.fraction = done + remaining > 0.0 ? done / (done + remaining) : 0.0;
        const double elapsed = secondsSince (started);
        // Time left scales the elapsed time by remaining over done: 10 s elapsed, 2e6 done and 6e6
        // remaining give 30 s. It is left unset in the first second and before any work is done.
        if (elapsed > 1.0 && done > 0.0)
            p.secondsLeft = elapsed * remaining / done;
        return p;
    };

    while (! queue.empty() || ! active.empty())
    {
        // Starts tasks up to the job limit. Tasks of files already finished, such as one that
        // failed, are dropped.
        while (active.size() < jobs && ! queue.empty())
        {
            const Task task = queue.front();
            queue.pop_front();
            if (outcomes[task.file].finished)
                continue;

            // Each job gets single-file options: this file's input and output, no input list, no
            // output directory, and the task's DRIVE in place of the options' own.
            RenderOptions one = options;
            one.input = outcomes[task.file].input;
            one.output = outcomes[task.file].output;
            one.demo = one.input == juce::File() && options.demo;
            one.inputs.clear();
            one.outDir = juce::File();
            if (task.driveDb)
                one.driveDb = (float) *task.driveDb;

            juce::String error;
            auto job = FileRender::open (one, error);
            if (job == nullptr)
            {
                // A job that cannot open fails its task here on this thread, and no thread is
                // started.
                failTask (task, error);
                continue;
            }
            if (work[task.file] == 0.0)
                work[task.file] = (double) job->totalFrames();

            // active is a list, so this element's address stays fixed while the thread holds a
            // reference to it, whatever else is added or erased.
            auto& a = active.emplace_back();
            a.task = task;
            a.job = std::move (job);
            a.thread = std::thread ([&a, &lock, &woken] {
                juce::String failure;
                const bool ok = a.job->run (failure, [&a] (std::int64_t frames) { a.framesDone.store (frames, std::memory_order_relaxed); });
                {
                    // ok and error are written before done, under the same lock the waiting loop
                    // uses, and the notify follows outside it.
                    const std::lock_guard<std::mutex> guard (lock);
                    a.ok = ok;
                    a.error = failure;
                    a.done = true;
                }
                woken.notify_all();
            });
        }
        if (active.empty())
            continue;

        {
            std::unique_lock<std::mutex> guard (lock);
            // Waits at most half the progress interval, so progress can be reported about on time
            // even while no render finishes.
            woken.wait_for (guard, std::chrono::duration<double> (progressIntervalSeconds / 2),
                            [&] { return std::any_of (active.begin(), active.end(), [] (const Active& a) { return a.done.load(); }); });
        }

        for (auto it = active.begin(); it != active.end();)
        {
            if (! it->done.load())
            {
                ++it;
                continue;
            }
            // Joined before its results are used; the thread has finished its work once done is
            // set.
            it->thread.join();
            // Every render of a file, whether it failed or not, adds the file's whole work.
            workDone += work[it->task.file];
            // Results are handled here, on the calling thread, so outcomes, the queue, the
            // searches and the rounds are touched by one thread only.
            if (it->ok)
                taskDone (it->task, *it->job);
            else
                failTask (it->task, it->error);
            it = active.erase (it); // the processor goes on this thread
        }

        // Progress is reported only while renders run and the interval has passed.
        if (onProgress && secondsSince (lastProgress) >= progressIntervalSeconds && ! active.empty())
        {
            lastProgress = std::chrono::steady_clock::now();
            onProgress (progress());
        }
    }
}

//==============================================================================
namespace
{
double readingOf (const std::vector<Reading>& readings, const char* key)
{
    for (const auto& r : readings)
        if (juce::String (r.key) == key)
            return r.value;
    // A missing reading shows as 0.
    return 0.0;
}

// Three parallel arrays of five columns each, in the order of the table.
constexpr const char* tableKeys[] = { "integratedLufs", "lraLu", "truePeakMaxDb", "clipPercent", "clipDepthDb" };
constexpr const char* tableLabels[] = { "LUFS-I", "LRA", "TP MAX", "CLIP %", "CLIP DEPTH" };
constexpr const char* tableUnits[] = { "LUFS", "LU", "dBTP", "%", "dB" };

juce::String jsonText (const juce::String& text)
{
    // juce::JSON::toString of a string var gives the quoted, escaped JSON string.
    return juce::JSON::toString (juce::var (text));
}
} // namespace

juce::String formatBatchTable (const std::vector<FileOutcome>& files, const std::optional<AlbumOutcome>& album, bool showDrive)
{
    // At least 5 wide, with names counted up to 40 characters, plus two spaces before the first
    // column.
    int nameWidth = 5;
    for (const auto& file : files)
        nameWidth = std::max (nameWidth, std::min (40, file.name().length()));
    nameWidth += 2;

    auto row = [&] (const juce::String& name, const juce::StringArray& cells) {
        // A name too long for the column is cut and marked with "~": with nameWidth 42, a
        // 50-character name becomes 39 characters plus "~". Cells are right-aligned, CLIP DEPTH in
        // 12 columns and the rest in 9. trimEnd drops the trailing padding that empty cells leave.
        juce::String line = (name.length() > nameWidth - 2 ? name.substring (0, nameWidth - 3) + "~" : name).paddedRight (' ', nameWidth);
        for (int i = 0; i < cells.size(); ++i)
            line << cells[i].paddedLeft (' ', i == 4 ? 12 : 9);
        return line.trimEnd() + "\n";
    };

    juce::StringArray labels (tableLabels, 5), units (tableUnits, 5);
    if (showDrive)
    {
        labels.add ("DRIVE");
        units.add ("dB");
    }
    juce::String text = row ("FILE", labels) + row ({}, units);
    for (const auto& file : files)
    {
        if (file.failed())
        {
            // Failed rows are not cut to the column width.
            text << file.name().paddedRight (' ', nameWidth) << "failed (see above)\n";
            continue;
        }
        juce::StringArray cells;
        for (const char* key : tableKeys)
            cells.add (juce::String (readingOf (file.readings, key), 2));
        if (showDrive)
            cells.add (file.driveDb ? juce::String (*file.driveDb, 1) : juce::String ("-"));
        text << row (file.name(), cells);
    }
    // The album row carries only LUFS-I under the first column, plus DRIVE when shown. An album
    // with an error gets no row.
    if (album && album->error.isEmpty())
    {
        juce::StringArray cells;
        cells.add (juce::String (album->lufs, 2));
        for (int i = 1; i < 5; ++i)
            cells.add ({});
        if (showDrive)
            cells.add (juce::String (album->driveDb, 1));
        text << row ("ALBUM", cells);
    }
    return text;
}

juce::String formatFileJson (const FileOutcome& file)
{
    juce::String text ("{\"file\": ");
    // Demo renders are named "demo".
    text << jsonText (file.input == juce::File() ? juce::String ("demo") : file.input.getFullPathName());
    if (file.output != juce::File())
        text << ", \"output\": " << jsonText (file.output.getFullPathName());
    if (file.failed())
        return text + ", \"error\": " + jsonText (file.error) + "}";
    const auto readings = formatReadingsJson (file.readings);
    // The readings object is merged in without its first and last characters, its braces.
    text << ", " << readings.substring (1, readings.length() - 1);
    if (file.driveDb)
        text << ", \"driveDb\": " << juce::String (*file.driveDb, 1) << ", \"renders\": " << file.renders;
    return text + "}";
}

juce::String formatAlbumJson (const AlbumOutcome& album)
{
    juce::String text ("{\"album\": true, ");
    if (album.error.isNotEmpty())
        return text + "\"error\": " + jsonText (album.error) + ", \"renders\": " + juce::String (album.renders) + "}";
    // Album loudness is given with four decimals.
    return text + "\"integratedLufs\": " + juce::String (album.lufs, 4) + ", \"driveDb\": " + juce::String (album.driveDb, 1)
           + ", \"renders\": " + juce::String (album.renders) + "}";
}

juce::StringArray formatProgress (const BatchProgress& progress)
{
    // Truncates and clamps to 0–100: 0.999 shows 99%.
    auto percent = [] (double fraction) { return juce::String (juce::jlimit (0, 100, (int) (fraction * 100.0))) + "%"; };
    juce::String left;
    if (progress.secondsLeft >= 0.0)
    {
        const auto seconds = (int) std::ceil (progress.secondsLeft);
        // Rounded up, so 3725 s gives "1:02:05" and 75 s gives "1:15".
        left = seconds >= 3600 ? juce::String::formatted ("%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60)
                               : juce::String::formatted ("%d:%02d", seconds / 60, seconds % 60);
        left = ", " + left + " left";
    }

    juce::StringArray lines;
    for (const auto& running : progress.running)
        lines.add ("rendering " + running.name + "  " + percent (running.fraction)
                   + (running.render > 1 ? "  (render " + juce::String (running.render) + ")" : juce::String()));
    // A single file with a single running render gets the time left on its own line; otherwise a
    // summary line follows.
    if (progress.filesTotal == 1 && lines.size() == 1)
        lines.set (0, lines[0] + left);
    else
        lines.add (juce::String (progress.filesDone) + " of " + juce::String (progress.filesTotal) + " files done, " + percent (progress.fraction)
                   + " in all" + left);
    return lines;
}
} // namespace Varn
