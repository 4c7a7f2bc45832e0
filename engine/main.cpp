// trx: the console conversion engine. Takes the conversion job's command
// line, checks it, and has ffmpeg do the work, reporting progress as
// "|Time>>> <seconds>" lines on standard output. The key q on standard
// input stops it; the exit code is 0 only for a complete output.

#include "ParentDeath.h"
#include "TrxCommand.h"
#include "TrxOutput.h"
#include "TrxSource.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

enum ExitCode {
    ExitOk = 0,
    ExitFailed = 1,     // ffmpeg failed or wrote nothing
    ExitUsage = 2,      // unknown option or malformed command line
    ExitNoInput = 3,    // the input cannot be opened
    ExitNoFfmpeg = 4,   // ffmpeg cannot be started
    ExitStopped = 5,    // stopped by the quit key: the output is not complete
};

// How long ffmpeg gets to finish after the quit key before it is ended;
// the engine must be gone within 2000 ms of the key.
constexpr int QuitGraceMs = 900;
constexpr int TermGraceMs = 400;
constexpr int ProgressIntervalMs = 250;

volatile sig_atomic_t g_child = 0;

void onFatalSignal(int sig)
{
    if (g_child > 0)
        ::kill(g_child, SIGKILL);
    ::_exit(128 + sig);
}

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

void printProgress(double seconds)
{
    std::printf("|Time>>> %.2f\n", seconds < 0 ? 0.0 : seconds);
    std::fflush(stdout);
}

std::string findFfmpeg()
{
    if (const char* env = std::getenv("CLIPFETCH_FFMPEG"); env && *env)
        return env;
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t begin = 0;
    while (begin <= dirs.size()) {
        size_t colon = dirs.find(':', begin);
        std::string dir = dirs.substr(begin, colon == std::string::npos ? std::string::npos : colon - begin);
        if (dir.empty())
            dir = ".";
        const std::string candidate = dir + "/ffmpeg";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos)
            break;
        begin = colon + 1;
    }
    return std::string();
}

bool inputReadable(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return ok;
}

// Reads "key=value" lines of ffmpeg's -progress output.
struct ProgressReader
{
    std::string pending;
    double seconds = 0;
    bool ended = false;

    void feed(const char* data, size_t n)
    {
        pending.append(data, n);
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (line.compare(0, 12, "out_time_us=") == 0) {
                char* end = nullptr;
                const long long us = std::strtoll(line.c_str() + 12, &end, 10);
                if (end != line.c_str() + 12 && us >= 0)
                    seconds = double(us) / 1e6;
            } else if (line == "progress=end") {
                ended = true;
            }
        }
    }
};

pid_t spawnFfmpeg(const std::vector<std::string>& args, int& toChild, int& fromChild)
{
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return -1;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return -1;
    }
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // ffmpeg must not outlive the engine, whatever ends it.
        if (!dieWithParent(parent))
            ::_exit(127);
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        return -1;
    }
    toChild = in[1];
    fromChild = out[0];
    return pid;
}

// A caller may start the engine with standard streams closed; give them
// /dev/null so no pipe of ours takes their numbers.
void ensureStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != fd) {
                ::dup2(null, fd);
                ::close(null);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    ensureStandardStreams();
    std::signal(SIGPIPE, SIG_IGN);
    // An ignored SIGCHLD, handed on by whoever started the engine, would
    // reap ffmpeg unseen and hide how it ended.
    std::signal(SIGCHLD, SIG_DFL);
    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        ::sigaction(sig, &sa, nullptr);

    std::vector<std::string> args(argv + 1, argv + argc);
    TrxCommand cmd;
    std::string error;
    if (!parseTrxCommand(args, cmd, error)) {
        std::fprintf(stderr, "trx: %s\n", error.c_str());
        return ExitUsage;
    }
    if (!inputReadable(cmd.inputPath)) {
        std::fprintf(stderr, "trx: cannot open input %s: %s\n", cmd.inputPath.c_str(),
                     errno ? std::strerror(errno) : "not a file");
        return ExitNoInput;
    }
    const std::string ffmpeg = findFfmpeg();
    if (ffmpeg.empty()) {
        std::fprintf(stderr, "trx: ffmpeg not found (set CLIPFETCH_FFMPEG or PATH)\n");
        return ExitNoFfmpeg;
    }

    const TrxSource source = probeSource(cmd.inputPath, cmd.inputFormat);
    const TrxAdaptation adapt = adaptationFor(cmd, source);
    if (adapt.deinterlace)
        std::fprintf(stderr, "trx: the source is interlaced (%s field first): deinterlacing\n",
                     source.scan == TrxSource::Scan::TopFieldFirst ? "top" : "bottom");
    if (adapt.silentSound)
        std::fprintf(stderr, "trx: the container needs a sound track: a silent one is added\n");

    TrxOutput output(cmd.outputPath);
    if (output.madeHere())
        cmd.overwrite = true; // the file is the engine's own
    int toChild = -1, fromChild = -1;
    const pid_t child = spawnFfmpeg(ffmpegArguments(ffmpeg, cmd, source), toChild, fromChild);
    if (child < 0) {
        std::fprintf(stderr, "trx: cannot start ffmpeg: %s\n", std::strerror(errno));
        output.discard();
        return ExitNoFfmpeg;
    }
    g_child = child;

    ProgressReader progress;
    bool stdinOpen = true, childOutOpen = true;
    bool quitRequested = false, termSent = false, killSent = false;
    Clock::time_point quitAt;
    Clock::time_point lastReport = Clock::now();
    int status = 0;
    bool exited = false;

    while (!exited) {
        pollfd fds[2];
        int n = 0;
        int outIndex = -1, inIndex = -1;
        if (childOutOpen) {
            fds[n] = {fromChild, POLLIN, 0};
            outIndex = n++;
        }
        if (stdinOpen && !quitRequested) {
            fds[n] = {0, POLLIN, 0};
            inIndex = n++;
        }
        const long long sinceReport = msSince(lastReport);
        int timeout = int(ProgressIntervalMs - sinceReport);
        if (timeout < 0)
            timeout = 0;
        if (quitRequested && timeout > 50)
            timeout = 50;
        if (!childOutOpen && timeout > 20)
            timeout = 20;
        const int ready = ::poll(fds, nfds_t(n), timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0 && outIndex >= 0 && (fds[outIndex].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
            char buf[4096];
            const ssize_t got = ::read(fromChild, buf, sizeof buf);
            if (got > 0)
                progress.feed(buf, size_t(got));
            else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                childOutOpen = false;
        }
        if (ready > 0 && inIndex >= 0 && (fds[inIndex].revents & POLLNVAL))
            stdinOpen = false;
        else if (ready > 0 && inIndex >= 0 && (fds[inIndex].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[256];
            const ssize_t got = ::read(0, buf, sizeof buf);
            if (got > 0) {
                if (std::memchr(buf, 'q', size_t(got)) || std::memchr(buf, 'Q', size_t(got))) {
                    quitRequested = true;
                    quitAt = Clock::now();
                    if (::write(toChild, "q", 1) < 0) {
                        // ffmpeg is already gone; the wait below reaps it.
                    }
                }
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                // End of input is not a stop: the conversion goes on.
                stdinOpen = false;
            }
        }
        if (msSince(lastReport) >= ProgressIntervalMs) {
            printProgress(cmd.startSeconds + progress.seconds);
            lastReport = Clock::now();
        }
        if (quitRequested) {
            const long long waited = msSince(quitAt);
            if (!termSent && waited >= QuitGraceMs) {
                ::kill(child, SIGTERM);
                termSent = true;
            }
            if (!killSent && waited >= QuitGraceMs + TermGraceMs) {
                ::kill(child, SIGKILL);
                killSent = true;
            }
        }
        const pid_t w = ::waitpid(child, &status, WNOHANG);
        if (w == child) {
            exited = true;
        } else if (w < 0 && errno == ECHILD) {
            status = 0xff00;
            exited = true;
        }
    }
    if (!exited) {
        // The wait broke off; ffmpeg's result is unknown, so it is ended.
        ::kill(child, SIGKILL);
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    g_child = 0;
    // Whatever ffmpeg still had buffered.
    if (childOutOpen) {
        char buf[4096];
        ssize_t got;
        while ((got = ::read(fromChild, buf, sizeof buf)) > 0)
            progress.feed(buf, size_t(got));
    }
    ::close(fromChild);
    ::close(toChild);

    const bool ffmpegOk = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    printProgress(cmd.startSeconds + progress.seconds);
    if (quitRequested) {
        std::fprintf(stderr, "trx: stopped\n");
        return ExitStopped;
    }
    if (!ffmpegOk) {
        // ffmpeg may end without a word (a crash, the out-of-memory killer).
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
            std::fprintf(stderr, "trx: cannot run %s\n", ffmpeg.c_str());
        else if (WIFEXITED(status))
            std::fprintf(stderr, "trx: ffmpeg failed with exit code %d\n", WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            std::fprintf(stderr, "trx: ffmpeg was ended by signal %d (%s)\n", WTERMSIG(status),
                         strsignal(WTERMSIG(status)));
        output.discard();
        return ExitFailed;
    }
    if (!output.complete()) {
        std::fprintf(stderr, "trx: no output written\n");
        output.discard();
        return ExitFailed;
    }
    return ExitOk;
}
