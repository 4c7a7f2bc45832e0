/*
 * Works on files by name without following a link that sits at the name, and replaces whole files
 * in one step. The OwnFiles functions look at a name with lstat, and the two that open a file go
 * through openPlain, which checks again after opening. WholeFileWriter collects its bytes in a
 * temporary file beside the target: open, then write as often as needed, then commit to rename it
 * into place. Without a successful commit the target keeps its old content.
 */
#include "OwnFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

// False for an empty path or when lstat fails; st may be read only after true. A link is described
// itself, not what it points to.
bool lstatOf(const QString& path, struct stat* st) { return !path.isEmpty() && ::lstat(nativePath(path).constData(), st) == 0; }

// Translates Qt's flags bit by bit, as their values differ from the system's: ReadOwner,
// WriteOwner, ReadGroup and ReadOther together give 0644.
mode_t modeOf(QFileDevice::Permissions p)
{
    mode_t mode = 0;
    const struct {
        QFileDevice::Permission permission;
        mode_t bit;
    } bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH},
    };
    for (const auto& b : bits) {
        if (p.testFlag(b.permission))
            mode |= b.bit;
    }
    return mode;
}

// Opens the name without following a link there and without blocking on
// a pipe; only a plain file is kept open.
int openPlain(const QString& path, int flags, mode_t mode = 0)
{
    struct stat before;
    const bool existed = lstatOf(path, &before);
    // Refused before opening, since opening a device or pipe can itself have effects. ELOOP is
    // also what open with O_NOFOLLOW reports for a link.
    if (existed && !S_ISREG(before.st_mode)) {
        errno = S_ISLNK(before.st_mode) ? ELOOP : EINVAL;
        return -1;
    }
    // O_NOFOLLOW and O_NONBLOCK cover a link or pipe put at the name after the check above.
    // O_NONBLOCK is taken off again once the file is known to be plain.
    const int fd = ::open(nativePath(path).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    struct stat after;
    // What was opened must be the plain file the name held a moment
    // before (or a new one), not something swapped in between.
    const bool same = ::fstat(fd, &after) == 0 && S_ISREG(after.st_mode)
        && (!existed || (after.st_dev == before.st_dev && after.st_ino == before.st_ino));
    if (!same) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

namespace OwnFiles {

bool openForUpdate(QFile& file, const QString& path)
{
    const int fd = openPlain(path, O_RDWR | O_CREAT, 0666);
    if (fd < 0)
        return false;
    // The QFile owns the descriptor only once this open succeeds; until then it must be closed by
    // hand.
    if (!file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool isPlainFile(const QString& path)
{
    struct stat st;
    return lstatOf(path, &st) && S_ISREG(st.st_mode);
}

// An empty file gives 0; -1 means there is no plain file at the name, links included.
qint64 plainFileSize(const QString& path)
{
    struct stat st;
    return lstatOf(path, &st) && S_ISREG(st.st_mode) ? qint64(st.st_size) : -1;
}

QByteArray plainFileHead(const QString& path, int maxBytes)
{
    const int fd = openPlain(path, O_RDONLY);
    if (fd < 0)
        return QByteArray();
    QByteArray head(qMax(0, maxBytes), '\0');
    qint64 got = 0;
    // One read may return less than asked, so it repeats until the buffer is full, the file ends
    // or an error occurs. What was read before an error is still returned.
    while (got < head.size()) {
        const ssize_t n = ::read(fd, head.data() + got, size_t(head.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    head.truncate(int(got));
    return head;
}

// The kernel checks for the target and renames in one step, so no other process can create the
// target in between. An existing target gives false and both files stay.
bool renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = nativePath(from);
    const QByteArray target = nativePath(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two errors mean the flag or the call is not supported; any other is a real
    // failure, such as a target that exists.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link is never made over
    // anything, and the old name then goes.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

bool removeLink(const QString& path)
{
    struct stat st;
    if (!lstatOf(path, &st) || !S_ISLNK(st.st_mode))
        return true;
    // ENOENT counts as success: the link went away between the check and the unlink.
    return ::unlink(nativePath(path).constData()) == 0 || errno == ENOENT;
}

bool restrictToOwner(const QString& path)
{
    struct stat st;
    if (!lstatOf(path, &st) || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return false;
    // A directory keeps the execute bit, without which its owner could not enter it.
    return ::chmod(nativePath(path).constData(), S_ISDIR(st.st_mode) ? 0700 : 0600) == 0;
}

} // namespace OwnFiles

WholeFileWriter::WholeFileWriter(const QString& path)
    : m_path(path)
{
}

// A file that was never committed is dropped with its writer.
WholeFileWriter::~WholeFileWriter() { cancel(); }

void WholeFileWriter::setFileName(const QString& path)
{
    cancel();
    m_path = path;
}

bool WholeFileWriter::open(QFileDevice::Permissions permissions)
{
    cancel();
    m_failed = false;
    if (m_path.isEmpty())
        return false;
    // Made new beside the name (never through a link): the rename on
    // commit is then within one file system.
    QByteArray name = nativePath(m_path) + ".XXXXXX";
    // mkostemp replaces the X's in name itself, so name holds the real path afterwards.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    m_tempPath = QFile::decodeName(name);
    // The temporary file starts out readable by its owner only; fchmod sets the wanted mode
    // exactly, without the umask taking bits away.
    if (::fchmod(fd, modeOf(permissions)) != 0 || !m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(name.constData());
        m_tempPath.clear();
        return false;
    }
    return true;
}

bool WholeFileWriter::write(const QByteArray& data)
{
    if (!m_file.isOpen() || m_failed)
        return false;
    // A short write counts as failed, and the failure sticks: later writes are refused and commit
    // gives up, so a file with a gap never reaches the name.
    if (m_file.write(data) != data.size())
        m_failed = true;
    return !m_failed;
}

bool WholeFileWriter::commit()
{
    if (!m_file.isOpen())
        return false;
    // The bytes must be on disk before the rename, or a crash could leave the name pointing at an
    // incomplete file. flush empties QFile's own buffer first, as fsync sees only what the kernel
    // already has.
    const bool written = !m_failed && m_file.flush() && ::fsync(m_file.handle()) == 0;
    m_file.close();
    // rename() puts the file in the name's place: a link there is
    // replaced, never followed.
    if (!written || ::rename(nativePath(m_tempPath).constData(), nativePath(m_path).constData()) != 0) {
        ::unlink(nativePath(m_tempPath).constData());
        m_tempPath.clear();
        return false;
    }
    // The temporary name no longer exists, so clearing it keeps a later cancel from unlinking it.
    m_tempPath.clear();
    return true;
}

// Can be called in any state: with nothing open and no temporary path it only resets the failure
// flag.
void WholeFileWriter::cancel()
{
    if (m_file.isOpen())
        m_file.close();
    if (!m_tempPath.isEmpty())
        ::unlink(nativePath(m_tempPath).constData());
    m_tempPath.clear();
    m_failed = false;
}
