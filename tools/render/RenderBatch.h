#pragma once

#include "RenderJob.h"

#include <functional>
#include <optional>
#include <vector>

namespace Varn
{
/** One input of a run and what became of it. */
struct FileOutcome
{
    juce::File input;              // empty for the demo program
    juce::File output;             // empty: measured only
    juce::String error;            // one line; empty when it succeeded
    std::vector<Reading> readings; // of the output that was kept
    std::optional<float> driveDb;  // the DRIVE a loudness target found
    int renders = 0;
    bool finished = false;

    bool failed() const { return error.isNotEmpty(); }
    juce::String name() const { return input == juce::File() ? juce::String ("demo program") : input.getFileName(); }
};

/** One DRIVE for a whole album, measured on all its files together. */
struct AlbumOutcome
{
    double lufs = -100.0;
    float driveDb = 0.0f;
    int renders = 0; // of each file
    juce::String error;
};

/** A look at a run in progress, for a display. */
struct BatchProgress
{
    struct Running
    {
        juce::String name;
        double fraction; // of this render
        int render;      // 1 for the first render of the file
    };
    std::vector<Running> running;
    int filesDone = 0, filesTotal = 0;
    double fraction = 0.0;     // of all the work, as far as it can be foreseen
    double secondsLeft = -1.0; // negative until there is enough to go by
};

/** The files of a run: IN OUT, the demo, or every input with its output in
    --out-dir under its own name. An input that its output would replace,
    or that shares its output with another input, fails here. */
std::vector<FileOutcome> planFiles (const RenderOptions& options);

/**
    Renders the planned files, jobs at a time on threads of their own (each
    file's processor is made and released on the calling thread), with the
    same bytes as one at a time. A file that fails leaves no output and does
    not stop the others. With a loudness target each file is rendered until
    its DRIVE is found, or all files together for one album DRIVE; only the
    render that meets the target is kept.
*/
class RenderBatch
{
public:
    RenderBatch (const RenderOptions& options, std::vector<FileOutcome> files);

    /** Runs everything. onProgress is called every interval while renders
        run, onFinished for each file as it is done; both on this thread. */
    void run (const std::function<void (const BatchProgress&)>& onProgress, const std::function<void (const FileOutcome&)>& onFinished,
              double progressIntervalSeconds = 0.2);

    const std::vector<FileOutcome>& files() const noexcept { return outcomes; }
    const std::optional<AlbumOutcome>& album() const noexcept { return albumOutcome; }
    bool succeeded() const;

private:
    RenderOptions options;
    std::vector<FileOutcome> outcomes;
    std::optional<AlbumOutcome> albumOutcome;
};

/** The readings of a batch as a table, one row per file (and the album's). */
juce::String formatBatchTable (const std::vector<FileOutcome>& files, const std::optional<AlbumOutcome>& album, bool showDrive);

/** One JSON object for a file: its name, output and readings, or its error. */
juce::String formatFileJson (const FileOutcome& file);
juce::String formatAlbumJson (const AlbumOutcome& album);

/** The progress display: one line per running render and one for all. */
juce::StringArray formatProgress (const BatchProgress& progress);
} // namespace Varn
