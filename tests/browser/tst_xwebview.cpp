#include "NetworkAccessManager.h"
#include "TestEnv.h"
#include "TestHttpServer.h"
#include "XWebPage.h"
#include "XWebView.h"

#include <QWebFrame>
#include <QWebSettings>
#include <QtTest>

using Response = TestHttpServer::Response;

namespace {

const QByteArray linkPage =
    "<html><body style='margin:0'>"
    "<a id='a' href='/target' style='display:block;width:400px;height:300px;background:#ccc'>go</a>"
    "</body></html>";

} // namespace

class TestXWebView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pageRequestsGoThroughTheSharedManager();
    void ctrlClickOpensTheLinkInTheSameView();
    void middleAndLeftTogetherIsAnOrdinaryClick();
    void scriptWindowLoadsIntoTheSameView();
    void agentStringDropsTheProgramName_data();
    void agentStringDropsTheProgramName();
    void ctrlWheelChangesTheTextSize_data();
    void ctrlWheelChangesTheTextSize();
    void earlyFinishIsLoggedAndProgressReset();
    void attachmentIsNeitherSavedNorShown();

private:
    bool load(const QString& url);

    TestHttpServer m_server;
    XWebView* m_view = nullptr;
};

void TestXWebView::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("ClipfetchTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_xwebview"));
    TestEnv::resetFramework();
    QVERIFY(m_server.start());
    // Site host names are served by the local server through the proxy.
    TestEnv::useLocalProxy(m_server.port());
}

void TestXWebView::init()
{
    m_server.clearRoutes();
    m_server.clearLog();
    m_view = new XWebView;
    m_view->resize(640, 480);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void TestXWebView::cleanup()
{
    delete m_view;
    m_view = nullptr;
}

bool TestXWebView::load(const QString& url)
{
    QSignalSpy finished(m_view, &QWebView::loadFinished);
    m_view->load(QUrl(url));
    return finished.wait(15000) && finished.first().first().toBool();
}

void TestXWebView::pageRequestsGoThroughTheSharedManager()
{
    QCOMPARE(m_view->page()->networkAccessManager(), static_cast<QNetworkAccessManager*>(NetworkAccessManager::instance()));
    m_server.route(QStringLiteral("http://www.dailymotion.com/video/x1"),
                   Response::ok("<html><body><img src='/thumb.png'>"
                                "<script src='http://static.dmcdn.net/player.js'></script></body></html>"));
    m_server.route(QStringLiteral("http://static.dmcdn.net/player.js"),
                   Response::ok("var s = new XMLHttpRequest(); s.open('GET', '/stream.flv?token=1', false); s.send();",
                                "application/javascript"));
    m_server.route(QStringLiteral("http://www.dailymotion.com/stream.flv"), Response::ok("FLV", "video/x-flv"));
    m_server.route(QStringLiteral("http://www.dailymotion.com/thumb.png"), Response::ok("png", "image/png"));
    QSignalSpy urlChanged(m_view, &QWebView::urlChanged);
    QVERIFY(load(QStringLiteral("http://www.dailymotion.com/video/x1")));
    QVERIFY(urlChanged.count() >= 1);
    QCOMPARE(urlChanged.first().first().toUrl(), QUrl("http://www.dailymotion.com/video/x1"));
    QCOMPARE(m_server.count(QStringLiteral("http://static.dmcdn.net/player.js")), 1);
    QCOMPARE(m_server.count(QStringLiteral("http://www.dailymotion.com/stream.flv")), 1);
    QVERIFY(m_server.requests().first().viaProxy);
    QCOMPARE(m_view->progress(), 0);
}

void TestXWebView::ctrlClickOpensTheLinkInTheSameView()
{
    m_server.route(QStringLiteral("http://www.vimeo.com/links"), Response::ok(linkPage));
    m_server.route(QStringLiteral("http://www.vimeo.com/target"), Response::ok("<html>target</html>"));
    QVERIFY(load(QStringLiteral("http://www.vimeo.com/links")));

    QSignalSpy finished(m_view, &QWebView::loadFinished);
    QTest::mouseClick(m_view, Qt::LeftButton, Qt::ControlModifier, QPoint(50, 50));
    QVERIFY(finished.wait(15000));
    QCOMPARE(m_view->url(), QUrl("http://www.vimeo.com/target"));
    QCOMPARE(m_server.count(QStringLiteral("http://www.vimeo.com/target")), 1);
    auto* page = qobject_cast<XWebPage*>(m_view->page());
    QCOMPARE(page->m_keyboardModifiers, Qt::KeyboardModifiers(Qt::NoModifier));
    QCOMPARE(page->m_pressedButtons, Qt::MouseButtons(Qt::NoButton));
}

void TestXWebView::middleAndLeftTogetherIsAnOrdinaryClick()
{
    m_server.route(QStringLiteral("http://www.vimeo.com/links"), Response::ok(linkPage));
    m_server.route(QStringLiteral("http://www.vimeo.com/target"), Response::ok("<html>target</html>"));
    QVERIFY(load(QStringLiteral("http://www.vimeo.com/links")));
    auto* page = qobject_cast<XWebPage*>(m_view->page());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), Qt::LeftButton,
                      Qt::LeftButton | Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(m_view, &press);
    QCOMPARE(page->m_pressedButtons, Qt::MouseButtons(Qt::LeftButton | Qt::MiddleButton));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, 50), Qt::LeftButton, Qt::MiddleButton,
                        Qt::NoModifier);
    QSignalSpy finished(m_view, &QWebView::loadFinished);
    QApplication::sendEvent(m_view, &release);
    QVERIFY(finished.wait(15000));
    QCOMPARE(m_view->url(), QUrl("http://www.vimeo.com/target"));
    // An ordinary navigation keeps the stored press.
    QCOMPARE(page->m_pressedButtons, Qt::MouseButtons(Qt::LeftButton | Qt::MiddleButton));
}

void TestXWebView::scriptWindowLoadsIntoTheSameView()
{
    m_view->page()->settings()->setAttribute(QWebSettings::JavascriptCanOpenWindows, true);
    m_server.route(QStringLiteral("http://www.metacafe.com/opener"),
                   Response::ok("<html><body><script>window.open('http://www.metacafe.com/popup');</script></body></html>"));
    m_server.route(QStringLiteral("http://www.metacafe.com/popup"), Response::ok("<html><body>popup</body></html>"));
    m_view->load(QUrl("http://www.metacafe.com/opener"));
    QTRY_COMPARE_WITH_TIMEOUT(m_view->url(), QUrl("http://www.metacafe.com/popup"), 15000);
    QCOMPARE(m_server.count(QStringLiteral("http://www.metacafe.com/popup")), 1);
}

void TestXWebView::agentStringDropsTheProgramName_data()
{
    QTest::addColumn<QString>("appName");
    QTest::addColumn<bool>("cut");
    QTest::newRow("name inside the string is cut off") << "Cliptestapp" << true;
    QTest::newRow("name at the start keeps it all") << "Mozilla" << false;
    QTest::newRow("name not in it keeps it all") << "" << false;
}

void TestXWebView::agentStringDropsTheProgramName()
{
    QFETCH(QString, appName);
    QFETCH(bool, cut);
    const QString saved = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(appName);
    m_server.route(QStringLiteral("http://www.break.com/ua"), Response::ok("<html>ua</html>"));
    const bool loaded = load(QStringLiteral("http://www.break.com/ua"));
    QCoreApplication::setApplicationName(saved);
    QVERIFY(loaded);
    const QString agent = QString::fromLatin1(m_server.requests().last().header("user-agent"));
    QVERIFY(agent.startsWith(QLatin1String("Mozilla/")));
    if (cut) {
        QVERIFY2(!agent.contains(appName), qPrintable(agent));
        QVERIFY2(agent.endsWith(QLatin1Char(' ')) || agent.endsWith(QLatin1Char(')')), qPrintable(agent));
    } else {
        // The default string, which ends after the engine's own part or
        // after the program's name and version.
        QVERIFY2(appName.isEmpty() ? agent.endsWith(QLatin1String("(KHTML, like Gecko)"))
                                   : agent.contains(QLatin1String("Safari/")),
                 qPrintable(agent));
    }
}

void TestXWebView::ctrlWheelChangesTheTextSize_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<double>("change");
    QTest::newRow("119 units: no step") << 119 << 0.0;
    QTest::newRow("240 units: two steps") << 240 << 0.2;
    QTest::newRow("-120 units: one step down") << -120 << -0.1;
}

void TestXWebView::ctrlWheelChangesTheTextSize()
{
    QFETCH(int, delta);
    QFETCH(double, change);
    m_server.route(QStringLiteral("http://www.pbs.org/tall"),
                   Response::ok("<html><body style='height:5000px'>tall</body></html>"));
    QVERIFY(load(QStringLiteral("http://www.pbs.org/tall")));
    const qreal before = m_view->textSizeMultiplier();

    // The application's modifier state counts, not the event's.
    QTest::keyPress(m_view->windowHandle(), Qt::Key_Control, Qt::ControlModifier);
    QWheelEvent turn(QPointF(100, 100), m_view->mapToGlobal(QPoint(100, 100)), QPoint(), QPoint(0, delta),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_view, &turn);
    QTest::keyRelease(m_view->windowHandle(), Qt::Key_Control, Qt::NoModifier);
    QVERIFY(turn.isAccepted());
    QVERIFY(qAbs(m_view->textSizeMultiplier() - (before + change)) < 1e-4);
    QCOMPARE(m_view->page()->mainFrame()->scrollPosition(), QPoint(0, 0));

    // Without Ctrl the page scrolls and the size stays.
    QWheelEvent scroll(QPointF(100, 100), m_view->mapToGlobal(QPoint(100, 100)), QPoint(), QPoint(0, -240),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_view, &scroll);
    QVERIFY(qAbs(m_view->textSizeMultiplier() - (before + change)) < 1e-4);
    QTRY_VERIFY(m_view->page()->mainFrame()->scrollPosition().y() > 0);
}

void TestXWebView::earlyFinishIsLoggedAndProgressReset()
{
    // A debug line, for those who ask for the browser's.
    QLoggingCategory::setFilterRules(QStringLiteral("clipfetch.browser.debug=true"));
    m_view->setProgress(60);
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^Recieved finished signal while progress is still: 60 Url:")));
    m_view->loadFinished(true);
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(m_view->progress(), 0);
}

void TestXWebView::attachmentIsNeitherSavedNorShown()
{
    m_server.route(QStringLiteral("http://www.aol.com/page"), Response::ok("<html><body>the page</body></html>"));
    Response file = Response::ok(QByteArray(100000, 'z'), "application/octet-stream");
    file.header("Content-Disposition", "attachment; filename=video.flv");
    m_server.route(QStringLiteral("http://www.aol.com/file.flv"), file);
    QVERIFY(load(QStringLiteral("http://www.aol.com/page")));
    m_view->load(QUrl("http://www.aol.com/file.flv"));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.count(QStringLiteral("http://www.aol.com/file.flv")), 1, 15000);
    QTest::qWait(200);
    // The page that was there stays; no error page replaces it.
    QCOMPARE(m_view->url(), QUrl("http://www.aol.com/page"));
    QVERIFY(m_view->page()->mainFrame()->toPlainText().contains(QLatin1String("the page")));
}

QTEST_MAIN(TestXWebView)
#include "tst_xwebview.moc"
