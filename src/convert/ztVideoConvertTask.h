#pragma once

#include "ztString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class ztClip;
class ztProfile;
class ztReDirect;

// One run of the console conversion engine: one source clip into one output
// file as a profile describes. Builds the engine's command line (choosing
// the input mode with short test runs), starts the engine through its
// runner, pauses, resumes and stops it, and learns how far it got and how it
// ended. Knows nothing of Qt; the owner polls GetState and GetProcessedTime.
class ztVideoConvertTask
{
public:
    enum JobState {
        JOB_IDLE = 0,
        JOB_RUNNING = 1,
        JOB_PAUSED = 2,
        JOB_STOPPED = 3,         // stopped not by the user; the output stays
        JOB_STOPPED_BY_USER = 4, // the output is deleted
        JOB_FINISHED = 5,        // the engine exited with 0
        JOB_NO_COMMAND = 6,
        JOB_FAILED = 7,          // not started, or exited with another code
    };

    // The engine's program file name inside the engine folder.
    static const wchar_t* const EngineProgramName;

    ztVideoConvertTask();
    virtual ~ztVideoConvertTask();
    ztVideoConvertTask(const ztVideoConvertTask&) = delete;
    ztVideoConvertTask& operator=(const ztVideoConvertTask&) = delete;

    // The folder of the engine, shared by every run of the process.
    static void SetEngineDir(const wchar_t* dir);
    static ztTString GetEngineDir();
    // The engine's program path, quoted for a command line.
    static ztTString EngineCommand();

    void SetOutputDir(const wchar_t* dir);
    void SetOutputFileName(const wchar_t* name);
    void SetProfile(const ztProfile* profile);
    void AddClip(const ztClip& clip);

    // Builds the command line and starts the engine, on the calling thread.
    void Start();
    // Start in two halves: PrepareCommandLine builds the command line (its
    // test runs may take seconds, so a caller may run it on a worker
    // thread); StartEngine then starts the engine and must run on a thread
    // that outlives the engine, as the engine dies with the thread that
    // started it. PrepareCommandLine returns false when the job cannot run
    // (no clip or profile) and leaves the state as it was.
    bool PrepareCommandLine();
    void StartEngine();
    // Ends the test runs of a PrepareCommandLine on another thread soon.
    void CancelPreparation() { m_cancel = true; }
    // The source's input mode is already known (the caller's probe opened
    // it): the command line is built without test runs.
    void SetInputModeKnown(bool known) { m_inputModeKnown = known; }
    // Called on the runner's watcher thread once the engine has ended and
    // the state is final; set before the engine starts.
    void SetOnEnded(std::function<void()> onEnded) { m_onEnded = std::move(onEnded); }
    void Pause();
    void Resume();
    void Stop(bool byUser);
    // Kept for the engine's start (it starts with it); applied at once to a
    // running engine. False without a running engine or when refused.
    bool SetPriority(unsigned priorityClass);

    int64_t GetProcessedTime() const;
    // The engine's process id while a run exists; -1 otherwise.
    int GetEnginePid() const;
    int GetState() const { return m_state; }
    // For the log, after a failed run: how the engine ended and the last
    // lines it wrote to its error output.
    std::string GetFailureReport() const;
    int64_t GetTotalDuration() const;
    ztTString GetOutputFileName(bool testRun);
    ztTString GetOutputDir() const { return m_outputDir; }
    const ztProfile* GetProfile() const { return m_profile; }
    std::vector<ztClip>& Clips() { return m_clips; }

    // Called by the runner on its exit watcher once the engine has ended.
    void OnEngineExit(int exitCode);

    // Command line.
    ztTString BuildCommandLine();
    ztTString GetOutputOptions(bool testRun, int clipIndex);
    ztTString GetAudioOptions() const;
    void GetClipGeometry(int clipIndex);

    // Input probing.
    ztTString ProbeInputMode(int clipIndex);
    ztTString BuildTestCommand(int clipIndex, const wchar_t* mode);

private:
    void Run();
    // Ends (cancel) or waits for the thumbnail run and removes its file
    // unless keep.
    void FinishThumbnail(bool keep);
    ztTString ThumbnailPath() const;
    // Removes what the real run wrote: its file, or the frames of its image
    // sequence that were not there before it started.
    void RemoveOutput();
    ztTString ProfileItem(const wchar_t* key) const;
    bool HasProfileItem(const wchar_t* key) const;
    int ProfileType() const;
    // Moves the state from one of the given values to next; false when
    // the state was something else (a final state set meanwhile stays).
    bool ChangeState(int from, int next);

    std::vector<ztClip> m_clips;
    ztTString m_outputDir;
    ztTString m_outputName;
    std::atomic<int> m_state{JOB_IDLE};
    std::atomic<int> m_exitCode{0};
    int m_startError = 0; // errno of an engine that could not be started
    ztReDirect* m_runner = nullptr;
    ztTString m_profileTrxString;
    ztProfile* m_profile = nullptr;
    // The path the real run writes, fixed when it starts.
    ztTString m_outputPath;
    std::set<std::string> m_framesBefore;
    // What the test runs wrote, removed when the command line is complete.
    std::vector<ztTString> m_testOutputs;
    ztTString m_commandLine;
    bool m_inputModeKnown = false;
    unsigned m_priorityClass = 0; // 0: the runner's default
    std::atomic<bool> m_cancel{false};
    std::function<void()> m_onEnded;
    // The PSP thumbnail is made on a thread of its own while the engine
    // converts; the exit handler waits for it before the state is final.
    std::mutex m_thumbMutex;
    std::thread m_thumbThread;
    std::atomic<bool> m_thumbCancel{false};
};

// Runs the engine once with the options, without pipes: true when it exits
// with 0 within 2000 ms or is still converting then (it is ended).
// A set cancel flag ends the run at once and fails the test.
bool ztTestRunEngine(const wchar_t* options, const std::atomic<bool>* cancel = nullptr);
// Has the engine write a small thumbnail (output without extension +
// ".THM") from the source at the given second; waits for it up to about 6 s
// or until cancel is set.
void ztMakeThumbnail(const wchar_t* source, const wchar_t* output, double seconds,
                     const std::atomic<bool>* cancel = nullptr);
