#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <sys/types.h>

// What a process took off its TCP connections to one server port, asked of
// each socket itself: the bytes it received less those still waiting in its
// queue. Each socket answers atomically, unlike /proc/net/tcp read against
// the server's own count. Another process's sockets are borrowed with
// pidfd_getfd (a child of ours may be asked). A socket that closes keeps
// counting with its last value. In our own process, sockets open before
// the counter was made never count: a new server may get the port of one
// that is gone while a connection to that one is still closing.
class SocketReadCounter
{
public:
    SocketReadCounter(pid_t pid, int serverPort);
    ~SocketReadCounter();
    SocketReadCounter(const SocketReadCounter&) = delete;
    SocketReadCounter& operator=(const SocketReadCounter&) = delete;

    // False when the process's sockets cannot be asked.
    bool isValid() const;
    qint64 now();

private:
    bool readOf(int fd, qint64* read) const;

    pid_t m_pid;
    int m_port;
    int m_pidfd = -1;
    QHash<QString, qint64> m_lastBySocket;
    QSet<QString> m_before;
};
