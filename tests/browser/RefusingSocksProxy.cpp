/*
 * Plays the server side of a SOCKS 5 login up to the refusal, never reaching a connection request.
 * Each socket goes through two stages, greeting and login, and carries its own state in the
 * properties "seen" and "greeted", so several connections can be under way at once. start() has to
 * come before use(), which writes the listening port into the settings.
 */
#include "RefusingSocksProxy.h"

#include "XPref_Network.h"

#include <QTcpSocket>

RefusingSocksProxy::RefusingSocksProxy()
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        }
    });
}

void RefusingSocksProxy::use(const QString& user, const QString& password)
{
    XPref_Network* net = XPref_Network::instance();
    net->setProxyType(QStringLiteral("socks5"));
    net->setProxyHost(QStringLiteral("127.0.0.1"));
    net->setProxyPort(QString::number(port()));
    net->setProxyUser(user);
    net->setProxyPassword(password);
    net->notifyDataChanged();
}

void RefusingSocksProxy::answer(QTcpSocket* socket)
{
    // Messages may arrive in pieces, so unread bytes are kept on the socket and joined with the
    // new ones.
    const QByteArray seen = socket->property("seen").toByteArray() + socket->readAll();
    socket->setProperty("seen", seen);
    if (!socket->property("greeted").toBool()) {
        // Version 5, the number of methods, the methods.
        if (seen.size() < 2 || seen.size() < 2 + quint8(seen[1]))
            return;
        const QByteArray methods = seen.mid(2, quint8(seen[1]));
        // Drops just the greeting; bytes after it belong to the login.
        socket->setProperty("seen", seen.mid(2 + methods.size()));
        socket->setProperty("greeted", true);
        if (!methods.contains('\x02')) {
            socket->write("\x05\xff", 2); // no method it takes
            socket->disconnectFromHost();
            return;
        }
        socket->write("\x05\x02", 2); // user name and password
        return;
    }
    // Version 1, then the user name and the password, each after its length.
    if (seen.size() < 2)
        return;
    // For "viewer" and "wrong horse", userEnd is 2 + 6 = 8, where the password length 11 stands,
    // so the message is complete at 8 + 1 + 11 = 20 bytes. The quint8 casts keep lengths above 127
    // from turning negative.
    const int userEnd = 2 + quint8(seen[1]);
    if (seen.size() < userEnd + 1 || seen.size() < userEnd + 1 + quint8(seen[userEnd]))
        return;
    ++logins;
    socket->write("\x01\x01", 2); // refused
    socket->disconnectFromHost();
}
