/*
 * Sends real requests through two shared network managers to a local HTTP server and looks at what
 * the server received and what the managers announced. Requests for public host names reach that
 * server because it is set as the HTTP proxy, so no outside connection is needed. Both managers,
 * the proxy settings and the server live on from test to test, so cleanup() puts the proxy, routes
 * and log back after each one. A setting reaches the managers after notifyDataChanged() is called
 * on the preferences.
 */
#include "CookieJar.h"
#include "MiniBrowserNetworkAccessManager.h"
#include "NetworkAccessManager.h"
#include "TestEnv.h"
#include "TestHttpServer.h"
#include "XPref_Network.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QtTest>

namespace {

// Runs a GET to its end; returns the body.
QByteArray fetch(QNetworkAccessManager* manager, const QUrl& url, QNetworkReply::NetworkError* error = nullptr)
{
    QNetworkReply* reply = manager->get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A reply cancelled at once may have finished before the spy existed. Waiting then would use
    // up the full ten seconds for a signal that has already gone by.
    if (!reply->isFinished())
        finished.wait(10000);
    const QByteArray body = reply->readAll();
    if (error)
        *error = reply->error();
    // A reply belongs to the caller. It is deleted later, from the event loop, as Qt asks for
    // replies, and the body and error are copied out first.
    reply->deleteLater();
    return body;
}

// An empty type switches the proxy off whatever the port, which is how cleanup() uses it. User and
// password are emptied too, so that a login set by an earlier test does not linger.
void setProxy(const QString& type, quint16 port)
{
    XPref_Network* prefs = XPref_Network::instance();
    prefs->setProxyType(type);
    prefs->setProxyHost(QStringLiteral("127.0.0.1"));
    prefs->setProxyPort(QString::number(port));
    prefs->setProxyUser(QString());
    prefs->setProxyPassword(QString());
    prefs->notifyDataChanged();
}

} // namespace

class TestManagers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void proxyFollowsTheSettingsInBothManagers();
    void proxyRoutesSiteHostsToTheTestServer();
    void requestsAreAnnouncedButTheOwnDownload_data();
    void requestsAreAnnouncedButTheOwnDownload();
    void bothManagersShareOneCookieStore();
    void aHeldBackRequestIsNeverSent();

private:
    TestHttpServer m_server;
};

void TestManagers::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("ClipfetchTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_managers"));
    TestEnv::resetFramework();
    // The server must be running before any test asks for its port to build a URL or a proxy
    // setting.
    QVERIFY(m_server.start());
}

void TestManagers::cleanup()
{
    setProxy(QString(), 0);
    m_server.clearRoutes();
    m_server.clearLog();
}

void TestManagers::proxyFollowsTheSettingsInBothManagers()
{
    XPref_Network* prefs = XPref_Network::instance();
    prefs->setProxyType(QStringLiteral("socks5"));
    prefs->setProxyHost(QStringLiteral("socks.lan"));
    prefs->setProxyPort(QStringLiteral("1080"));
    prefs->setProxyUser(QStringLiteral("me"));
    prefs->setProxyPassword(QStringLiteral("pw"));
    prefs->notifyDataChanged();
    // The casts give both list elements the same type, which the braced list in a range-for needs.
    for (QNetworkAccessManager* manager : {static_cast<QNetworkAccessManager*>(NetworkAccessManager::instance()),
                                           static_cast<QNetworkAccessManager*>(MiniBrowserNetworkAccessManager::instance())}) {
        QCOMPARE(manager->proxy().type(), QNetworkProxy::Socks5Proxy);
        QCOMPARE(manager->proxy().hostName(), QStringLiteral("socks.lan"));
        QCOMPARE(int(manager->proxy().port()), 1080);
        QCOMPARE(manager->proxy().user(), QStringLiteral("me"));
        QCOMPARE(manager->proxy().password(), QStringLiteral("pw"));
    }
    // Only the type is emptied; host, port and login stay in the settings. An empty type alone
    // must bring back the default proxy.
    prefs->setProxyType(QString());
    prefs->notifyDataChanged();
    QCOMPARE(NetworkAccessManager::instance()->proxy().type(), QNetworkProxy::DefaultProxy);
    QCOMPARE(MiniBrowserNetworkAccessManager::instance()->proxy().type(), QNetworkProxy::DefaultProxy);
}

void TestManagers::proxyRoutesSiteHostsToTheTestServer()
{
    m_server.route(QStringLiteral("http://www.youtube.com/watch"), TestHttpServer::Response::ok("the page"));
    setProxy(QStringLiteral("http"), m_server.port());
    // The route was registered without a query, so "?v=abc" plays no part in the match but must
    // still arrive in the logged request.
    QCOMPARE(fetch(NetworkAccessManager::instance(), QUrl("http://www.youtube.com/watch?v=abc")),
             QByteArray("the page"));
    const QList<TestHttpServer::Request> seen = m_server.requests(QStringLiteral("http://www.youtube.com/watch"));
    QCOMPARE(seen.size(), 1);
    // Shows that the request came in proxy form, with the full URL, and not as a plain request to
    // the server itself.
    QVERIFY(seen.first().viaProxy);
    QCOMPARE(seen.first().url.query(), QStringLiteral("v=abc"));
}

void TestManagers::requestsAreAnnouncedButTheOwnDownload_data()
{
    QTest::addColumn<bool>("miniBrowser");
    QTest::newRow("capture view's manager") << false;
    QTest::newRow("mini browser's manager") << true;
}

// The capture service hears of requests through these announcements.
void TestManagers::requestsAreAnnouncedButTheOwnDownload()
{
    QFETCH(bool, miniBrowser);
    m_server.route(QStringLiteral("/stream.flv"), TestHttpServer::Response::ok("flv", "video/x-flv"));
    m_server.route(QStringLiteral("/page"), TestHttpServer::Response::ok("page"));
    MiniBrowserNetworkAccessManager* mini = MiniBrowserNetworkAccessManager::instance();
    NetworkAccessManager* view = NetworkAccessManager::instance();
    QNetworkAccessManager* manager = miniBrowser ? static_cast<QNetworkAccessManager*>(mini) : view;
    // The signal is named as text because the pointer has the base type, which does not declare
    // it; it is looked up on the real object at run time. Argument 1 is the URL, which the checks
    // below read.
    QSignalSpy announced(manager, SIGNAL(requestCreated(QNetworkReply*, QUrl)));
    const QString stream = m_server.urlText(QStringLiteral("/stream.flv"));

    fetch(manager, m_server.url(QStringLiteral("/page")));
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.at(0).at(1).toUrl(), m_server.url(QStringLiteral("/page")));

    // While the video URL is set, the mini browser's manager fetches it without an announcement,
    // so the count stays at 1. The other manager has no such step.
    if (miniBrowser) {
        mini->setVideoUrl(stream);
        fetch(manager, QUrl(stream));
        mini->clearVideoUrl();
        QCOMPARE(announced.size(), 1);
    }

    // The same address without the mark is announced like any other. Both rows therefore end at
    // two announcements: the page and this stream.
    fetch(manager, QUrl(stream));
    QCOMPARE(announced.size(), 2);
    QCOMPARE(announced.at(1).at(1).toUrl(), QUrl(stream));
}

void TestManagers::bothManagersShareOneCookieStore()
{
    // Compares pointers: the managers must hold the very same jar, not two jars with equal
    // content.
    QCOMPARE(NetworkAccessManager::instance()->cookieJar(), MiniBrowserNetworkAccessManager::instance()->cookieJar());
    // The login answer sets the cookie through the downloads' manager ...
    TestHttpServer::Response login = TestHttpServer::Response::ok("welcome");
    login.header("Set-Cookie", "user_session=s3cr3t; path=/; domain=.nicovideo.jp");
    m_server.route(QStringLiteral("http://secure.nicovideo.jp/login"), login);
    m_server.route(QStringLiteral("http://www.nicovideo.jp/watch/sm9"), TestHttpServer::Response::ok("video page"));
    // From here on both site names lead to the local server, so the login and the page request can
    // be checked in one log.
    setProxy(QStringLiteral("http"), m_server.port());
    fetch(MiniBrowserNetworkAccessManager::instance(), QUrl("http://secure.nicovideo.jp/login"));
    // ... and the capture view's manager sends it with the page request.
    fetch(NetworkAccessManager::instance(), QUrl("http://www.nicovideo.jp/watch/sm9"));
    const QList<TestHttpServer::Request> seen = m_server.requests(QStringLiteral("http://www.nicovideo.jp/watch/sm9"));
    QCOMPARE(seen.size(), 1);
    QVERIFY2(seen.first().header("cookie").contains("user_session=s3cr3t"), seen.first().header("cookie").constData());
}

// A request the capture service holds back ends as cancelled, with nothing
// sent and nothing announced; the others go out as before.
void TestManagers::aHeldBackRequestIsNeverSent()
{
    // One MiB of data (1 << 20 bytes), so any part of the body that came through would make the
    // fetched result non-empty.
    m_server.routeData(QStringLiteral("/stream.mp4"), QByteArray(1 << 20, 's'), "video/mp4");
    m_server.route(QStringLiteral("/page"), TestHttpServer::Response::ok("page"));
    NetworkAccessManager* manager = NetworkAccessManager::instance();
    // The function is asked about each request and returns true to hold it back; here it goes by
    // the path alone, so the page is let through.
    manager->setHoldBack([](const QNetworkRequest& request) { return request.url().path() == QLatin1String("/stream.mp4"); });
    QSignalSpy announced(manager, SIGNAL(requestCreated(QNetworkReply*, QUrl)));

    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QVERIFY(fetch(manager, m_server.url(QStringLiteral("/stream.mp4")), &error).isEmpty());
    QCOMPARE(error, QNetworkReply::OperationCanceledError);
    QCOMPARE(fetch(manager, m_server.url(QStringLiteral("/page"))), QByteArray("page"));
    // The manager is shared, so the filter is taken off again, or it would go on holding back
    // requests after this test.
    manager->setHoldBack(nullptr);

    // The server's log proves that nothing was sent, which a cancelled reply alone would not: a
    // request can also be cancelled after it has gone out.
    QCOMPARE(m_server.count(QStringLiteral("/stream.mp4")), 0);
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.at(0).at(1).toUrl(), m_server.url(QStringLiteral("/page")));
}

QTEST_MAIN(TestManagers)
#include "tst_managers.moc"
