// k19varn-render: runs the plug-in over audio files as an offline host
// would, and prints the final meter readings.
#include "RenderBatch.h"

#include <cstdio>
#include <unistd.h>

namespace
{
/** Progress lines at the foot of the terminal, redrawn in place; messages
    go above them. */
class ProgressDisplay
{
public:
    // When disabled, draw() and clear() print nothing, but message() still writes its line to
    // stderr.
    explicit ProgressDisplay (bool enabled) : on (enabled) {}

    void draw (const juce::StringArray& lines)
    {
        if (! on)
            return;
        // Starts at the top of the previous block. ESC[2K erases each line before it is rewritten,
        // so a shorter text leaves no remnants.
        juce::String text = moveToTop();
        for (const auto& line : lines)
            text << "\r\x1b[2K" << line << "\n";
        // For example, with 3 lines shown before and 2 now, one stale line is blanked after the 2
        // and the cursor moves up 1. It then sits right below the block, so the next moveToTop of
        // 2 lands on the block's first line.
        for (int extra = lines.size(); extra < shown; ++extra)
            text << "\r\x1b[2K\n";
        if (shown > lines.size())
            text << "\x1b[" << (shown - lines.size()) << "A";
        shown = lines.size();
        std::fputs (text.toRawUTF8(), stderr);
        std::fflush (stderr);
    }

    void message (const juce::String& line)
    {
        // The progress block is erased first and the message is written where the block began.
        // shown is then 0, so the next draw starts below the message.
        const auto text = clearText() + line + "\n";
        std::fputs (text.toRawUTF8(), stderr);
        std::fflush (stderr);
    }

    void clear()
    {
        std::fputs (clearText().toRawUTF8(), stderr);
        std::fflush (stderr);
    }

private:
    juce::String moveToTop() const { return shown > 0 ? "\x1b[" + juce::String (shown) + "A" : juce::String(); }

    // Blanks each shown line, then returns the cursor to the first of them. shown is reset to 0 as
    // soon as the text is built, so the text has to be printed for the count to match the screen.
    juce::String clearText()
    {
        if (! on || shown == 0)
            return {};
        juce::String text = moveToTop();
        for (int i = 0; i < shown; ++i)
            text << "\r\x1b[2K\n";
        text << "\x1b[" << shown << "A";
        shown = 0;
        return text;
    }

    bool on;
    int shown = 0;
};

void print (const juce::String& text)
{
    std::fputs (text.toRawUTF8(), stdout);
    std::fflush (stdout);
}
} // namespace

int main (int argc, char* argv[])
{
    // Set up before any output file can be started.
    Varn::AudioFile::removeTemporaryOutputsOnSignals();
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = Varn::parseRenderArguments (args, error);
    if (! options)
    {
        std::fprintf (stderr, "k19varn-render: %s\n%s", error.toRawUTF8(), Varn::renderUsage().toRawUTF8());
        // Exit status is 2 for bad arguments, 1 when any render or the album fails, and 0
        // otherwise.
        return 2;
    }
    if (options->showHelp)
    {
        std::fputs (Varn::renderUsage().toRawUTF8(), stdout);
        return 0;
    }

    // Several files print one JSON object each when read by a program.
    const bool several = options->outDir != juce::File();
    const bool onTerminal = isatty (STDOUT_FILENO) != 0;
    // Several files piped to another program switch to JSON even without the option.
    const bool json = options->json || (several && ! onTerminal);
    // Progress is redrawn only when both stdout and stderr are terminals, so piped or redirected
    // output never carries escape codes.
    ProgressDisplay display (! options->quiet && ! json && onTerminal && isatty (STDERR_FILENO) != 0);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    Varn::RenderBatch batch (*options, Varn::planFiles (*options));
    size_t printed = 0;
    // Both callbacks run on the thread that calls run(), between renders.
    batch.run ([&] (const Varn::BatchProgress& progress) { display.draw (Varn::formatProgress (progress)); },
               [&] (const Varn::FileOutcome& file) {
                   if (file.failed())
                       display.message ("k19varn-render: " + file.error);
                   // In the order given, each as soon as it and those before it are done.
                   const auto& files = batch.files();
                   // printed advances only over a finished prefix. If file 2 finishes before files
                   // 0 and 1, nothing prints; when file 0 finishes it prints, and when file 1
                   // finishes both 1 and 2 print.
                   while (several && json && printed < files.size() && files[printed].finished)
                       print (Varn::formatFileJson (files[printed++]) + "\n");
               });
    display.clear();

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    const auto& files = batch.files();
    if (several)
    {
        if (json && batch.album())
            print (Varn::formatAlbumJson (*batch.album()) + "\n");
        if (! json)
        {
            if (batch.album() && batch.album()->error.isNotEmpty())
                display.message ("k19varn-render: " + batch.album()->error);
            // Album errors go to stderr before the table, and the table leaves out an album row
            // that has an error.
            print (Varn::formatBatchTable (files, batch.album(), options->targetLufs.has_value()));
            const auto written = std::count_if (files.begin(), files.end(), [] (const Varn::FileOutcome& f) { return ! f.failed(); });
            std::fprintf (stderr, "wrote %d of %d files to %s (%.1f s)\n", (int) written, (int) files.size(),
                          options->outDir.getFullPathName().toRawUTF8(), seconds);
        }
        return batch.succeeded() ? 0 : 1;
    }

    // Without an output directory the plan holds exactly one file.
    const auto& file = files.front();
    if (file.failed())
        return 1;
    if (json)
    {
        auto text = Varn::formatReadingsJson (file.readings);
        // The last character of the readings text is dropped, and the DRIVE and render fields are
        // appended followed by a new closing brace.
        if (file.driveDb)
            text = text.dropLastCharacters (1) + ", \"driveDb\": " + juce::String (*file.driveDb, 1) + ", \"renders\": " + juce::String (file.renders)
                   + "}";
        print (text + "\n");
        return 0;
    }

    juce::String text;
    // The renders count is every render the target search made for this file, kept or not.
    if (file.driveDb)
        text << juce::String ("DRIVE").paddedRight (' ', 16) << juce::String (*file.driveDb, 2).paddedLeft (' ', 9) << " dB (for "
             << juce::String (*options->targetLufs, 1) << " LUFS, " << file.renders << " renders)\n";
    print (text + Varn::formatReadingsTable (file.readings));
    // The "wrote" line goes to stderr only when an output file was asked for; the readings always
    // go to stdout.
    if (options->output != juce::File())
        std::fprintf (stderr, "wrote %s (%.1f s)\n", options->output.getFullPathName().toRawUTF8(), seconds);
    return 0;
}
