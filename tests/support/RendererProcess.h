#pragma once

// Runs the k19varn-render binary as a child process, with limits the test
// process itself must not take on: an address-space limit, a time limit, and
// signals sent while it works.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Varn::Testing
{
/** Whether this build runs under AddressSanitizer, whose shadow memory
    does not fit an address-space limit. */
constexpr bool addressSanitized()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
    return true;
 #else
    return false;
 #endif
#else
    return false;
#endif
}

struct RendererRun
{
    bool finished = false; // false: still running at the time limit, then killed
    int status = 0;        // as waitpid reports it
    std::string errors;    // what it wrote to stderr

    bool exitedWith (int code) const { return finished && WIFEXITED (status) && WEXITSTATUS (status) == code; }
    bool killedBy (int signalNumber) const { return finished && WIFSIGNALED (status) && WTERMSIG (status) == signalNumber; }
};

/** Runs k19varn-render with args. addressSpace limits its memory (bytes);
    whileRunning, when given, is called every few milliseconds with the
    child's id until it returns true (or the child ends). */
inline RendererRun runRenderer (const std::vector<std::string>& args, std::optional<rlim_t> addressSpace, double secondsAllowed,
                                const std::function<bool (pid_t)>& whileRunning = {})
{
    std::vector<std::string> all { K19VARN_RENDER };
    all.insert (all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all)
        argv.push_back (arg.data());
    argv.push_back (nullptr);

    int pipeEnds[2];
    EXPECT_EQ (pipe2 (pipeEnds, O_CLOEXEC), 0);
    RendererRun run;

    const pid_t child = fork();
    if (child == 0)
    {
        // Only async-signal-safe calls until exec.
        if (addressSpace)
        {
            const rlimit limit { *addressSpace, *addressSpace };
            setrlimit (RLIMIT_AS, &limit);
        }
        for (int signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
            signal (signalNumber, SIG_DFL);
        const int devNull = open ("/dev/null", O_WRONLY);
        dup2 (devNull, STDOUT_FILENO);
        dup2 (pipeEnds[1], STDERR_FILENO);
        execv (argv[0], argv.data());
        _exit (127);
    }
    close (pipeEnds[1]);
    fcntl (pipeEnds[0], F_SETFL, O_NONBLOCK);

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + secondsAllowed * 1000.0;
    bool watching = (bool) whileRunning;
    for (;;)
    {
        char buffer[4096];
        for (ssize_t got; (got = read (pipeEnds[0], buffer, sizeof (buffer))) > 0;)
            run.errors.append (buffer, (size_t) got);

        if (waitpid (child, &run.status, WNOHANG) == child)
        {
            run.finished = true;
            break;
        }
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            kill (child, SIGKILL);
            waitpid (child, &run.status, 0);
            break;
        }
        if (watching && whileRunning (child))
            watching = false;
        std::this_thread::sleep_for (std::chrono::milliseconds (watching ? 1 : 5));
    }
    char buffer[4096];
    for (ssize_t got; (got = read (pipeEnds[0], buffer, sizeof (buffer))) > 0;)
        run.errors.append (buffer, (size_t) got);
    close (pipeEnds[0]);
    return run;
}
} // namespace Varn::Testing
