#pragma once

#include <QByteArray>
#include <QString>

#include <csignal>
#include <sys/resource.h>

// Small file fixtures for tests.
namespace TestFiles {
// Writes data to path, making the missing folders; false when it cannot.
bool write(const QString& path, const QByteArray& data = QByteArrayLiteral("x"));
// The bytes of the file at path; empty when it cannot be read.
QByteArray read(const QString& path);
}

// While it lives, this process's writes beyond limit bytes of a file fail
// (EFBIG) as on a full disk, in every thread.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_before{};
    void (*m_oldHandler)(int) = SIG_DFL;
};
