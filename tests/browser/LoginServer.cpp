/*
 * Makes short-lived certificates with the openssl program and runs a TLS server that answers HTTP
 * requests with a preset response. make() has to succeed before the certificates and the key are
 * of use; the server certificate and key then go to the LoginServer constructor. Each connection
 * carries one request: its bytes are gathered until head and body are complete, then recorded,
 * answered, and the connection is closed.
 */
#include "LoginServer.h"

#include <QFile>
#include <QProcess>
#include <QSslSocket>

// Runs openssl inside the temporary directory, so the bare file names in the arguments land there.
// A run longer than 30 seconds, a crash or a nonzero exit code counts as failure, and the
// program's error output is kept for error().
bool TestCertificates::run(const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(m_dir.path());
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

bool TestCertificates::make(const QString& host)
{
    const QString san = QStringLiteral("subjectAltName=DNS:%1").arg(host);
    // The order matters: signing needs the authority's key and certificate as well as the server's
    // request, so both are made first.
    if (!run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Clipfetch Test CA",
              "-keyout", "ca.key", "-out", "ca.pem"})
        || !run({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + host, "-keyout", "server.key", "-out",
                 "server.csr"}))
        return false;
    // The host name is passed again in an extension file, because signing a request this way does
    // not by itself add a subjectAltName, which TLS clients match the host against.
    QFile ext(m_dir.filePath(QStringLiteral("ext.cnf")));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write(san.toUtf8() + "\n");
    ext.close();
    if (!run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days", "2",
              "-extfile", "ext.cnf", "-out", "server.pem"}))
        return false;

    // A file that cannot be opened gives empty bytes, hence a null certificate or key, which the
    // final check turns into false.
    const auto read = [this](const char* name) {
        QFile f(m_dir.filePath(QString::fromLatin1(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    m_ca = QSslCertificate(read("ca.pem"));
    m_server = QSslCertificate(read("server.pem"));
    m_key = QSslKey(read("server.key"), QSsl::Rsa);
    return !m_ca.isNull() && !m_server.isNull() && !m_key.isNull();
}

LoginServer::LoginServer(const QSslCertificate& cert, const QSslKey& key, QObject* parent)
    : QTcpServer(parent)
    , m_cert(cert)
    , m_key(key)
{
}

void LoginServer::incomingConnection(qintptr handle)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_cert);
    socket->setPrivateKey(m_key);
    // Shared by both handlers below for the life of the connection, since a request may arrive in
    // several pieces.
    auto* buffer = new QByteArray;
    connect(socket, &QSslSocket::disconnected, socket, [socket, buffer] {
        delete buffer;
        socket->deleteLater();
    });
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        const int headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QByteArray head = buffer->left(headerEnd);
        const int at = head.toLower().indexOf("content-length:");
        // The name with its colon is 15 characters, so "Content-Length: 27" leaves " 27", trimmed
        // to 27. Without the header the body counts as empty. With 100 bytes before the blank
        // line, the request is complete at 100 + 4 + 27 = 131 bytes.
        const int length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toInt();
        if (buffer->size() < headerEnd + 4 + length)
            return;
        requestLines.append(head.left(head.indexOf('\r')));
        posts.append(buffer->mid(headerEnd + 4, length));
        buffer->clear();
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Answer\r\n";
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        for (const auto& h : response.headers)
            out += h.first + ": " + h.second + "\r\n";
        out += "Connection: close\r\n";
        out += "\r\n" + response.body;
        socket->write(out);
        // Closes only after the pending answer has been written.
        socket->disconnectFromHost();
    });
    // Comes last, so that certificate, key and handlers are in place before the handshake.
    socket->startServerEncryption();
}
