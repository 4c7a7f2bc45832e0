/*
 * Starts one HTTP server for the whole run and checks the status, headers and body that a client
 * gets back from it. A test registers its routes, requests them and compares the answers with
 * generated bytes. Most requests go through a helper that runs an event loop until the reply has
 * finished, so tests read as plain sequential code. The server object is shared, so its routes and
 * request log are emptied before each test. The last test uses an external client, to show that
 * the server answers while the test thread is blocked.
 */
#include "TestHttpServer.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QtTest>

namespace {

struct Fetched
{
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Names are stored in lower case, so the lookup must use lower case too. A header that was not
    // sent gives an empty array.
    QByteArray header(const QByteArray& name) const { return headers.value(name); }
    QHash<QByteArray, QByteArray> headers;
};

Fetched fetch(const QUrl& url, const QByteArray& range = QByteArray())
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    QNetworkReply* reply = manager.get(request);
    // The spy is connected before the event loop runs again, so the finished signal cannot slip by
    // between get() and wait().
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(10000);
    Fetched out;
    // A reply that never got a status line has no such attribute, and the invalid variant converts
    // to 0.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.error = reply->error();
    // HTTP header names ignore case, so they are folded here to let the tests compare without
    // caring how the server spells them.
    for (const auto& pair : reply->rawHeaderPairs())
        out.headers.insert(pair.first.toLower(), pair.second);
    delete reply;
    return out;
}

QByteArray sample(int size)
{
    QByteArray data(size, '\0');
    // The i / 251 term shifts the sequence, so blocks of 256 bytes are not copies of one another:
    // position 0 holds 0, while position 256 holds (1792 + 1) & 0xff = 1. A body sent from a wrong
    // offset therefore shows in a comparison.
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 251) & 0xff);
    return data;
}

} // namespace

// The shared test server itself: the other suites rely on each behaviour.
class TestTestHttpServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void rangesAreHonouredOrIgnored();
    void chunkedAndUnsizedBodiesArrive();
    void cutConnectionIsAnError();
    void statusAndRedirectAnswers();
    void turnsAndUnknownRoutes();
    void servesWhileTheTestThreadBlocks();

private:
    TestHttpServer m_server;
};

void TestTestHttpServer::initTestCase()
{
    QVERIFY(m_server.start());
}

void TestTestHttpServer::init()
{
    m_server.clearRoutes();
    m_server.clearLog();
}

void TestTestHttpServer::rangesAreHonouredOrIgnored()
{
    const QByteArray data = sample(10000);
    m_server.routeData(QStringLiteral("/r.mp4"), data, "video/mp4");
    // The false makes this route ignore Range: the same request that gets a 206 from /r.mp4 gets a
    // 200 with the full body here.
    m_server.routeData(QStringLiteral("/whole.mp4"), data, "video/mp4", false);

    Fetched part = fetch(m_server.url("/r.mp4"), "bytes=9000-");
    QCOMPARE(part.status, 206);
    QCOMPARE(part.body, data.mid(9000));
    QCOMPARE(part.header("content-range"), QByteArray("bytes 9000-9999/10000"));
    // The range starts past the 10000 bytes there are, so no part of it can be served.
    QCOMPARE(fetch(m_server.url("/r.mp4"), "bytes=20000-").status, 416);

    Fetched whole = fetch(m_server.url("/whole.mp4"), "bytes=9000-");
    QCOMPARE(whole.status, 200);
    QCOMPARE(whole.body, data);
    QCOMPARE(m_server.requests("/r.mp4").first().header("range"), QByteArray("bytes=9000-"));
}

void TestTestHttpServer::chunkedAndUnsizedBodiesArrive()
{
    const QByteArray data = sample(50000);
    TestHttpServer::Response chunked = TestHttpServer::Response::ok(data, "video/x-flv");
    chunked.chunked = true;
    m_server.route("/chunked", chunked);
    TestHttpServer::Response unsized = TestHttpServer::Response::ok(data, "video/x-flv");
    unsized.contentLength = false;
    m_server.route("/unsized", unsized);

    Fetched a = fetch(m_server.url("/chunked"));
    QCOMPARE(a.body, data);
    QCOMPARE(a.header("transfer-encoding"), QByteArray("chunked"));
    Fetched b = fetch(m_server.url("/unsized"));
    QCOMPARE(b.body, data);
    // With neither a length nor chunks, the closing of the connection marks the end of the body,
    // and the client must not take that for an error.
    QVERIFY(!b.headers.contains("content-length"));
    QCOMPARE(b.error, QNetworkReply::NoError);
}

void TestTestHttpServer::cutConnectionIsAnError()
{
    const QByteArray data = sample(100000);
    TestHttpServer::Response shape;
    shape.cutAfter = 30000;
    m_server.routeData("/cut", data, "video/mp4", true, shape);
    Fetched f = fetch(m_server.url("/cut"));
    QCOMPARE(f.error, QNetworkReply::RemoteHostClosedError);
    // The bytes that came before the cut stay readable although the reply failed.
    QCOMPARE(f.body, data.left(30000));
}

void TestTestHttpServer::statusAndRedirectAnswers()
{
    m_server.route("/missing", TestHttpServer::Response::withStatus(404, "<html>gone</html>"));
    m_server.route("/moved", TestHttpServer::Response::redirect(302, "/missing", "see there"));
    Fetched missing = fetch(m_server.url("/missing"));
    QCOMPARE(missing.status, 404);
    QCOMPARE(missing.body, QByteArray("<html>gone</html>"));
    Fetched moved = fetch(m_server.url("/moved"));
    // The test needs the 302 itself; a client that followed the location would end at the 404 of
    // /missing.
    QCOMPARE(moved.status, 302);
    QCOMPARE(moved.header("location"), QByteArray("/missing"));
}

void TestTestHttpServer::turnsAndUnknownRoutes()
{
    // A list answers one request per entry and then repeats its last entry: 500 first, then "fine"
    // for the second and third request.
    m_server.route("/turns", QList<TestHttpServer::Response>{TestHttpServer::Response::withStatus(500, "busy"),
                                                             TestHttpServer::Response::ok("fine")});
    QCOMPARE(fetch(m_server.url("/turns")).status, 500);
    QCOMPARE(fetch(m_server.url("/turns")).body, QByteArray("fine"));
    QCOMPARE(fetch(m_server.url("/turns")).body, QByteArray("fine"));
    QCOMPARE(fetch(m_server.url("/nowhere")).status, 404);
    QCOMPARE(m_server.count("/turns"), 3);
}

void TestTestHttpServer::servesWhileTheTestThreadBlocks()
{
    if (QStandardPaths::findExecutable("curl").isEmpty())
        QSKIP("curl is not installed");
    const QByteArray data = sample(300000);
    m_server.routeData("/big", data, "video/mp4");
    QProcess curl;
    curl.start("curl", {"-s", "-o", "-", m_server.urlText("/big")});
    // No event loop of this thread runs during the wait, so a server depending on it would leave
    // curl hanging until the timeout.
    QVERIFY(curl.waitForFinished(20000)); // blocks this thread
    QCOMPARE(curl.readAllStandardOutput(), data);
}

QTEST_GUILESS_MAIN(TestTestHttpServer)
#include "tst_testhttpserver.moc"
