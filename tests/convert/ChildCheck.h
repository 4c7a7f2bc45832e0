#pragma once

#include <QDir>
#include <QFile>
#include <QList>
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

// The processes of a process group (the engine and what it started).
inline QList<pid_t> groupMembers(pid_t group)
{
    QList<pid_t> out;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const pid_t pid = name.toInt(&ok);
        if (!ok)
            continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = f.readAll();
        const int close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        // state, ppid, pgrp, ...
        if (fields.size() > 2 && fields.at(2).toInt() == group && fields.at(0) != "Z")
            out << pid;
    }
    return out;
}

// The number of descriptors this process has open.
inline int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
}

} // namespace ChildCheck
