/*
 * Launches a child by fork and exec, passes its output to virtual handlers and reports its end.
 * Start makes three pipes, creates the child and hands the descriptors to two reader threads and a
 * watcher. The watcher reaps the child, joins the readers, closes the pipes and calls OnChildExit
 * last; Stop asks, kills if needed and joins the watcher. The threads share atomic flags, while
 * one mutex keeps the quit key and the closing of the pipes apart and another guards the pause
 * count.
 */
#include "OxRedirect.h"

#include "ParentDeath.h"
#include "ztString.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void debugOutput(const char* text)
{
    std::fputs(text, stderr);
}

// A write to a pipe whose reader is gone must fail, not end the program.
void ignoreSigPipe()
{
    // A signal's disposition belongs to the whole process, so one call serves all runners, even
    // when several threads start them at once.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// Resolved in the parent, because the search allocates memory, which the child must not do between
// fork and exec. Empty when nothing executable is found.
std::string findProgram(const std::string& name)
{
    if (name.empty())
        return std::string();
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The bound includes the size itself, so a trailing colon still yields its empty entry: for
    // "/bin:" the first pass ends at 4, the second starts at 5, the size, and tries the current
    // directory.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty())
            dir = ".";
        const std::string candidate = dir + '/' + name;
        struct stat st;
        // On a directory X_OK means search permission, so access alone would accept one; hence the
        // regular-file test.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void execChild(const char* program, char* const* argv, int in, int out, int err, int devNull,
                            int errorPipe, pid_t parent, int nice)
{
    // The engine never runs on without the program.
    if (!dieWithParent(parent))
        ::_exit(127);
    ::setpgid(0, 0);
    // A refused raise leaves the normal priority; the parent learns of it
    // when it applies the class to the group.
    if (nice != 0)
        ::setpriority(PRIO_PROCESS, 0, nice);
    // The signal mask survives fork and exec: signals blocked in the calling thread would stay
    // blocked in the program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // An ignored signal stays ignored across exec, so what ignoreSigPipe set in the parent is
    // undone for the program.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);

    // Move the error pipe out of the way of the standard descriptors first.
    int report = ::fcntl(errorPipe, F_DUPFD_CLOEXEC, 10);
    if (report < 0)
        report = errorPipe;
    const int targets[3] = {in >= 0 ? in : devNull, out >= 0 ? out : devNull, err >= 0 ? err : devNull};
    int moved[3];
    // Copies go to 10 or above before anything lands on 0 to 2. Placed directly, one could
    // overwrite a source still needed: with out equal to 0, putting in on 0 would lose it.
    for (int i = 0; i < 3; ++i)
        moved[i] = ::fcntl(targets[i], F_DUPFD_CLOEXEC, 10);
    for (int i = 0; i < 3; ++i)
        ::dup2(moved[i] >= 0 ? moved[i] : targets[i], i);
    // Nothing else of the parent reaches the engine.
    ::syscall(SYS_close_range, 3u, static_cast<unsigned>(report) - 1u, 0u);
    ::syscall(SYS_close_range, static_cast<unsigned>(report) + 1u, ~0u, 0u);

    ::execve(program, argv, environ);
    // Reached only when execve failed. On success close-on-exec shuts this pipe, and the parent
    // reads end of file instead of an error number.
    const int code = errno;
    ssize_t ignored = ::write(report, &code, sizeof code);
    (void)ignored;
    ::_exit(127);
}

} // namespace

OxRedirect::OxRedirect() = default;

// The derived part is already destroyed here, so handlers called during this Stop are the empty
// ones of this class. A subclass that wants its own OnChildExit has to call Stop in its own
// destructor.
OxRedirect::~OxRedirect()
{
    Stop(StopDestroyed);
}

void OxRedirect::OnChildStarted(const wchar_t*) {}
void OxRedirect::OnStdOut(const char*, int) {}
void OxRedirect::OnStdErr(const char*, int) {}
void OxRedirect::OnChildExit(int) {}

bool OxRedirect::NiceForPriorityClass(unsigned priorityClass, int* nice)
{
    int value = 0;
    switch (priorityClass) {
    case IdlePriority: value = 19; break;
    case BelowNormalPriority: value = 10; break;
    case NormalPriority: value = 0; break;
    case AboveNormalPriority: value = -5; break;
    case HighPriority: value = -10; break;
    case RealtimePriority: value = -20; break;
    default: return false;
    }
    if (nice)
        *nice = value;
    return true;
}

// A child killed by SIGKILL, signal 9, gives 137. A status that is neither kind of end gives -1.
int OxRedirect::ExitCodeFromStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

OxRedirect::ProcessInfo OxRedirect::CreateChildProcess(const wchar_t* commandLine, int childStdIn, int childStdOut,
                                                       int childStdErr, bool showWindow)
{
    return CreateChildProcess(commandLine, childStdIn, childStdOut, childStdErr, showWindow, 0);
}

OxRedirect::ProcessInfo OxRedirect::CreateChildProcess(const wchar_t* commandLine, int childStdIn, int childStdOut,
                                                       int childStdErr, bool /*showWindow: no console here*/, int nice)
{
    ProcessInfo info;
    if (!commandLine)
        return info;
    const std::vector<std::wstring> args = ztSplitCommandLine(commandLine);
    if (args.empty())
        return info;
    std::vector<std::string> narrow;
    narrow.reserve(args.size());
    for (const std::wstring& a : args)
        narrow.push_back(ztToUtf8(a));
    const std::string program = findProgram(narrow.front());
    if (program.empty())
        return info;
    std::vector<char*> argv;
    // argv points into the strings of narrow, which must stay unchanged until the fork has copied
    // them.
    for (std::string& a : narrow)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        return info;
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // Taken before the fork: in the child, getppid would name another process if the parent had
    // already died.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        execChild(program.c_str(), argv.data(), childStdIn, childStdOut, childStdErr, devNull, errorPipe[1], parent,
                  nice);
    ::close(errorPipe[1]);
    if (devNull >= 0)
        ::close(devNull);
    if (pid < 0) {
        ::close(errorPipe[0]);
        return info;
    }
    // Both sides set the group, so it is in place whoever runs first.
    ::setpgid(pid, pid);
    int childErrno = 0;
    ssize_t n;
    do {
        // Blocks until the child has run the program or reported its error. The parent's own write
        // end must be closed by now, or end of file would never come.
        n = ::read(errorPipe[0], &childErrno, sizeof childErrno);
    } while (n < 0 && errno == EINTR);
    ::close(errorPipe[0]);
    if (n > 0) {
        // exec failed: reap the child so it leaves no zombie.
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return info;
    }
    info.pid = pid;
    return info;
}

bool OxRedirect::WaitForChild(pid_t pid, int timeoutMs, int* exitCode)
{
    if (pid <= 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (exitCode)
                *exitCode = ExitCodeFromStatus(status);
            return true;
        }
        if (r < 0 && errno != EINTR)
            return errno == ECHILD; // already reaped elsewhere: it has ended
        // Tested after waitpid, so a timeout of 0 still looks once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        sleepMs(10);
    }
}

void OxRedirect::TerminateChild(pid_t pid)
{
    // Other ids would aim kill elsewhere: 0 means the caller's own group, and -1 every process it
    // may signal.
    if (pid <= 0)
        return;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

bool OxRedirect::Start(const wchar_t* commandLine, bool showWindow)
{
    if (m_started)
        return false;
    ignoreSigPipe();

    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        for (int fd : {in[0], in[1], out[0], out[1]})
            ::close(fd);
        return false;
    }

    int nice = 0;
    if (!NiceForPriorityClass(m_priorityClass, &nice))
        nice = 0;
    const ProcessInfo info = CreateChildProcess(commandLine, in[0], out[1], err[1], showWindow, nice);
    // The child's ends are closed here, so each pipe breaks when it ends.
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (info.pid <= 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return false;
    }

    // What the threads use is set before they are created, which makes these plain fields visible
    // to them.
    m_started = true;
    m_childPid = info.pid;
    m_stdInWrite = in[1];
    m_stdOutRead = out[0];
    m_stdErrRead = err[0];

    m_running = 1;
    m_stopEvent = false;
    // The handler runs before any reader can deliver output.
    OnChildStarted(commandLine);
    m_outThread = std::thread(&OxRedirect::readerLoop, this, m_stdOutRead, true, &m_outDone);
    m_errThread = std::thread(&OxRedirect::readerLoop, this, m_stdErrRead, false, &m_errDone);
    // Started last, since it joins both readers and must find their thread objects in place.
    m_watchThread = std::thread(&OxRedirect::watchLoop, this);
    return true;
}

// Each stream has its own thread, so OnStdOut and OnStdErr can run at the same time; data they
// share needs a lock.
void OxRedirect::readerLoop(int fd, bool standardOutput, std::atomic<bool>* done)
{
    // Room for 256 bytes and a terminator. Chunks do not follow lines: 600 waiting bytes arrive as
    // 256, 256 and 88, and a cut may fall inside a multi-byte character.
    char buffer[257];
    while (!m_readersQuit) {
        pollfd p{fd, POLLIN, 0};
        // The limit of 100 ms bounds how long a silent pipe can keep the loop from seeing
        // m_readersQuit.
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer, 256);
        if (n == 0)
            break; // end of file: the child and everything it started are gone
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            break;
        }
        buffer[n] = 0;
        if (standardOutput)
            OnStdOut(buffer, static_cast<int>(n));
        else
            OnStdErr(buffer, static_cast<int>(n));
    }
    *done = true;
}

void OxRedirect::watchLoop()
{
    while (m_running) {
        if (!m_exited) {
            int status = 0;
            const pid_t r = ::waitpid(m_childPid, &status, WNOHANG);
            if (r == m_childPid) {
                // Stored before m_exited, so whoever sees the flag set also finds the code.
                m_exitCode = ExitCodeFromStatus(status);
                m_exited = true;
                m_running = 0;
                break;
            }
        }
        if (m_stopEvent)
            break;
        sleepMs(10);
    }
    if (!m_exited) {
        // Stopped: the child has ended or was killed; reap it.
        int status = 0;
        pid_t r;
        while ((r = ::waitpid(m_childPid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (r == m_childPid)
            m_exitCode = ExitCodeFromStatus(status);
        // Set even when waitpid failed, so that IsRunning turns false; m_exitCode then keeps its
        // earlier value.
        m_exited = true;
    }

    // The readers end by themselves at end of file; a reader held up by a
    // descendant that keeps the pipe open is told to quit after 1000 ms.
    for (int waited = 0; waited < 1000 && !(m_outDone && m_errDone); waited += 10)
        sleepMs(10);
    m_readersQuit = true;
    if (m_outThread.joinable())
        m_outThread.join();
    if (m_errThread.joinable())
        m_errThread.join();
    // The run is over: its pipes go now, not when the runner does, so a
    // runner kept after its run holds no descriptor.
    closePipes();

    // A requested stop outranks the real exit code: after Stop(StopByUser) the handler gets -2
    // even if the child exited with 0.
    OnChildExit(m_stopRequested ? m_stopReason : m_exitCode.load());
}

// Judged by the file the process really executes, so the wording of the command line does not
// matter.
bool OxRedirect::childIsEngine() const
{
    char link[PATH_MAX];
    const std::string proc = "/proc/" + std::to_string(m_childPid) + "/exe";
    const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
    if (n <= 0)
        return false;
    link[n] = 0;
    const char* slash = std::strrchr(link, '/');
    const std::string base = slash ? slash + 1 : link;
    return base == "trx" || base == "trx.exe";
}

void OxRedirect::sendQuitKey()
{
    // The watcher may close the pipe at the same time.
    std::lock_guard<std::mutex> lock(m_stdInMutex);
    if (m_stdInWrite < 0 || !childIsEngine())
        return;
    ssize_t n;
    do {
        // With SIGPIPE ignored, a child that is gone makes this fail with EPIPE, and Stop goes on.
        n = ::write(m_stdInWrite, "q", 1);
    } while (n < 0 && errno == EINTR);
}

// Must not be called from a handler: it joins the watcher, which joins the readers, so the
// handler's thread would wait for itself.
void OxRedirect::Stop(int reason)
{
    if (!m_started)
        return;
    if (IsRunning()) {
        // Written before the atomic m_stopRequested, so a watcher that sees the flag also sees
        // this reason.
        m_stopReason = reason;
        m_stopRequested = true;
        {
            // A paused engine cannot read the quit key.
            std::lock_guard<std::mutex> lock(m_suspendMutex);
            // One SIGCONT undoes any number of pauses, because Suspend sends SIGSTOP only for the
            // first.
            if (m_suspendCount > 0) {
                m_suspendCount = 0;
                ::kill(-m_childPid, SIGCONT);
            }
        }
        sendQuitKey();
        // A child that got no quit key, being another program, is killed after this wait unless it
        // ends by itself.
        for (int waited = 0; waited < 2000 && !m_exited; waited += 10)
            sleepMs(10);
        if (!m_exited) {
            debugOutput("TerminateProcess trx\n");
            ::kill(-m_childPid, SIGKILL);
            ::kill(m_childPid, SIGKILL);
        } else {
            debugOutput("only send q to trx\n");
        }
        // Lets the watcher leave its polling loop and reap the child with a blocking waitpid.
        m_running = 0;
        m_stopEvent = true;
    }
    // Always wait for the threads, also after the child ended by itself:
    // the owner may delete this runner as soon as Stop returns.
    if (m_watchThread.joinable())
        m_watchThread.join();
    closePipes();
}

void OxRedirect::closePipes()
{
    // Both the watcher and Stop come here; the second call finds -1 in each field and closes
    // nothing.
    std::lock_guard<std::mutex> lock(m_stdInMutex);
    closeFd(m_stdInWrite);
    closeFd(m_stdOutRead);
    closeFd(m_stdErrRead);
}

bool OxRedirect::IsRunning() const
{
    return m_started && !m_exited;
}

bool OxRedirect::SetPriority(unsigned priorityClass)
{
    int nice = 0;
    if (!NiceForPriorityClass(priorityClass, &nice))
        return false;
    // Kept even when false is returned below, so the next Start uses it.
    m_priorityClass = priorityClass;
    if (!IsRunning())
        return false;
    return ::setpriority(PRIO_PGRP, static_cast<id_t>(m_childPid), nice) == 0;
}

void OxRedirect::Suspend()
{
    std::lock_guard<std::mutex> lock(m_suspendMutex);
    if (!IsRunning())
        return;
    // Only the step from 0 to 1 sends the signal; a second pause just raises the count to 2.
    if (m_suspendCount++ == 0)
        ::kill(-m_childPid, SIGSTOP);
}

void OxRedirect::Resume()
{
    std::lock_guard<std::mutex> lock(m_suspendMutex);
    // A surplus Resume is ignored, so the count cannot fall below zero.
    if (!IsRunning() || m_suspendCount == 0)
        return;
    if (--m_suspendCount == 0)
        ::kill(-m_childPid, SIGCONT);
}

int OxRedirect::SuspendCount() const
{
    std::lock_guard<std::mutex> lock(m_suspendMutex);
    return m_suspendCount;
}

void OxRedirect::closeFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        // Marks it closed: the system may reuse the number, and a second close would hit someone
        // else's descriptor.
        fd = -1;
    }
}
