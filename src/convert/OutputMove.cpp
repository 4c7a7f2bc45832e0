#include "OutputMove.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OutputMove {

Outcome moveWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return Moved;
    if (errno == EEXIST)
        return Taken;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return Failed;
    // A file system without the flag: a new link fails on a taken name
    // just as well, and the old name goes once the new one holds.
    if (::link(source.constData(), target.constData()) != 0)
        return errno == EEXIST ? Taken : Failed;
    ::unlink(source.constData());
    return Moved;
}

Identity identityOf(const QString& path)
{
    Identity id;
    struct stat st;
    if (!path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        id.device = st.st_dev;
        id.inode = st.st_ino;
        id.changeSec = st.st_ctim.tv_sec;
        id.changeNsec = st.st_ctim.tv_nsec;
        id.size = st.st_size;
    }
    return id;
}

} // namespace OutputMove
