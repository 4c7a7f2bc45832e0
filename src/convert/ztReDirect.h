#pragma once

#include "OxRedirect.h"
#include "ztString.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

class ztVideoConvertTask;

// The engine runner of a conversion job: reads both output streams to the
// end (so the engine never blocks on a full pipe), follows the engine's
// "|Time>>> " progress lines and hands the engine's exit to the job.
class ztReDirect : public OxRedirect
{
public:
    ztReDirect() = default;
    ~ztReDirect() override;

    // Microseconds of the source converted so far, from the last progress line.
    int64_t GetProcessedTime() const { return m_processedUs; }
    void SetOwner(ztVideoConvertTask* owner) { m_owner = owner; }
    ztVideoConvertTask* Owner() const { return m_owner; }

    // One complete line of the engine's standard output.
    void OnProgressLine(const ztStringA& line);
    // Reads a chunk of standard output as the reader thread would; for
    // callers that read the engine's output themselves.
    void Feed(const char* chunk) { OnStdOut(chunk, 0); }
    // The last lines the engine wrote to its standard error, oldest first,
    // one a line: what it said about a failure.
    std::string GetErrorTail() const;
    static constexpr size_t ErrorTailLines = 20;

protected:
    void OnChildStarted(const wchar_t* commandLine) override;
    void OnStdOut(const char* buffer, int length) override;
    void OnStdErr(const char* buffer, int length) override;
    void OnChildExit(int exitCode) override;

private:
    // Appends a chunk, makes every line break a "\n" and returns the
    // complete lines; pending keeps the text after the last one.
    template <typename LineHandler>
    static void splitLines(ztStringA& pending, const char* buffer, LineHandler onLine);

    ztStringA m_pendingOut;
    ztStringA m_pendingErr;
    void keepErrorLine(const ztStringA& line);
    mutable std::mutex m_errorMutex;
    std::deque<std::string> m_errorLines;
    std::atomic<int64_t> m_processedUs{0};
    std::atomic<ztVideoConvertTask*> m_owner{nullptr};
};
