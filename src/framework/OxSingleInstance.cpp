#include "OxSingleInstance.h"

#include "Ox.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// A sender that stalls mid-frame is cut off after this.
const int ReadTimeoutMs = 10000;

bool ownedByUs(const QString& path) { return QFileInfo(path).ownerId() == uint(::getuid()); }

// A real folder (not a link to one) of our user: nobody else can put
// anything in our way there, nor replace what we put there.
bool isOwnFolder(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The user's runtime folder; without one, a folder of the user's own in the
// shared temporary folder. One of that name that is not ours is left as it
// is (and the start stops, see isRunning).
QString socketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isOwnFolder(runtime) && QFileInfo(runtime).isWritable())
        return runtime;
    const QString own = QDir::tempPath() + QStringLiteral("/clipfetch-") + QString::number(::getuid());
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST)
        qWarning("Cannot make %s", qPrintable(own));
    if (isOwnFolder(own))
        QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return own;
}

// Clears what a crash or a stray program left at the socket's path, when
// it is plainly ours: a socket, file or link of our user, or an empty folder
// of our user. Anything else stays for the user to look at.
bool clearLeftover(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return errno == ENOENT;
    if (st.st_uid != ::getuid())
        return false;
    if (S_ISDIR(st.st_mode))
        return ::rmdir(native.constData()) == 0;
    return ::unlink(native.constData()) == 0;
}

// Whether a program listens at the socket. A connection waits in the
// listener's queue until it is taken, so one that hangs fills its queue
// and is then found full, not missing.
enum class Listener { None, Listening, QueueFull };

Listener probe(const QString& name)
{
    // A socket of another user is never taken for ours.
    if (QFileInfo::exists(name) && !ownedByUs(name))
        return Listener::None;
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(name);
    if (size_t(native.size()) >= sizeof(addr.sun_path))
        return Listener::None;
    memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Listener::None;
    const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    const int error = errno;
    ::close(fd);
    if (result == 0)
        return Listener::Listening;
    return error == EAGAIN ? Listener::QueueFull : Listener::None;
}
}

OxSingleInstance::OxSingleInstance(const QString& key, QObject* parent)
    : QObject(parent)
    , m_serverName(serverNameFor(key))
{
}

OxSingleInstance::~OxSingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file
}

QString OxSingleInstance::serverNameFor(const QString& key)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(key.toUtf8());
    hash.addData("\n", 1);
    hash.addData(QByteArray::number(qulonglong(::getuid())));
    hash.addData("\n", 1);
    hash.addData(QDir(Ox::appDataPath()).canonicalPath().toUtf8());
    const QString id = QString::fromLatin1(hash.result().toHex().left(16));
    return socketFolder() + QStringLiteral("/clipfetch-") + id;
}

bool OxSingleInstance::isListening() const { return m_server && m_server->isListening(); }

bool OxSingleInstance::isRunning()
{
    if (isListening())
        return false;
    const QString folder = QFileInfo(m_serverName).path();
    if (!isOwnFolder(folder)) {
        qWarning("%s is not a folder of this user", qPrintable(folder));
        m_blockedBy = folder;
        return true;
    }
    // Two starts at once must not both decide they are first.
    QLockFile lock(m_serverName + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    lock.tryLock(5000);
    // Found running; one that hangs does not take the request, which
    // sendMessage tells.
    if (probe(m_serverName) != Listener::None)
        return true;
    if (listen())
        return false;
    // Without our socket a second start would not find us and would run on
    // the same task files: this start does not go on.
    m_blockedBy = m_serverName;
    return true;
}

bool OxSingleInstance::listen()
{
    // Nobody answered the probe: what is at the path is left from a crash.
    // The user-only socket is made beside the path and renamed over it,
    // which would replace anything there: the path is cleared first, and
    // only of what is plainly ours.
    if (!clearLeftover(m_serverName)) {
        qWarning("Cannot listen on %s: something that is not ours is in the way", qPrintable(m_serverName));
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverName)) {
        qWarning("Cannot listen on %s: %s", qPrintable(m_serverName), qPrintable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &OxSingleInstance::acceptConnection);
    return true;
}

void OxSingleInstance::acceptConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(ReadTimeoutMs, socket, [socket] { socket->abort(); });
        readFrom(socket);
    }
}

void OxSingleInstance::readFrom(QLocalSocket* socket)
{
    if (socket->property("done").toBool())
        return;
    if (socket->bytesAvailable() < 4)
        return;
    char head[4];
    socket->peek(head, 4);
    const quint32 size = qFromBigEndian<quint32>(head);
    if (size > quint32(MaxMessageBytes)) {
        qWarning("Start message of %u bytes refused", size);
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(4 + size))
        return;
    socket->read(4);
    const QString message = QString::fromUtf8(socket->read(size));
    socket->setProperty("done", true);
    socket->write("\1", 1);
    socket->flush();
    socket->disconnectFromServer();
    emit messageReceived(message);
}

bool OxSingleInstance::sendMessage(const QString& message, int timeoutMs)
{
    const QByteArray body = message.toUtf8();
    if (body.size() > MaxMessageBytes)
        return false;
    if (!ownedByUs(m_serverName))
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    char head[4];
    qToBigEndian<quint32>(quint32(body.size()), head);
    socket.write(head, 4);
    socket.write(body);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.read(1) == QByteArray("\1", 1);
}
