/*
 * Counts what a process has read from its TCP connections to one port. Each now() walks the
 * process's open descriptors, asks the kernel about every matching socket and stores the result
 * under the socket's link name. The sum runs over those stored values, so sockets that have closed
 * since still count.
 */
#include "SocketReads.h"

#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

SocketReadCounter::SocketReadCounter(pid_t pid, int serverPort)
    : m_pid(pid)
    , m_port(serverPort)
{
    // The pidfd is needed only to borrow another process's sockets. If opening it fails it stays
    // negative, and isValid() reports that.
    if (m_pid != getpid())
        m_pidfd = int(syscall(SYS_pidfd_open, m_pid, 0));
    if (m_pid != getpid())
        return; // a new process: it has no sockets of before, and may connect at once
    // A first pass collects the matching sockets already open. They go to m_before and their
    // counts are dropped.
    now();
    const QList<QString> open = m_lastBySocket.keys();
    m_before = QSet<QString>(open.begin(), open.end());
    m_lastBySocket.clear();
}

SocketReadCounter::~SocketReadCounter()
{
    if (m_pidfd >= 0)
        close(m_pidfd);
}

bool SocketReadCounter::isValid() const
{
    return m_pid == getpid() || m_pidfd >= 0;
}

qint64 SocketReadCounter::now()
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(m_pid));
    for (const QString& name : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(name));
        if (!target.contains(QLatin1String("socket:")) || m_before.contains(target))
            continue;
        int fd = name.toInt();
        if (m_pid != getpid()) {
            if (m_pidfd < 0)
                continue;
            // Gives a duplicate in this process, which is closed again below; the other process
            // keeps its own.
            fd = int(syscall(SYS_pidfd_getfd, m_pidfd, fd, 0));
            if (fd < 0)
                continue;
        }
        qint64 read = 0;
        if (readOf(fd, &read))
            m_lastBySocket.insert(target, read);
        if (m_pid != getpid())
            close(fd);
    }
    qint64 sum = 0;
    for (qint64 v : qAsConst(m_lastBySocket))
        sum += v;
    return sum;
}

// With 1000 bytes received and 300 still queued, the process has read 700.
bool SocketReadCounter::readOf(int fd, qint64* read) const
{
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 || peer.sin_family != AF_INET
        || ntohs(peer.sin_port) != m_port)
        return false;
    tcp_info info{};
    socklen_t infoLen = sizeof info;
    int queued = 0;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoLen) != 0 || ioctl(fd, FIONREAD, &queued) != 0)
        return false;
    *read = qint64(info.tcpi_bytes_received) - queued;
    return true;
}
