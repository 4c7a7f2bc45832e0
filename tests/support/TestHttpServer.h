#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

class QThread;
class TestHttpWorker;

// A small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks.
//
// It serves on a thread of its own, so it keeps answering while the test's
// thread waits (a blocking QProcess, a web view loading, QTest::qWait).
// Every answer closes its connection.
//
// One server plays both roles:
//  - a plain server: "GET /path HTTP/1.1" is routed by path (any host);
//  - a proxy: "GET http://www.example.com/path HTTP/1.1" is routed by the
//    host and path of the absolute address, so tests can point the
//    program's proxy setting at it and serve real site host names locally.
//    CONNECT host:port is tunnelled to a local port given with tunnel()
//    (an https fixture that speaks TLS itself), or refused with 502.
//
// Routes:
//   server.route("/video.mp4", TestHttpServer::Response::ok(bytes, "video/mp4"));
//   server.route("http://www.youtube.com/watch", handler);  // host + path
//   server.routeData("/stream.flv", bytes, "video/x-flv");   // honours Range
// A route's key is the path, or "http://host/path"; the query never counts.
// A host route wins over a bare path route. Unknown routes answer 404.
//
// Handlers run on the server's thread: they may read what they captured by
// value, and must not touch the test's widgets. Response fields shape the
// sending: chunked bodies, no Content-Length, a cut after N body bytes, a
// stall after N body bytes, a delay before answering and a throttled byte
// rate.
//
// What the server saw stays in requests() (method, address, headers, the
// time of arrival in ms since start()); what went out on the network in
// bytesAcked(), and the connections still open in openConnections().
class TestHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QUrl url;              // absolute: from the request line or Host
        QByteArray target;     // the request line's target as sent
        QHash<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
        qint64 receivedMs = 0; // since start()
        bool viaProxy = false; // absolute-form request line

        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
        QString path() const { return url.path(); }
    };

    struct Response
    {
        int status = 200;
        QByteArray reason;     // empty: the usual phrase for the status
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool contentLength = true; // send Content-Length (ignored when chunked)
        bool chunked = false;      // Transfer-Encoding: chunked
        qint64 cutAfter = -1;      // drop the connection after this many body bytes
        qint64 stallAfter = -1;    // after this many body bytes send nothing more, keeping the connection
        int delayMs = 0;           // wait before the status line
        int bytesPerSecond = 0;    // throttle the body; 0 sends at full speed
        bool noAnswer = false;     // close the connection without a word

        Response& header(const QByteArray& name, const QByteArray& value)
        {
            headers.append(qMakePair(name, value));
            return *this;
        }

        static Response ok(const QByteArray& body, const QByteArray& contentType = "text/html; charset=utf-8");
        static Response withStatus(int code, const QByteArray& body = QByteArray(),
                               const QByteArray& contentType = "text/html; charset=utf-8");
        static Response redirect(int code, const QByteArray& location, const QByteArray& body = QByteArray());
        // The data as a download server sends it: 206 with Content-Range for
        // "Range: bytes=N-" (and "N-M") when honourRange, otherwise 200 with
        // all of it; 416 for a start beyond the end.
        static Response ranged(const Request& request, const QByteArray& data,
                               const QByteArray& contentType, bool honourRange = true);
    };

    using Handler = std::function<Response(const Request&)>;

    explicit TestHttpServer(QObject* parent = nullptr);
    ~TestHttpServer() override;

    bool start();
    void stop();
    quint16 port() const { return m_port; }
    // http://127.0.0.1:<port><path>
    QUrl url(const QString& path) const;
    QString urlText(const QString& path) const { return url(path).toString(); }

    void route(const QString& key, const Handler& handler);
    void route(const QString& key, const Response& response);
    // Answers in turn; the last one for every further request.
    void route(const QString& key, const QList<Response>& responses);
    // Data served with Range support (see Response::ranged); extra fields
    // (throttle, cut, delay) come from shape.
    void routeData(const QString& key, const QByteArray& data, const QByteArray& contentType,
                   bool honourRange, const Response& shape);
    void routeData(const QString& key, const QByteArray& data, const QByteArray& contentType,
                   bool honourRange = true);
    void routeFile(const QString& key, const QString& filePath, const QByteArray& contentType);
    void removeRoute(const QString& key);
    void clearRoutes();

    // CONNECT <host>:<any port> goes to this port on 127.0.0.1.
    void tunnel(const QString& host, quint16 localPort);

    QList<Request> requests() const;
    // Requests whose path (or "http://host/path") is key.
    QList<Request> requests(const QString& key) const;
    int count(const QString& key) const { return requests(key).size(); }
    void clearLog();

    // Bytes the clients' TCP acknowledged over every connection so far: what
    // really left the server, not what waits in its send buffer.
    qint64 bytesAcked() const;
    // Connections not closed yet.
    int openConnections() const;

    // Used by the worker thread.
    Handler handlerFor(const Request& request) const;
    quint16 tunnelPort(const QString& host) const;
    void record(const Request& request);

private:
    static QString keyOf(const QString& key);

    mutable QMutex m_mutex;
    QHash<QString, Handler> m_routes;
    QHash<QString, quint16> m_tunnels;
    QList<Request> m_requests;
    QThread* m_thread = nullptr;
    TestHttpWorker* m_worker = nullptr;
    quint16 m_port = 0;
};
