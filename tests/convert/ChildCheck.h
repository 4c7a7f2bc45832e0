#pragma once

#include <QFile>
#include <QString>
#include <cerrno>
#include <sys/types.h>
#include <sys/wait.h>

namespace ChildCheck {

// True when this process has no child left, not even an unreaped one.
inline bool noChildren()
{
    int status;
    return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

// The state letter of a process (R, S, T, Z ...), or 0 when it is gone.
inline char state(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = f.readAll();
    const int close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() ? text.at(close + 2) : 0;
}

} // namespace ChildCheck
