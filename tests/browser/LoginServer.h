#pragma once

#include "TestHttpServer.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>

// A test certificate authority and a server certificate for one host,
// made with the openssl program.
class TestCertificates
{
public:
    bool make(const QString& host);
    QSslCertificate ca() const { return m_ca; }
    QSslCertificate server() const { return m_server; }
    QSslKey key() const { return m_key; }
    QString error() const { return m_error; }

private:
    bool run(const QStringList& args);
    QTemporaryDir m_dir;
    QSslCertificate m_ca;
    QSslCertificate m_server;
    QSslKey m_key;
    QString m_error;
};

// The site's login form over TLS: records each post and answers it with
// the response that is set.
class LoginServer : public QTcpServer
{
    Q_OBJECT
public:
    LoginServer(const QSslCertificate& cert, const QSslKey& key, QObject* parent = nullptr);
    bool start() { return listen(QHostAddress::LocalHost, 0); }

    TestHttpServer::Response response;
    QList<QByteArray> posts;     // request bodies
    QList<QByteArray> requestLines;

protected:
    void incomingConnection(qintptr handle) override;

private:
    QSslCertificate m_cert;
    QSslKey m_key;
};
