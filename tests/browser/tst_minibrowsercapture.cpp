/*
 * Drives a real web view through the local proxy and checks what the capture service reports of
 * the streams its pages ask for. A case names its window with setMiniBrowser, loads a page, waits
 * for urlCapturedFromMiniBrowser, and may then add a task to see what the service hands over. The
 * service, the settings and the proxy live on from case to case, so the order of the cases counts,
 * and the proxy's log is cleared where requests are counted afresh.
 */
#include "CaptureHarness.h"
#include "EditionFlags.h"
#include "MiniBrowserNetworkAccessManager.h"
#include "TestHttpServer.h"
#include "XPref_VideoWebSite.h"
#include "XUrlCapture.h"
#include "XWebView.h"

#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWebPage>
#include <QWebView>
#include <QtTest>

namespace {
// The upper limit in milliseconds for one wait; a wait ends as soon as its condition holds.
constexpr int Wait = 20000;
const QString YtPage = QStringLiteral("http://www.youtube.com/watch?v=Xk3bq9mT1Qo");
const QString YtStream = QStringLiteral(
    "http://v7.lscache2.c.youtube.com/videoplayback?sparams=id%2Cexpire&itag=34&id=5e4ddbab&expire=1262300400&signature=ABC.DEF");
const QString BreakPage = QStringLiteral("http://www.break.com/index/dog-surfing.html");
const QString BreakStream = QStringLiteral("http://video1.break.com/dnet/media/2009/12/dog-surfing.flv?st=abc");
}

// Stands in for the mini browser window: a view on the mini browser's
// network manager, offered through webView().
class BrowserWindow : public QWidget
{
public:
    BrowserWindow()
    {
        m_view = new QWebView(this);
        // Set before the first load, since a page's manager should not be changed once the page
        // has used it. All windows share this one manager, so only setMiniBrowser tells them
        // apart.
        m_view->page()->setNetworkAccessManager(MiniBrowserNetworkAccessManager::instance());
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_view);
    }
    QWebView* webView() const { return m_view; }

private:
    QWebView* m_view;
};

// Streams seen while the user browses: reported, remembered with the page's
// information, and handed to a task made from them without loading anything.
class TestMiniBrowserCapture : public QObject
{
    Q_OBJECT
private:
    TestHttpServer m_proxy;
    // Guarded, so that cleanup deletes nothing if the view was never installed or is already gone.
    QPointer<XWebView> m_view;
    XUrlCapture* capture() { return XUrlCapture::instance(); }

    // Returns true once loadFinished arrives, whether or not the page loaded well, and false after
    // the time limit. The player may ask for its stream later than that, so callers wait for the
    // stream separately.
    bool browse(BrowserWindow& browser, const QString& url)
    {
        // Listens before the load begins, so that the signal cannot be missed.
        QSignalSpy done(browser.webView(), &QWebView::loadFinished);
        browser.webView()->load(QUrl(url));
        return done.wait(Wait);
    }

private slots:
    void initTestCase()
    {
        // Has to come first: the routes need no reset after them, and the view must belong to the
        // fresh framework.
        QVERIFY(CaptureHarness::startOnline(m_proxy));
        CaptureHarness::routePlayer(m_proxy);
        CaptureHarness::routeSite(m_proxy, YtPage, QStringLiteral("youtube.html"), YtStream);
        CaptureHarness::routeSite(m_proxy, BreakPage, QStringLiteral("break.html"), BreakStream);
        m_view = CaptureHarness::installCaptureView();
        XUrlCapture::setTimeScale(0.05); // no case here waits out a time-out
    }

    void cleanupTestCase() { delete m_view.data(); }

    // Has to stay the first case: Qt Test runs them in the order of declaration, and the later
    // ones call setMiniBrowser. The count of one stream request also relies on nothing having been
    // loaded before.
    void nothingIsReportedWithoutABrowser()
    {
        QSignalSpy caught(capture(), &XUrlCapture::urlCapturedFromMiniBrowser);
        BrowserWindow unknown;
        QVERIFY(browse(unknown, YtPage));
        // Once the proxy has seen the stream request, the absence of a report means something: the
        // stream did pass through the manager.
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy.count(YtStream), 1, Wait);
        QCOMPARE(caught.size(), 0);
        // Every request still counts as the mini browser's last address.
        QVERIFY(lastMiniBrowserUrl().startsWith(QLatin1String("http://")));
    }

    void streamIsCaughtAndHandedOverAtOnce()
    {
        BrowserWindow browser;
        capture()->setMiniBrowser(&browser);
        QSignalSpy caught(capture(), &XUrlCapture::urlCapturedFromMiniBrowser);
        // The case before has already loaded this page, and the count of one at the end must cover
        // this visit alone.
        m_proxy.clearLog();
        QVERIFY(browse(browser, YtPage));
        QTRY_COMPARE_WITH_TIMEOUT(caught.size(), 1, Wait);
        QCOMPARE(caught.first().first().toString(), YtStream);

        // The task's address is the stream itself, not the page, so the page address, title,
        // duration and thumbnail checked below must come from what was remembered while browsing.
        RecordingTask task(YtStream);
        QVERIFY(capture()->addTask(&task));
        QTRY_COMPARE_WITH_TIMEOUT(task.streams, QStringList{YtStream}, Wait);
        QCOMPARE(task.srcUrl(), YtPage);
        QCOMPARE(task.title(), QStringLiteral("Cats on a piano"));
        QCOMPARE(task.duration(), 212);
        QCOMPARE(task.thumbnails, QStringList{QStringLiteral("http://i.ytimg.com/vi/Xk3bq9mT1Qo/0.jpg")});
        // Nothing was loaded for the task: the page was asked for once, by the browser.
        QCOMPARE(m_proxy.count(YtPage), 1);
    }

    void breakKeepsTheBrowsersTitle()
    {
        BrowserWindow browser;
        // The window of the case before is gone by now, so each case names its own.
        capture()->setMiniBrowser(&browser);
        QSignalSpy caught(capture(), &XUrlCapture::urlCapturedFromMiniBrowser);
        QVERIFY(browse(browser, BreakPage));
        QTRY_COMPARE_WITH_TIMEOUT(caught.size(), 1, Wait);
        RecordingTask task(BreakStream);
        QVERIFY(capture()->addTask(&task));
        QTRY_COMPARE_WITH_TIMEOUT(task.streams.size(), 1, Wait);
        QCOMPARE(task.title(), QStringLiteral("Break.com - Dog surfing"));

        // Seen again: reported again, the remembered page stays as first made.
        QVERIFY(browse(browser, BreakPage));
        // The spy has been counting since before the first visit, so one report from each visit
        // makes two.
        QTRY_COMPARE_WITH_TIMEOUT(caught.size(), 2, Wait);
    }

    // The named window is deleted before another one loads the page. The service must neither
    // touch the dead window nor take the other one for it.
    void aGoneBrowserIsNotRead()
    {
        auto* browser = new BrowserWindow;
        capture()->setMiniBrowser(browser);
        delete browser;
        QSignalSpy caught(capture(), &XUrlCapture::urlCapturedFromMiniBrowser);
        BrowserWindow other;
        QVERIFY(browse(other, YtPage));
        // A signal that should not come cannot be waited for, so the case allows it 300 ms to show
        // up.
        QTest::qWait(300);
        QCOMPARE(caught.size(), 0);
    }

    // The site's home page logs in only with an account set, and neither
    // road lets the login stand in the way of another site's task.
    void homePageLogsInOnlyWithAnAccount_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // The error code loginFailed should carry; 0 means that no login is expected at all.
        QTest::addColumn<int>("loginFailure");
        QTest::newRow("no account") << QString() << QString() << 0;
        // The proxy has no tunnel to the login host: the post fails.
        QTest::newRow("account set") << QStringLiteral("viewer@example.org") << QStringLiteral("secret")
                                     << int(LoginNetworkError);
    }
    void homePageLogsInOnlyWithAnAccount()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, loginFailure);
        // The settings outlive a row, so each row writes both values, the empty ones included, and
        // announces them before browsing.
        XPref_VideoWebSite::instance()->setUser(user, 0);
        XPref_VideoWebSite::instance()->setPassword(password, 0);
        XPref_VideoWebSite::instance()->notifyDataChanged(0);
        const QString home = QStringLiteral("http://www.nicovideo.jp/");
        m_proxy.route(home, CaptureHarness::page("<html><body>top</body></html>"));
        // The loop over the requests below must see only those of this row.
        m_proxy.clearLog();
        QSignalSpy loginFailed(capture(), &XUrlCapture::loginFailed);
        BrowserWindow browser;
        capture()->setMiniBrowser(&browser);
        QVERIFY(browse(browser, home));
        QVERIFY(EditionFlags::siteLogin()); // the address holds ".jp/"
        if (loginFailure) {
            QTRY_COMPARE_WITH_TIMEOUT(loginFailed.size(), 1, Wait);
            QCOMPARE(loginFailed.first().first().toInt(), loginFailure);
        } else {
            QTest::qWait(300);
            QCOMPARE(loginFailed.size(), 0);
            // A login over TLS would show up at the proxy as CONNECT and a plain one as POST, so
            // finding neither means that none was tried.
            for (const TestHttpServer::Request& r : m_proxy.requests())
                QVERIFY2(r.method != "CONNECT" && r.method != "POST", r.url.toEncoded().constData());
        }

        // Added after the login's outcome is known, for a page of another site: it must get its
        // stream once and record no failure in both rows.
        RecordingTask task(YtPage);
        QVERIFY(capture()->addTask(&task));
        QTRY_COMPARE_WITH_TIMEOUT(task.streams, QStringList{YtStream}, Wait);
        QVERIFY(task.failures.isEmpty());
        // Checked again at the end, because the task must not have set off another login failure.
        QCOMPARE(loginFailed.size(), loginFailure ? 1 : 0);
    }
};

QTEST_MAIN(TestMiniBrowserCapture)
#include "tst_minibrowsercapture.moc"
