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
}

void ztReDirect::OnStdOut(const char* buffer, int)
{
    splitLines(m_pendingOut, buffer, [this](const ztStringA& line) { OnProgressLine(line); });
}

void ztReDirect::OnStdErr(const char* buffer, int)
{
    splitLines(m_pendingErr, buffer, [](const ztStringA&) {});
}

void ztReDirect::OnProgressLine(const ztStringA& line)
{
    if (line.size() < ProgressPrefixLength || strncasecmp(line.c_str(), ProgressPrefix, ProgressPrefixLength) != 0)
        return;
    const double us = ztToDouble(line.c_str() + ProgressPrefixLength) * 1e6;
    // A hostile or broken engine line must not make the conversion undefined.
    m_processedUs = std::isfinite(us) && std::fabs(us) < 9.0e18 ? static_cast<int64_t>(us) : 0;
}

void ztReDirect::OnChildExit(int exitCode)
{
    if (!m_pendingOut.empty()) {
        OnProgressLine(m_pendingOut);
        m_pendingOut.clear();
    }
    m_pendingErr.clear();
    if (ztVideoConvertTask* owner = m_owner)
        owner->OnEngineExit(exitCode);
}
