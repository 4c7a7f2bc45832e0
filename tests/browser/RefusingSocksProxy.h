#pragma once

#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A SOCKS 5 proxy that wants a user name and password and refuses every
// one it is sent, as dante does with a wrong password. It serves on the
// test's own thread, which runs its event loop while the program waits.
class RefusingSocksProxy : public QObject
{
public:
    RefusingSocksProxy();
    bool start() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }
    // Points the network settings at this proxy with the given login.
    void use(const QString& user, const QString& password);

    int logins = 0; // user name and password pairs it refused

private:
    void answer(QTcpSocket* socket);

    QTcpServer m_server;
};
