/*
 * Drives the capture service through a site login from end to end, with local servers in place of
 * the site. A proxy answers plain page requests from its routes and tunnels the login host to a
 * local TLS server. A task makes the hidden view load the video page; the login page comes back,
 * the account is posted, and the page is loaded again with the session cookie. The capture
 * service, the preferences and the login state are shared by all cases and not reset between them.
 * Qt Test runs the slots in declaration order, and several cases start from the login state the
 * one before them left.
 */
#include "CaptureHarness.h"
#include "EditionSwitch.h"
#include "LoginServer.h"
#include "RefusingSocksProxy.h"
#include "TestEnv.h"
#include "TestHttpServer.h"
#include "XPref_Network.h"
#include "XPref_VideoWebSite.h"
#include "XUrlCapture.h"
#include "XWebView.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QtTest>

namespace {
QStringList g_messages;
// A Qt message handler is a plain function pointer and can carry no state, so the texts go to a
// global list. Nothing is passed on, so messages are not printed while this handler is installed.
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text) { g_messages << text; }

// Upper limit in milliseconds for the QTRY checks. They return as soon as their condition holds,
// so only a failing case waits this long.
constexpr int Wait = 20000;
const QString Page = QStringLiteral("http://www.nicovideo.jp/watch/sm9123456");
const QString Stream = QStringLiteral("http://smile-com42.nicovideo.jp/smile?v=9123456.12345");
// The same name=value pair is sent in the Set-Cookie header and looked for in page requests. Its
// ending, f00d, is what the log check searches for.
const QByteArray SessionCookie = "user_session=user_77_f00d";

// What the site shows a visitor who is not logged in.
const QByteArray LoginPage =
    "<html><head><title>niconico</title></head><body>"
    "<a href=\"https://secure.nicovideo.jp/secure/login?site=twniconico\">Log in</a>"
    "<a href=\"https://secure.nicovideo.jp/secure/register\">Register</a></body></html>";
}

// The niconico edition: the capture view meets the login page, the service
// posts the account over TLS, and the session cookie opens the video page.
class TestSiteLogin : public QObject
{
    Q_OBJECT
private:
    TestHttpServer m_proxy;
    // Both sets are made for the same host name, but only the authority of m_trusted is added to
    // the default TLS configuration. The impostor therefore differs from the real login server in
    // nothing but who signed its certificate.
    TestCertificates m_trusted;
    TestCertificates m_untrusted;
    LoginServer* m_login = nullptr;
    LoginServer* m_impostor = nullptr;
    // Set by the first case and deleted at the end. QPointer turns null if the view is destroyed
    // earlier, and deleting null does nothing.
    QPointer<XWebView> m_view;
    QString m_loginHost;

    XUrlCapture* capture() { return XUrlCapture::instance(); }

    // Both values are stored before the notification, so a listener that reads them then finds the
    // new pair. After it the login state is 0, whatever an earlier login left there.
    void setAccount(const QString& user, const QString& password)
    {
        XPref_VideoWebSite::instance()->setUser(user, 0);
        XPref_VideoWebSite::instance()->setPassword(password, 0);
        XPref_VideoWebSite::instance()->notifyDataChanged(0);
    }

private slots:
    void initTestCase()
    {
        TestEnv::resetFramework();
        switchEdition(QStringLiteral("clipfetch_nico"));
        QVERIFY(EditionFlags::siteLogin());
        // The first configured address is the login address. With an empty list value(0) gives an
        // empty string, so the scheme check below fails instead of an index running out of range.
        m_loginHost = QUrl(XPref_VideoWebSite::instance()->urls().value(0)).host();
        QCOMPARE(QUrl(XPref_VideoWebSite::instance()->urls().value(0)).scheme(), QStringLiteral("https"));

        QVERIFY2(m_trusted.make(m_loginHost), qPrintable(m_trusted.error()));
        QVERIFY2(m_untrusted.make(m_loginHost), qPrintable(m_untrusted.error()));
        // A changed default configuration applies only to TLS sockets created later, so the test
        // authority has to be added before the first login connects.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificate(m_trusted.ca());
        QSslConfiguration::setDefaultConfiguration(ssl);

        m_login = new LoginServer(m_trusted.server(), m_trusted.key(), this);
        m_impostor = new LoginServer(m_untrusted.server(), m_untrusted.key(), this);
        QVERIFY(m_login->start());
        QVERIFY(m_impostor->start());
        QVERIFY(m_proxy.start());
        m_proxy.tunnel(m_loginHost, m_login->serverPort());
        CaptureHarness::useProxy(m_proxy.port());
        CaptureHarness::routePlayer(m_proxy);
        QFile fixture(CaptureHarness::fixturePath(QStringLiteral("sites/niconico.html")));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        const QByteArray videoPage = fixture.readAll();
        // The answer is chosen per request: the video page if the Cookie header holds the session,
        // the login page if not. The page bytes are captured by value because the route is used
        // long after this method has returned.
        m_proxy.route(Page, [videoPage](const TestHttpServer::Request& r) {
            return TestHttpServer::Response::ok(r.header("cookie").contains(SessionCookie) ? videoPage : LoginPage);
        });
        m_proxy.route(Stream, CaptureHarness::stream());
        XUrlCapture::setTimeScale(0.05); // no case here waits out a time-out
    }

    void cleanupTestCase() { delete m_view.data(); }

    void startupWithoutAccountReportsIt()
    {
        // The spy has to exist before the view is installed: the missing account is reported
        // during installCaptureView(), and the count is checked with no waiting.
        QSignalSpy loginFailed(capture(), &XUrlCapture::loginFailed);
        m_view = CaptureHarness::installCaptureView();
        QCOMPARE(loginFailed.size(), 1);
        QCOMPARE(loginFailed.first().first().toInt(), int(LoginAccountIncomplete));
        // The login state holds the failure code itself, which is negative. 0 means that no login
        // has run since the account was edited, and 1 that the last one succeeded.
        QCOMPARE(capture()->loginState(), int(LoginAccountIncomplete));
        QVERIFY(CaptureHarness::captureViewHtml().contains(QLatin1String("Login fail!")));
    }

    void incompleteAccountFailsEveryTask()
    {
        // A user without a password counts as no account at all. The failure has to come without a
        // post to the login server.
        setAccount(QStringLiteral("viewer@example.org"), QString());
        QSignalSpy loginFailed(capture(), &XUrlCapture::loginFailed);
        RecordingTask first(Page);
        RecordingTask second(Page);
        QVERIFY(capture()->addTask(&first));
        QVERIFY(capture()->addTask(&second));
        // addTask() accepts the tasks and still fails them, by the time both calls have returned.
        // Comparing whole lists also shows that each task is told once, not twice.
        QCOMPARE(first.failures, QList<int>{LoginAccountIncomplete});
        QCOMPARE(second.failures, QList<int>{LoginAccountIncomplete});
        QVERIFY(first.streams.isEmpty() && second.streams.isEmpty());
        QVERIFY(loginFailed.size() >= 1);
        QCOMPARE(loginFailed.last().first().toInt(), int(LoginAccountIncomplete));
        QVERIFY(m_login->posts.isEmpty());
    }

    void rejectedLogin_data()
    {
        // Three answers that all mean a refusal: no redirect at all, a redirect back to the login
        // form, and a redirect whose query holds cant_login. A 302 alone is therefore no proof of
        // a login.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("form shown again") << 200 << QByteArray() << QByteArray("<html>Wrong password</html>");
        QTest::newRow("redirect to the login form") << 302 << QByteArray("https://secure.nicovideo.jp/secure/login_form?x=1")
                                                    << QByteArray();
        QTest::newRow("redirect saying cant_login") << 302 << QByteArray("http://www.nicovideo.jp/?cant_login=1") << QByteArray();
    }
    void rejectedLogin()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, location);
        QFETCH(QByteArray, body);
        m_login->response = TestHttpServer::Response::withStatus(status, body);
        if (!location.isEmpty())
            m_login->response.header("Location", location);
        // The server keeps its posts across rows, so they are cleared here for the count of one
        // below to belong to this row.
        m_login->posts.clear();
        setAccount(QStringLiteral("viewer@example.org"), QStringLiteral("p&ss=w+rd"));

        QSignalSpy loginFailed(capture(), &XUrlCapture::loginFailed);
        RecordingTask task(Page);
        QVERIFY(capture()->addTask(&task)); // the last login failed: it runs again
        QTRY_COMPARE_WITH_TIMEOUT(task.failures, QList<int>{LoginRejected}, Wait);
        QCOMPARE(loginFailed.size(), 1);
        QCOMPARE(loginFailed.first().first().toInt(), int(LoginRejected));
        QCOMPARE(m_login->posts.size(), 1);
        QVERIFY(task.streams.isEmpty());
    }

    void untrustedCertificateIsRefused()
    {
        // The same host name now leads to the server with the unknown authority. The TLS handshake
        // has to fail before the account is sent.
        m_proxy.tunnel(m_loginHost, m_impostor->serverPort());
        QSignalSpy loginFailed(capture(), &XUrlCapture::loginFailed);
        RecordingTask task(Page);
        QVERIFY(capture()->addTask(&task));
        QTRY_COMPARE_WITH_TIMEOUT(task.failures, QList<int>{LoginNetworkError}, Wait);
        QCOMPARE(loginFailed.first().first().toInt(), int(LoginNetworkError));
        // The account never reached the impostor.
        QVERIFY(m_impostor->posts.isEmpty());
        // Later cases log in through this tunnel again, so it is pointed back to the real login
        // server.
        m_proxy.tunnel(m_loginHost, m_login->serverPort());
    }

    // The login post goes through the proxy too: a proxy that refuses our
    // login fails the site's tasks with that, not with a network error.
    void aProxyThatRefusesTheLoginFailsTheTasks()
    {
        RefusingSocksProxy socks;
        QVERIFY(socks.start());
        socks.use(QStringLiteral("viewer"), QStringLiteral("wrong horse"));
        // QVERIFY and QCOMPARE leave the function on failure, so the restoring is left to a guard.
        // It is declared after socks and thus runs first, while the refusing proxy still exists.
        const auto back = qScopeGuard([this] {
            CaptureHarness::useProxy(m_proxy.port());
            XPref_Network::instance()->setProxyUser(QString());
            XPref_Network::instance()->setProxyPassword(QString());
            XPref_Network::instance()->notifyDataChanged();
        });
        m_login->posts.clear();
        // The last login failed: this task logs in again before its page.
        QVERIFY(capture()->loginState() < 0);
        QSignalSpy loginFailed(capture(), &XUrlCapture::loginFailed);
        RecordingTask task(Page);
        QVERIFY(capture()->addTask(&task));
        QTRY_COMPARE_WITH_TIMEOUT(task.failures, QList<int>{ProxyLoginRefused}, Wait);
        QCOMPARE(loginFailed.size(), 1);
        QCOMPARE(loginFailed.first().first().toInt(), int(ProxyLoginRefused));
        // Shows that the SOCKS proxy was really asked to log us in. The number of connections is
        // left open, so one or more will do.
        QVERIFY(socks.logins >= 1);
        QVERIFY(m_login->posts.isEmpty());
    }

    void loginOpensTheVideoPage()
    {
        m_login->posts.clear();
        m_login->requestLines.clear();
        m_login->response = TestHttpServer::Response::redirect(302, "http://www.nicovideo.jp/");
        m_login->response.header("Set-Cookie", SessionCookie + "; Domain=.nicovideo.jp; Path=/");
        m_proxy.clearLog();

        // Editing the account lets new tasks capture at once; the login
        // runs when the capture view meets the login page.
        setAccount(QStringLiteral("viewer@example.org"), QStringLiteral("p&ss=w+rd"));
        QCOMPARE(capture()->loginState(), 0);

        QSignalSpy loginFailed(capture(), &XUrlCapture::loginFailed);
        RecordingTask task(Page);
        // The handler is in place only from the adding of the task to its stream, the stretch in
        // which the account, the cookie and the stream address are all in use.
        g_messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
        QVERIFY(capture()->addTask(&task));
        QTRY_COMPARE_WITH_TIMEOUT(task.streams, QStringList{Stream}, Wait);
        qInstallMessageHandler(previous);
        QVERIFY(task.failures.isEmpty());
        // By default nothing of the account, the session or the stream's
        // token goes to the log.
        for (const QString& message : qAsConst(g_messages)) {
            QVERIFY2(!message.contains(QLatin1String("p&ss")) && !message.contains(QLatin1String("p%26ss")), qPrintable(message));
            QVERIFY2(!message.contains(QLatin1String("f00d")), qPrintable(message));
            QVERIFY2(!message.contains(QLatin1String("smile?v=")), qPrintable(message));
        }
        QCOMPARE(loginFailed.size(), 0);
        QCOMPARE(capture()->loginState(), 1);
        QCOMPARE(task.title(), QStringLiteral("Song title"));
        QCOMPARE(task.duration(), 262);

        // One post, over TLS, with both values percent-encoded.
        QCOMPARE(m_login->posts, QList<QByteArray>{"mail=viewer%40example.org&password=p%26ss%3Dw%2Brd"});
        // The space after niconico ends the address in the request line, so the query has to match
        // in full. The link on the login page says site=twniconico, and the post does not follow
        // it.
        QVERIFY(m_login->requestLines.first().startsWith("POST /secure/login?site=niconico "));
        // The login page once, then the video page with the session cookie:
        // the cookie reached the capture view, so the login is not repeated.
        const QList<TestHttpServer::Request> pages = m_proxy.requests(Page);
        QCOMPARE(pages.size(), 2);
        QVERIFY(!pages.at(0).header("cookie").contains(SessionCookie));
        QVERIFY(pages.at(1).header("cookie").contains(SessionCookie));
    }

    void loginThatDoesNotTakeIsNotRepeated()
    {
        const QString stubborn = QStringLiteral("http://www.nicovideo.jp/watch/sm1");
        // This page answers with the login page whatever cookie it gets. The login server still
        // redirects and sets the cookie, as the case before left it.
        m_proxy.route(stubborn, TestHttpServer::Response::ok(LoginPage));
        m_login->posts.clear();
        // The last login succeeded; the page still wants one.
        QCOMPARE(capture()->loginState(), 1);
        RecordingTask task(stubborn);
        QVERIFY(capture()->addTask(&task));
        QTRY_COMPARE_WITH_TIMEOUT(task.failures, QList<int>{LoginRejected}, Wait);
        // One post and two page loads: the login page is met, the login runs and succeeds, the
        // page is loaded again and still asks. That second time ends the task instead of starting
        // another round.
        QCOMPARE(m_login->posts.size(), 1);
        QCOMPARE(m_proxy.count(stubborn), 2);
    }

    void aTaskStartedAgainAfterAFailedLoginLogsInAgain()
    {
        const QString page = QStringLiteral("http://www.nicovideo.jp/watch/sm2");
        m_proxy.route(page, TestHttpServer::Response::ok(LoginPage));
        m_login->posts.clear();
        m_login->response = TestHttpServer::Response::withStatus(200, "<html>Wrong password</html>");
        RecordingTask task(page);
        QVERIFY(capture()->addTask(&task));
        QTRY_COMPARE_WITH_TIMEOUT(task.failures, QList<int>{LoginRejected}, Wait);
        QCOMPARE(m_login->posts.size(), 1);

        // The user mends the account and starts the same task again: the
        // login is tried with it instead of failing at once.
        m_login->response = TestHttpServer::Response::redirect(302, "http://www.nicovideo.jp/");
        setAccount(QStringLiteral("viewer@example.org"), QStringLiteral("right"));
        QVERIFY(capture()->addTask(&task));
        // The task object records the failures of both runs, so the second one makes the list two
        // long. The page answers with the login page even after the good login, hence the second
        // failure.
        QTRY_COMPARE_WITH_TIMEOUT(task.failures.size(), 2, Wait);
        QCOMPARE(m_login->posts.size(), 2);
        QCOMPARE(task.failures.last(), int(LoginRejected)); // the page still asks: no loop
    }
};

QTEST_MAIN(TestSiteLogin)
#include "tst_sitelogin.moc"
