// k19varn-render: runs the plug-in over an audio file as an offline host
// would, and prints the final meter readings.
#include "RenderJob.h"

#include <cstdio>
#include <unistd.h>

int main (int argc, char* argv[])
{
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
        return 2;
    }
    if (options->showHelp)
    {
        std::fputs (Varn::renderUsage().toRawUTF8(), stdout);
        return 0;
    }

    std::function<void (double)> progress;
    const bool showProgress = isatty (STDERR_FILENO) != 0;
    if (showProgress)
        progress = [last = -1] (double fraction) mutable {
            const int percent = (int) (fraction * 100.0);
            if (percent != last)
            {
                std::fprintf (stderr, "\rrendering %3d%%", percent);
                last = percent;
            }
        };

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto readings = Varn::runRender (*options, error, progress);
    // Only files that take a while earn a progress line; clear it either way.
    if (showProgress)
        std::fputs ("\r               \r", stderr);

    if (! readings)
    {
        std::fprintf (stderr, "k19varn-render: %s\n", error.toRawUTF8());
        return 1;
    }

    const auto text = options->json ? Varn::formatReadingsJson (*readings) + "\n" : Varn::formatReadingsTable (*readings);
    std::fputs (text.toRawUTF8(), stdout);
    if (! options->json && options->output != juce::File())
        std::fprintf (stderr, "wrote %s (%.1f s)\n", options->output.getFullPathName().toRawUTF8(),
                      (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);
    return 0;
}
