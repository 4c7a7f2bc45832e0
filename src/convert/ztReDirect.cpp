/*
 * Cuts the engine's two output streams into lines and keeps what the job needs from them: the time
 * reached, from standard output, and a short tail of messages, from standard error. Each stream
 * has its own buffer for an unfinished line, emptied at the start of a child and flushed at its
 * exit, just before the owner is told. The time is atomic and the tail has a mutex, so other
 * threads can read both during a run.
 */
#include "ztReDirect.h"

#include "ztVideoConvertTask.h"

#include <cmath>
#include <strings.h>

namespace {
const char ProgressPrefix[] = "|Time>>> ";
const size_t ProgressPrefixLength = sizeof ProgressPrefix - 1;
} // namespace

ztReDirect::~ztReDirect()
{
    // Stop here, while the handlers of this class still exist.
    Stop(StopDestroyed);
}

template <typename LineHandler>
void ztReDirect::splitLines(ztStringA& pending, const char* buffer, LineHandler onLine)
{
    pending += ztStringA(buffer);
    // The new text is the first argument. Pairs must go before single returns, or one "\r\n" would
    // count as two breaks: "a\r\nb\rc" hands on a and b and leaves c pending.
    pending.Replace("\n", "\r\n");
    pending.Replace("\n", "\r");
    size_t start = 0;
    size_t nl;
    while ((nl = pending.find('\n', start)) != std::string::npos) {
        onLine(ztStringA(pending.substr(start, nl - start)));
        start = nl + 1;
    }
    if (start > 0)
        pending = ztStringA(pending.substr(start));
}

void ztReDirect::OnChildStarted(const wchar_t*)
{
    m_pendingOut.clear();
    m_pendingErr.clear();
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_errorLines.clear();
}

void ztReDirect::OnStdOut(const char* buffer, int)
{
    splitLines(m_pendingOut, buffer, [this](const ztStringA& line) { OnProgressLine(line); });
}

void ztReDirect::OnStdErr(const char* buffer, int)
{
    splitLines(m_pendingErr, buffer, [this](const ztStringA& line) { keepErrorLine(line); });
}

void ztReDirect::keepErrorLine(const ztStringA& line)
{
    std::string text = line;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    // Blank lines would push useful messages out of the limited tail.
    if (text.empty())
        return;
    // A line of a chatty engine is cut; the log needs its start.
    if (text.size() > 512)
        text.resize(512);
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_errorLines.push_back(std::move(text));
    if (m_errorLines.size() > ErrorTailLines)
        m_errorLines.pop_front();
}

std::string ztReDirect::GetErrorTail() const
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    std::string out;
    for (const std::string& line : m_errorLines) {
        out += line;
        out += '\n';
    }
    return out;
}

void ztReDirect::OnProgressLine(const ztStringA& line)
{
    if (line.size() < ProgressPrefixLength || strncasecmp(line.c_str(), ProgressPrefix, ProgressPrefixLength) != 0)
        return;
    // The line gives seconds: "|Time>>> 12.5" stores 12500000.
    const double us = ztToDouble(line.c_str() + ProgressPrefixLength) * 1e6;
    // A hostile or broken engine line must not make the conversion undefined.
    m_processedUs = std::isfinite(us) && std::fabs(us) < 9.0e18 ? static_cast<int64_t>(us) : 0;
}

void ztReDirect::OnChildExit(int exitCode)
{
    // A last line without a line break is still pending here; it is handled before the owner hears
    // of the exit, so the owner can read it.
    if (!m_pendingOut.empty()) {
        OnProgressLine(m_pendingOut);
        m_pendingOut.clear();
    }
    if (!m_pendingErr.empty()) {
        keepErrorLine(m_pendingErr);
        m_pendingErr.clear();
    }
    if (ztVideoConvertTask* owner = m_owner)
        owner->OnEngineExit(exitCode);
}
