/*
 * An HTTP server and proxy for tests, running on a thread of its own. The worker accepts
 * connections there, and each one reads a request, logs it, looks up its handler and sends the
 * answer, if wanted slowed, cut short or stalled; CONNECT requests become tunnels to local ports.
 * Routes, tunnels and the log are shared with the test's thread under one mutex, while sockets and
 * traffic counts belong to the server thread and are asked for through blocking calls. start()
 * must come before url(), which needs the port.
 */
#include "TestHttpServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <memory>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Used only when the response brings no reason of its own. Codes not listed get a neutral word, so
// the status line stays well formed.
QByteArray reasonFor(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Chunk sizes are written in hex. A body of 5000 bytes becomes a chunk marked 1000 with 4096 bytes
// and one marked 388 with 904, then the closing zero chunk. An empty body gives the closing chunk
// alone.
QByteArray chunkEncode(const QByteArray& body)
{
    QByteArray out;
    const int step = 4096;
    for (int pos = 0; pos < body.size(); pos += step) {
        const QByteArray part = body.mid(pos, step);
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    out += "0\r\n\r\n";
    return out;
}

} // namespace

class TestHttpConnection;

// What the open connections' peers acknowledged, plus what closed ones did.
struct TestHttpTraffic
{
    // Connections enter themselves on construction and leave on destruction.
    QSet<TestHttpConnection*> open;
    qint64 closedAcked = 0;
};

// One accepted connection: reads one request, answers it, closes.
// Lives on the server thread.
class TestHttpConnection : public QObject
{
public:
    TestHttpConnection(QObject* parent, TestHttpServer* owner, QTcpSocket* socket, const QElapsedTimer& clock,
                       TestHttpTraffic* traffic)
        : QObject(parent), m_owner(owner), m_socket(socket), m_clock(clock), m_traffic(traffic)
    {
        // The traffic record and the clock belong to the worker, which therefore has to outlive
        // its connections.
        m_traffic->open.insert(this);
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadable(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { finish(); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
        m_pace.setInterval(10);
        connect(&m_pace, &QTimer::timeout, this, [this] { pump(); });
    }

    ~TestHttpConnection() override
    {
        // Leaving the open set and adding to the closed total happen together, so the bytes are
        // not counted twice. The socket is a child object and still exists at this point.
        m_traffic->open.remove(this);
        m_traffic->closedAcked += acked();
    }

    // Bytes the peer's TCP acknowledged (it has them, read or not).
    qint64 acked()
    {
        // Once the socket is closed there is no descriptor to ask, and the last value read stands.
        const qintptr fd = m_socket ? m_socket->socketDescriptor() : -1;
        tcp_info info{};
        socklen_t len = sizeof info;
        if (fd >= 0 && getsockopt(int(fd), IPPROTO_TCP, TCP_INFO, &info, &len) == 0)
            m_acked = qint64(info.tcpi_bytes_acked);
        return m_acked;
    }

private:
    void onReadable()
    {
        // After a CONNECT the connection only passes bytes on and no longer looks for requests.
        if (m_tunnel) {
            m_tunnel->write(m_socket->readAll());
            return;
        }
        // One request per connection: whatever arrives after it is left unread.
        if (m_answered)
            return;
        m_buffer += m_socket->readAll();
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // The rest of the body may come in later reads, so the head is parsed only once. The
        // request's time is thus the moment its head was complete.
        if (!m_headParsed) {
            parseHead(m_buffer.left(end));
            m_headParsed = true;
        }
        // Without the header this is 0, and the request is complete with its head.
        const qint64 length = m_request.header("content-length").toLongLong();
        // The body starts four bytes after the end of the head. With the head ending at 50 and a
        // length of 10, the buffer must hold 64 bytes.
        if (m_buffer.size() - (end + 4) < length)
            return;
        m_request.body = m_buffer.mid(end + 4, int(length));
        m_answered = true;
        if (m_request.method == "CONNECT") {
            openTunnel();
            return;
        }
        // Logged before the handler runs, so a client that has its answer can rely on the request
        // being in requests().
        m_owner->record(m_request);
        const TestHttpServer::Handler handler = m_owner->handlerFor(m_request);
        const TestHttpServer::Response response = handler
            ? handler(m_request)
            : TestHttpServer::Response::withStatus(404, "no route");
        answer(response);
    }

    // Header names are stored in lower case, so lookups have to use lower case too. Lines without
    // a colon, or with nothing before it, are skipped.
    void parseHead(const QByteArray& head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        m_request.method = first.value(0);
        m_request.target = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon > 0)
                m_request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        m_request.receivedMs = m_clock.elapsed();
        // The target is only host and port here. The scheme is added so that QUrl can split it,
        // and openTunnel() can then look up the bare host.
        if (m_request.method == "CONNECT") {
            m_request.url = QUrl(QStringLiteral("https://") + QString::fromLatin1(m_request.target));
        } else if (m_request.target.startsWith('/')) {
            QByteArray host = m_request.header("host");
            if (host.isEmpty())
                host = "127.0.0.1";
            m_request.url = QUrl(QStringLiteral("http://") + QString::fromLatin1(host + m_request.target));
        } else {
            // A full address in the request line is what a client sends to a proxy.
            m_request.url = QUrl(QString::fromLatin1(m_request.target));
            m_request.viaProxy = true;
        }
    }

    void openTunnel()
    {
        m_owner->record(m_request);
        const quint16 port = m_owner->tunnelPort(m_request.url.host());
        // A host without a registered tunnel is refused here; nothing is ever passed on to the
        // real network.
        if (port == 0) {
            m_socket->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            m_socket->disconnectFromHost();
            return;
        }
        m_tunnel = new QTcpSocket(this);
        // The client hears of success only once the local end is connected. Bytes that arrived
        // together with the CONNECT are already in m_buffer and have to be passed on from there.
        connect(m_tunnel, &QTcpSocket::connected, this, [this] {
            m_socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
            const QByteArray early = m_buffer.mid(m_buffer.indexOf("\r\n\r\n") + 4);
            if (!early.isEmpty())
                m_tunnel->write(early);
        });
        connect(m_tunnel, &QTcpSocket::readyRead, this, [this] { m_socket->write(m_tunnel->readAll()); });
        connect(m_tunnel, &QTcpSocket::disconnected, this, [this] { m_socket->disconnectFromHost(); });
        // Together with the line above, this closes each side when the other one goes.
        connect(m_socket, &QTcpSocket::disconnected, m_tunnel, &QTcpSocket::disconnectFromHost);
        m_tunnel->connectToHost(QStringLiteral("127.0.0.1"), port);
    }

    void answer(const TestHttpServer::Response& response)
    {
        // Drops the connection without sending a byte. abort() may already have led to finish()
        // through the disconnected signal; a second deleteLater() does no harm.
        if (response.noAnswer) {
            m_socket->abort();
            finish();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
            + (response.reason.isEmpty() ? reasonFor(response.status) : response.reason) + "\r\n";
        for (const auto& h : response.headers)
            head += h.first + ": " + h.second + "\r\n";
        QByteArray body = response.body;
        // Chunked wins over a length, as the two exclude each other. With neither, only the close
        // of the connection marks the end of the body.
        if (response.chunked) {
            head += "Transfer-Encoding: chunked\r\n";
            body = chunkEncode(body);
        } else if (response.contentLength) {
            // The length is that of the full body, even if less is sent: with 1000 bytes and a cut
            // after 300, the client is promised 1000 and sees the connection end early. A HEAD
            // answer keeps the length as well.
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        if (m_request.method == "HEAD")
            body.clear();
        // Counts the bytes as sent, so for a chunked answer the chunk marks are included. A
        // negative value means no cut.
        if (response.cutAfter >= 0 && response.cutAfter < body.size())
            body.truncate(int(response.cutAfter));
        m_head = head;
        m_body = body;
        m_rate = response.bytesPerSecond;
        m_stallAt = response.stallAfter;
        if (response.delayMs > 0)
            QTimer::singleShot(response.delayMs, this, [this] { beginSending(); });
        else
            beginSending();
    }

    void beginSending()
    {
        // The client may have left during the delay.
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        m_socket->write(m_head);
        m_sending = true;
        // The rate is measured from here and covers the body only; the head goes out at once.
        m_sendClock.start();
        if (m_rate > 0)
            m_pace.start();
        pump();
    }

    // Feeds the socket without queueing more than a little at a time, at
    // the response's rate when it has one.
    void pump()
    {
        // bytesWritten also fires for the head's or a tunnel's bytes, and after the last piece,
        // when there is nothing to feed.
        if (!m_sending)
            return;
        const qint64 highWater = 1 << 20;
        // Queues pieces of at most 256 KiB while less than 1 MiB is waiting. bytesWritten calls
        // pump() again as the socket drains.
        while (m_sent < m_body.size() && m_socket->bytesToWrite() < highWater) {
            qint64 room = qMin<qint64>(m_body.size() - m_sent, 256 * 1024);
            if (m_stallAt >= 0) {
                // The connection stays open without sending more. A stall point at or beyond the
                // end of the body has no effect, because the loop ends first.
                if (m_sent >= m_stallAt)
                    return; // silent from here on; the client gives up
                room = qMin(room, m_stallAt - m_sent);
            }
            if (m_rate > 0) {
                // What the rate permits by now, less what was sent: at 10000 bytes a second, after
                // 250 ms and 2000 bytes, 500 more may go. If nothing is due, the 10 ms timer tries
                // again.
                const qint64 allowed = m_sendClock.elapsed() * m_rate / 1000 - m_sent;
                if (allowed <= 0)
                    return;
                room = qMin(room, allowed);
            }
            m_socket->write(m_body.constData() + m_sent, room);
            m_sent += room;
        }
        // True at once for an empty body, so a HEAD answer closes right after its head.
        // disconnectFromHost() still sends what is queued before it closes.
        if (m_sent >= m_body.size()) {
            m_sending = false;
            m_pace.stop();
            m_socket->disconnectFromHost();
        }
    }

    // Runs from the socket's own signal, so the connection, which owns that socket, must not be
    // deleted on the spot; deleteLater() waits for the event loop.
    void finish()
    {
        acked();
        m_sending = false;
        m_pace.stop();
        deleteLater();
    }

    TestHttpServer* m_owner;
    QTcpSocket* m_socket;
    QTcpSocket* m_tunnel = nullptr;
    const QElapsedTimer& m_clock;
    QByteArray m_buffer;
    bool m_headParsed = false;
    bool m_answered = false;
    TestHttpServer::Request m_request;
    QByteArray m_head;
    QByteArray m_body;
    qint64 m_sent = 0;
    int m_rate = 0;
    qint64 m_stallAt = -1;
    bool m_sending = false;
    QElapsedTimer m_sendClock;
    QTimer m_pace;
    TestHttpTraffic* m_traffic;
    qint64 m_acked = 0;
};

class TestHttpWorker : public QObject
{
public:
    explicit TestHttpWorker(TestHttpServer* owner) : m_owner(owner) {}
    // The connections go before the record of their traffic does.
    ~TestHttpWorker() override
    {
        // A copy, because each destructor removes its connection from the original set while this
        // loop runs.
        const QSet<TestHttpConnection*> open = m_traffic.open;
        qDeleteAll(open);
    }

    // Has to run on the server thread, so that the listening socket and its connections live
    // there. Port 0 lets the system pick a free one; a result of 0 means that listening failed.
    quint16 listen()
    {
        m_clock.start();
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return 0;
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so all of them are taken.
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                new TestHttpConnection(this, m_owner, socket, m_clock, &m_traffic);
        });
        return m_server->serverPort();
    }

    qint64 elapsed() const { return m_clock.elapsed(); }

    qint64 bytesAcked()
    {
        qint64 sum = m_traffic.closedAcked;
        for (TestHttpConnection* c : qAsConst(m_traffic.open))
            sum += c->acked();
        return sum;
    }
    int openConnections() const { return m_traffic.open.size(); }

private:
    TestHttpServer* m_owner;
    QTcpServer* m_server = nullptr;
    QElapsedTimer m_clock;
    TestHttpTraffic m_traffic;
};

TestHttpServer::Response TestHttpServer::Response::ok(const QByteArray& body, const QByteArray& contentType)
{
    return withStatus(200, body, contentType);
}

TestHttpServer::Response TestHttpServer::Response::withStatus(int code, const QByteArray& body,
                                                          const QByteArray& contentType)
{
    Response r;
    r.status = code;
    r.body = body;
    if (!contentType.isEmpty())
        r.header("Content-Type", contentType);
    return r;
}

TestHttpServer::Response TestHttpServer::Response::redirect(int code, const QByteArray& location,
                                                            const QByteArray& body)
{
    // A redirect without a body gets no Content-Type either.
    Response r = withStatus(code, body, body.isEmpty() ? QByteArray() : QByteArray("text/html"));
    r.header("Location", location);
    return r;
}

// Understands a single range with a start. For 100 bytes of data, "bytes=90-" and "bytes=90-500"
// both give bytes 90 to 99 with status 206, and "bytes=100-" gives 416. Other forms, such as
// "bytes=-10" or several ranges, get the whole data with status 200.
TestHttpServer::Response TestHttpServer::Response::ranged(const Request& request, const QByteArray& data,
                                                          const QByteArray& contentType, bool honourRange)
{
    static const QRegularExpression rangeRe(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const QRegularExpressionMatch m = rangeRe.match(QString::fromLatin1(request.header("range")));
    if (!honourRange || !m.hasMatch())
        return ok(data, contentType).header("Accept-Ranges", honourRange ? "bytes" : "none");
    const qint64 first = m.captured(1).toLongLong();
    qint64 last = m.captured(2).isEmpty() ? data.size() - 1 : m.captured(2).toLongLong();
    last = qMin<qint64>(last, data.size() - 1);
    // Empty data has no valid range, so any range request for it ends here.
    if (first >= data.size() || first > last) {
        Response r = withStatus(416, QByteArray(), QByteArray());
        r.header("Content-Range", "bytes */" + QByteArray::number(data.size()));
        return r;
    }
    Response r = withStatus(206, data.mid(int(first), int(last - first + 1)), contentType);
    r.header("Accept-Ranges", "bytes");
    r.header("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                 + QByteArray::number(data.size()));
    return r;
}

TestHttpServer::TestHttpServer(QObject* parent)
    : QObject(parent)
{
}

TestHttpServer::~TestHttpServer()
{
    stop();
}

bool TestHttpServer::start()
{
    // A second call starts nothing new. After a failed start it keeps returning false until stop()
    // has cleared the thread.
    if (m_thread)
        return m_port != 0;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("TestHttpServer"));
    // Made without a parent, since an object with one cannot be moved to another thread.
    m_worker = new TestHttpWorker(this);
    m_worker->moveToThread(m_thread);
    m_thread->start();
    QSemaphore ready;
    quint16 port = 0;
    // Runs listen() in the server thread's event loop. Waiting on the semaphore keeps the captured
    // locals alive and makes the port known before start() returns.
    QMetaObject::invokeMethod(m_worker, [&] {
        port = m_worker->listen();
        ready.release();
    });
    ready.acquire();
    m_port = port;
    return m_port != 0;
}

// Must not be called from a handler: that runs on the server thread, and the blocking call would
// wait for itself. The same goes for bytesAcked() and openConnections().
void TestHttpServer::stop()
{
    if (!m_thread)
        return;
    TestHttpWorker* worker = m_worker;
    // The worker is deleted on the thread where its sockets and timers live, and before that
    // thread's event loop ends.
    QMetaObject::invokeMethod(worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_worker = nullptr;
    m_port = 0;
}

// Covers open and closed connections of the running server. After stop() the record is gone and
// the answer is 0.
qint64 TestHttpServer::bytesAcked() const
{
    qint64 sum = 0;
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, [&] { sum = m_worker->bytesAcked(); }, Qt::BlockingQueuedConnection);
    return sum;
}

int TestHttpServer::openConnections() const
{
    int n = 0;
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, [&] { n = m_worker->openConnections(); }, Qt::BlockingQueuedConnection);
    return n;
}

QUrl TestHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

QString TestHttpServer::keyOf(const QString& key)
{
    if (key.startsWith(QLatin1Char('/')))
        return key;
    const QUrl u(key);
    return u.host().toLower() + u.path();
}

// Replaces an earlier route with the same key, and may be called while the server runs.
void TestHttpServer::route(const QString& key, const Handler& handler)
{
    QMutexLocker lock(&m_mutex);
    m_routes.insert(keyOf(key), handler);
}

void TestHttpServer::route(const QString& key, const Response& response)
{
    route(key, Handler([response](const Request&) { return response; }));
}

// Gives the responses in turn and then repeats the last: with two, a third request gets the second
// again. The counter is shared because copies of the handler must advance together. An empty list
// gives default responses.
void TestHttpServer::route(const QString& key, const QList<Response>& responses)
{
    auto next = std::make_shared<QAtomicInt>(0);
    route(key, Handler([responses, next](const Request&) {
        const int i = next->fetchAndAddOrdered(1);
        return responses.value(qMin(i, responses.size() - 1));
    }));
}

// From shape only the timing, cutting and framing fields and the extra headers are taken. Status
// and body come from ranged().
void TestHttpServer::routeData(const QString& key, const QByteArray& data, const QByteArray& contentType,
                               bool honourRange, const Response& shape)
{
    route(key, Handler([=](const Request& request) {
        Response r = Response::ranged(request, data, contentType, honourRange);
        r.cutAfter = shape.cutAfter;
        r.delayMs = shape.delayMs;
        r.bytesPerSecond = shape.bytesPerSecond;
        r.stallAfter = shape.stallAfter;
        r.chunked = shape.chunked;
        r.contentLength = shape.contentLength;
        r.headers += shape.headers;
        return r;
    }));
}

// The file is read once, when the route is made, so later changes to it are not served. An
// unreadable file is served as empty data.
void TestHttpServer::routeFile(const QString& key, const QString& filePath, const QByteArray& contentType)
{
    QFile file(filePath);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    routeData(key, data, contentType);
}

void TestHttpServer::removeRoute(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    m_routes.remove(keyOf(key));
}

void TestHttpServer::clearRoutes()
{
    QMutexLocker lock(&m_mutex);
    m_routes.clear();
}

void TestHttpServer::tunnel(const QString& host, quint16 localPort)
{
    QMutexLocker lock(&m_mutex);
    m_tunnels.insert(host.toLower(), localPort);
}

QList<TestHttpServer::Request> TestHttpServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

// A path key finds the requests to that path on any host, a full address only those to its own
// host.
QList<TestHttpServer::Request> TestHttpServer::requests(const QString& key) const
{
    const QString k = keyOf(key);
    QList<Request> out;
    QMutexLocker lock(&m_mutex);
    for (const Request& r : m_requests) {
        if (r.url.path() == k || r.url.host().toLower() + r.url.path() == k)
            out.append(r);
    }
    return out;
}

void TestHttpServer::clearLog()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

// A route for the exact host goes before one for the path alone. The handler is returned as a copy
// and called after the lock is released, so it may itself use route() or requests().
TestHttpServer::Handler TestHttpServer::handlerFor(const Request& request) const
{
    QMutexLocker lock(&m_mutex);
    const QString hostKey = request.url.host().toLower() + request.url.path();
    auto it = m_routes.constFind(hostKey);
    if (it == m_routes.constEnd())
        it = m_routes.constFind(request.url.path());
    return it == m_routes.constEnd() ? Handler() : it.value();
}

quint16 TestHttpServer::tunnelPort(const QString& host) const
{
    QMutexLocker lock(&m_mutex);
    return m_tunnels.value(host.toLower(), 0);
}

// Called on the server thread while the test may be reading the log, hence the lock.
void TestHttpServer::record(const Request& request)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
}

// The plain form: a default Response as shape adds no delay, cut or rate of its own.
void TestHttpServer::routeData(const QString& key, const QByteArray& data, const QByteArray& contentType,
                               bool honourRange)
{
    routeData(key, data, contentType, honourRange, Response());
}
