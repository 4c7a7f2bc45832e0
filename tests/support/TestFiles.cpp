/*
 * Reads and writes small test files, and lowers the process's file size limit for as long as a
 * FileSizeLimit object lives.
 */
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool TestFiles::write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray TestFiles::read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

FileSizeLimit::FileSizeLimit(rlim_t limit)
{
    getrlimit(RLIMIT_FSIZE, &m_before);
    // The write fails instead of the signal ending the process.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = m_before;
    lower.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lower);
}

FileSizeLimit::~FileSizeLimit()
{
    // The limit goes back before the signal handler, so SIGXFSZ stays ignored while the lower
    // limit is in force.
    setrlimit(RLIMIT_FSIZE, &m_before);
    std::signal(SIGXFSZ, m_oldHandler);
}
