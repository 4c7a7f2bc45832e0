#pragma once

#include <atomic>
#include <mutex>
#include <sys/types.h>
#include <thread>

// Runs one console program as a child process with its standard input,
// output and error on pipes. Per run three threads: a standard-output
// reader, a standard-error reader and an exit watcher; what they see goes
// to the virtual handlers. The child gets a process group of its own, so
// pausing, priority and a forced end reach everything it started.
//
// The command line is one text; it is split into arguments by the quoting
// rules of ztSplitCommandLine and the program is run directly, never
// through a shell.
class OxRedirect
{
public:
    // Windows priority classes, as the settings name them; mapped to nice
    // values of the child's whole process group.
    enum PriorityClass : unsigned {
        IdlePriority = 0x40,
        BelowNormalPriority = 0x4000,
        NormalPriority = 0x20,
        AboveNormalPriority = 0x8000,
        HighPriority = 0x80,
        RealtimePriority = 0x100,
    };

    // Reasons handed to Stop (and then to OnChildExit).
    enum StopReason {
        StopByUser = -2,
        StopOther = 2,
        StopDestroyed = 65535,
    };

    struct ProcessInfo {
        pid_t pid = 0; // 0 when the child could not be created
    };

    OxRedirect();
    virtual ~OxRedirect();
    OxRedirect(const OxRedirect&) = delete;
    OxRedirect& operator=(const OxRedirect&) = delete;

    // Starts the child (once per runner). False, with no thread and no
    // handler call, when the program cannot be started.
    bool Start(const wchar_t* commandLine, bool showWindow);
    // Asks the child to stop (the quit key), ends it after 2000 ms, and
    // returns only after the watcher has called OnChildExit. After a run
    // that ended by itself it still waits for the threads to finish.
    void Stop(int reason);
    bool IsRunning() const;
    // Stores the class for the next start; with a running child applies it
    // at once. False without a child or when the system refuses.
    bool SetPriority(unsigned priorityClass);
    // Pauses and resumes the whole process group; pauses add up, so two
    // Suspend calls need two Resume calls.
    void Suspend();
    void Resume();
    int SuspendCount() const;
    pid_t ChildPid() const { return m_childPid; }

    // Creates a child in its own process group with the given descriptors
    // as its standard input, output and error (-1: /dev/null). Used by
    // Start and by the engine's short test and thumbnail runs. The child is
    // killed when the calling thread ends (and so with the program, however
    // it ends): start a long run from a thread that outlives it.
    static ProcessInfo CreateChildProcess(const wchar_t* commandLine, int childStdIn, int childStdOut,
                                          int childStdErr, bool showWindow);
    // The same with the nice value the child takes before it runs the
    // program, so that whatever it starts inherits it.
    static ProcessInfo CreateChildProcess(const wchar_t* commandLine, int childStdIn, int childStdOut,
                                          int childStdErr, bool showWindow, int nice);
    // Waits up to timeoutMs for a child made by CreateChildProcess to end,
    // reaping it. True when it ended; *exitCode then holds its exit code.
    static bool WaitForChild(pid_t pid, int timeoutMs, int* exitCode);
    // Ends the child's whole process group at once and reaps the child.
    static void TerminateChild(pid_t pid);
    // The nice value for a priority class; false for an unknown class.
    static bool NiceForPriorityClass(unsigned priorityClass, int* nice);
    // The exit code of a wait status: the code of a normal exit, 128 + the
    // signal number for a child ended by a signal.
    static int ExitCodeFromStatus(int status);

protected:
    virtual void OnChildStarted(const wchar_t* commandLine);
    virtual void OnStdOut(const char* buffer, int length);
    virtual void OnStdErr(const char* buffer, int length);
    virtual void OnChildExit(int exitCode);

private:
    void readerLoop(int fd, bool standardOutput, std::atomic<bool>* done);
    void watchLoop();
    void sendQuitKey();
    bool childIsEngine() const;
    void closeFd(int& fd);
    // Once the readers are done (or never ran).
    void closePipes();

    int m_stdInWrite = -1;
    int m_stdOutRead = -1;
    int m_stdErrRead = -1;
    std::thread m_outThread;
    std::thread m_errThread;
    std::thread m_watchThread;
    pid_t m_childPid = -1;

    std::atomic<int> m_running{0};
    std::atomic<bool> m_stopEvent{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_exited{false};
    std::atomic<bool> m_readersQuit{false};
    std::atomic<bool> m_outDone{false};
    std::atomic<bool> m_errDone{false};
    std::atomic<int> m_exitCode{0};
    int m_stopReason = 0;
    bool m_started = false;
    std::atomic<unsigned> m_priorityClass{NormalPriority};

    std::mutex m_stdInMutex; // guards m_stdInWrite between Stop and the watcher
    mutable std::mutex m_suspendMutex;
    int m_suspendCount = 0;
};
