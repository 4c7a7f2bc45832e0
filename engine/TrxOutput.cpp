/*
 * Claims the output name before ffmpeg runs and keeps the device and inode of the new file, so
 * discard() can tell it from a file put there later. A numbered sequence has no single file, so
 * none is made for it.
 */
#include "TrxOutput.h"

#include <cctype>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool isSequencePattern(const std::string& path)
{
    // For a%%b%03d the first two percent signs lead to no d; the third skips 03 and finds it.
    for (size_t p = path.find('%'); p != std::string::npos; p = path.find('%', p + 1)) {
        size_t q = p + 1;
        while (q < path.size() && std::isdigit(static_cast<unsigned char>(path[q])))
            ++q;
        if (q < path.size() && path[q] == 'd')
            return true;
    }
    return false;
}

TrxOutput::TrxOutput(const std::string& path)
    : m_path(path)
{
    if (isSequencePattern(path))
        return;
    // O_EXCL: the name is free now, or the file is not ours.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        m_madeHere = true;
        m_device = st.st_dev;
        m_inode = st.st_ino;
    } else {
        ::unlink(path.c_str()); // cannot be told from another file later
    }
    ::close(fd);
}

bool TrxOutput::complete() const
{
    if (isSequencePattern(m_path))
        return true;
    struct stat st {};
    return ::stat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

void TrxOutput::discard()
{
    if (!m_madeHere)
        return;
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link put there since does not match.
    if (::lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode)
        ::unlink(m_path.c_str());
    m_madeHere = false;
}
