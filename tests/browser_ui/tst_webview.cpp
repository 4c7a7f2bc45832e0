/*
 * Exercises a WebView with real page loads answered by a local HTTP server. Each test gets a new
 * view whose network manager uses that server as its proxy, so pages under public host names are
 * served locally as well. The tests register routes first, then load, click or send events, and
 * check the result through signals, the frame's HTML or the server's request log. They cover the
 * link menu and the download signal, history buttons, error pages, browser settings, text zoom and
 * deletion during a load.
 */
#include "TestEnv.h"
#include "TestHttpServer.h"
#include "WebPage.h"
#include "WebView.h"

#include <QApplication>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTimer>
#include <QWebElement>
#include <QWebFrame>
#include <QWebSettings>
#include <QtTest>

using Response = TestHttpServer::Response;

namespace {

// An answer WebKit does not show itself but hands to the page.
Response attachment(int status, const QByteArray& body)
{
    // The status is a parameter because the same kind of answer serves both as a failure (404,
    // 500) and as a plain download (200).
    Response r = Response::withStatus(status, body, "application/octet-stream");
    r.header("Content-Disposition", "attachment; filename=clip.flv");
    return r;
}

// One link filling the top left of the page.
QByteArray linkPage(const QString& href)
{
    // With no body margin the link covers x 0 to 300 and y 0 to 200, so the tests use (50, 50) as
    // a point on it and (500, 400) as one outside. The href goes in unescaped and may be a bare
    // path.
    return "<html><body style='margin:0'>"
           "<a href='" + href.toUtf8() + "' style='display:block;width:300px;height:200px;background:#ccc'>go</a>"
           "<p style='margin-top:100px'>plain text</p>"
           "</body></html>";
}

// Flattens a menu into its texts, with "-" for a separator, so one comparison checks entries,
// order and grouping.
QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions)
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

} // namespace

class TestWebView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void urlIsTheLastAskedUntilThePageHasOne();
    void linkMenu_data();
    void linkMenu();
    void rightClickOutsideALinkShowsNoMenu();
    void rightClickOnALinkShowsTheMenu();
    void downloadVideoHandsTheLinkOver();
    void downloadRequestWithoutUrlUsesTheViewsUrl_data();
    void downloadRequestWithoutUrlUsesTheViewsUrl();
    void mouseBackAndForwardButtons();
    void failedTopLevelLoadShowsTheErrorPage();
    void failedFrameLoadShowsTheErrorPageInThatFrame();
    void errorPageShowsHostileTextAsText();
    void unsupportedContentWithoutErrorIsDropped();
    void browserSettings();
    void ctrlClickOpensTheLinkInThisView();
    void ctrlWheelZoomsTheText();
    void viewDeletedWhileLoadingTellsNoOne();

private:
    bool load(const QString& url);

    TestHttpServer m_server;
    // Child of the view, so it is replaced along with it for each test.
    QNetworkAccessManager* m_manager = nullptr;
    WebView* m_view = nullptr;
};

void TestWebView::initTestCase()
{
    // The names must be set before the tests run, since QStandardPaths builds the data location
    // from them, and browserSettings() compares against it.
    QCoreApplication::setOrganizationName(QStringLiteral("ClipfetchTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_webview"));
    TestEnv::resetFramework();
    QVERIFY(m_server.start());
}

void TestWebView::init()
{
    // The server outlives the single tests, so old routes and logged requests must go or the
    // request counts would include earlier tests.
    m_server.clearRoutes();
    m_server.clearLog();
    m_view = new WebView;
    // Site host names are served by the local server acting as proxy.
    m_manager = new QNetworkAccessManager(m_view);
    // The port is known only once initTestCase() has started the server. The proxy has to be in
    // place before the first load, or site names would be looked up on the real network.
    m_manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_server.port()));
    m_view->page()->setNetworkAccessManager(m_manager);
    m_view->resize(640, 480);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void TestWebView::cleanup()
{
    // The pointer is already null after the test that deletes the view itself, and deleting null
    // does nothing.
    delete m_view;
    m_view = nullptr;
}

// Returns true once loadFinished arrives within 15 seconds, whatever success flag it carries, so
// callers must check the content themselves. The spy is created before the load so that an early
// signal is not missed.
bool TestWebView::load(const QString& url)
{
    QSignalSpy finished(m_view, &QWebView::loadFinished);
    m_view->loadUrl(QUrl(url));
    return finished.wait(15000);
}

void TestWebView::urlIsTheLastAskedUntilThePageHasOne()
{
    QCOMPARE(m_view->url(), QUrl());
    Response slow = Response::ok("<html>slow</html>");
    // The delay leaves a span in which the page has no address yet, so the comparison right after
    // loadUrl() tests the asked one.
    slow.delayMs = 300;
    m_server.route(QStringLiteral("http://www.youtube.com/watch"), slow);
    QSignalSpy finished(m_view, &QWebView::loadFinished);
    m_view->loadUrl(QUrl("http://www.youtube.com/watch?v=abc"));
    QCOMPARE(m_view->url(), QUrl("http://www.youtube.com/watch?v=abc"));
    QVERIFY(finished.wait(15000));
    QCOMPARE(m_view->url(), QUrl("http://www.youtube.com/watch?v=abc"));
    // Progress falls back to 0 after the load instead of staying at 100.
    QCOMPARE(m_view->progress(), 0);
}

void TestWebView::linkMenu_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QStringList>("texts");
    // These entries are expected for every link in the table; the first row alone adds the
    // download entry.
    const QStringList plain{"Open Link", "-", "Copy Link"};
    QTest::newRow("video page") << "http://www.youtube.com/watch?v=1" << (plain + QStringList{"Download Video"});
    QTest::newRow("not a video page") << "http://www.example.com/about" << plain;
    QTest::newRow("not in the background") << "http://www.vimeo.com/123" << plain;
    QTest::newRow("menu rule excludes") << "http://www.metacafe.com/watch/1/" << plain;
}

void TestWebView::linkMenu()
{
    QFETCH(QString, href);
    QFETCH(QStringList, texts);
    m_server.route(QStringLiteral("http://www.dailymotion.com/links"), Response::ok(linkPage(href)));
    QVERIFY(load(QStringLiteral("http://www.dailymotion.com/links")));

    // The caller owns the returned menu.
    std::unique_ptr<QMenu> menu(m_view->createLinkMenu(QPoint(50, 50)));
    QVERIFY(menu);
    QCOMPARE(actionTexts(menu.get()), texts);
    // The menu holds the page's own action, not a copy, so deleting the menu must leave that
    // action alive; the check after reset() depends on it.
    QCOMPARE(menu->actions().first(), m_view->pageAction(QWebPage::OpenLink));
    menu.reset();
    // The texts stay on the page's actions.
    QCOMPARE(m_view->pageAction(QWebPage::CopyLinkToClipboard)->text(), QStringLiteral("Copy Link"));
}

void TestWebView::rightClickOutsideALinkShowsNoMenu()
{
    m_server.route(QStringLiteral("http://www.dailymotion.com/links"),
                   Response::ok(linkPage("http://www.youtube.com/watch?v=1")));
    QVERIFY(load(QStringLiteral("http://www.dailymotion.com/links")));
    // No link under the point gives a null menu, not an empty one.
    QVERIFY(!m_view->createLinkMenu(QPoint(500, 400)));

    bool popupSeen = false;
    // Set before the event is sent, because an open menu would block in its own event loop; the
    // timer then closes it and lets the test go on.
    QTimer::singleShot(200, [&popupSeen] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popupSeen = true;
            popup->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(500, 400), m_view->mapToGlobal(QPoint(500, 400)));
    QApplication::sendEvent(m_view, &event);
    // Longer than the 200 ms timer, so the check has run before popupSeen is read and before it
    // goes out of scope.
    QTest::qWait(300);
    QVERIFY(!popupSeen);
}

void TestWebView::rightClickOnALinkShowsTheMenu()
{
    m_server.route(QStringLiteral("http://www.dailymotion.com/links"),
                   Response::ok(linkPage("http://www.youtube.com/watch?v=1")));
    QVERIFY(load(QStringLiteral("http://www.dailymotion.com/links")));
    QStringList seen;
    QTimer::singleShot(200, [&seen] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            seen = actionTexts(popup);
            popup->close();
        }
    });
    // The menu must run inside this sendEvent() call: seen is filled by the timer 200 ms later,
    // yet it is compared straight after the call returns.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50), m_view->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(m_view, &event);
    QCOMPARE(seen, (QStringList{"Open Link", "-", "Copy Link", "Download Video"}));
}

void TestWebView::downloadVideoHandsTheLinkOver()
{
    m_server.route(QStringLiteral("http://www.dailymotion.com/links"),
                   Response::ok(linkPage("http://www.youtube.com/watch?v=xyz")));
    QVERIFY(load(QStringLiteral("http://www.dailymotion.com/links")));
    QSignalSpy download(m_view, &WebView::on_download_video);
    std::unique_ptr<QMenu> menu(m_view->createLinkMenu(QPoint(50, 50)));
    QVERIFY(menu);
    // The download entry comes last in the menu for a video link.
    menu->actions().last()->trigger();
    // Polled, as the signal may come later than the trigger.
    QTRY_COMPARE(download.count(), 1);
    QCOMPARE(download.first().first().toString(), QStringLiteral("http://www.youtube.com/watch?v=xyz"));
    // The link is handed over by signal and not opened, so the server must have seen no request
    // for it.
    QCOMPARE(m_server.count(QStringLiteral("http://www.youtube.com/watch")), 0);
}

void TestWebView::downloadRequestWithoutUrlUsesTheViewsUrl_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("expected"); // "" means no signal
    QTest::newRow("request url") << "http://www.youtube.com/watch?v=r" << "http://www.youtube.com/watch?v=r";
    QTest::newRow("refused url") << "http://www.example.com/x" << "";
    QTest::newRow("empty: the asked url") << "" << "http://www.youtube.com/watch?v=asked";
}

void TestWebView::downloadRequestWithoutUrlUsesTheViewsUrl()
{
    QFETCH(QString, request);
    QFETCH(QString, expected);
    Response never = Response::ok("<html></html>");
    // The answer comes far too late for this test, so the view still knows only the address it was
    // asked for when the request is made.
    never.delayMs = 5000;
    m_server.route(QStringLiteral("http://www.youtube.com/watch"), never);
    m_view->loadUrl(QUrl("http://www.youtube.com/watch?v=asked"));
    QSignalSpy download(m_view, &WebView::on_download_video);
    m_view->downloadRequested(QNetworkRequest(QUrl(request)));
    if (expected.isEmpty()) {
        // The count is read without waiting, so the signal has to be sent before
        // downloadRequested() returns, if at all.
        QCOMPARE(download.count(), 0);
    } else {
        QCOMPARE(download.count(), 1);
        QCOMPARE(download.first().first().toString(), expected);
    }
    m_view->stop();
}

void TestWebView::mouseBackAndForwardButtons()
{
    m_server.route(QStringLiteral("/one"), Response::ok("<html><body style='height:900px'>one</body></html>"));
    m_server.route(QStringLiteral("/two"), Response::ok("<html><body style='height:900px'>two</body></html>"));
    QVERIFY(load(m_server.urlText("/one")));
    QVERIFY(load(m_server.urlText("/two")));
    // Sends a press and a release and reports whether the address changed. Both clicks name
    // XButton1 as the button and differ only in the held set, so the direction must come from
    // buttons().
    auto click = [this](Qt::MouseButtons held) {
        QSignalSpy changed(m_view, &QWebView::urlChanged);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), Qt::XButton1, held, Qt::NoModifier);
        QApplication::sendEvent(m_view, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 100), Qt::XButton1, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(m_view, &release);
        // A change that came during sendEvent() is not seen by wait(), so the spy's own list is
        // checked afterwards.
        return changed.wait(5000) || !changed.isEmpty();
    };
    // Both extra buttons held: back only.
    QVERIFY(click(Qt::XButton1 | Qt::XButton2));
    QCOMPARE(m_view->url(), m_server.url("/one"));
    QVERIFY(click(Qt::XButton2));
    QCOMPARE(m_view->url(), m_server.url("/two"));
}

void TestWebView::failedTopLevelLoadShowsTheErrorPage()
{
    m_server.route(QStringLiteral("/missing.bin"), attachment(404, "gone"));
    QSignalSpy finished(m_view, &QWebView::loadFinished);
    m_view->loadUrl(m_server.url("/missing.bin"));
    // Waits for the content itself, which shows that the error page has taken the place of the
    // failed load.
    QTRY_VERIFY_WITH_TIMEOUT(m_view->page()->mainFrame()->toHtml().contains("Error loading page"), 15000);
    QWebFrame* frame = m_view->page()->mainFrame();
    QCOMPARE(frame->title(), QStringLiteral("Error loading page: %1").arg(m_server.urlText("/missing.bin")));
    QCOMPARE(frame->findFirstElement("#url").toPlainText(), m_server.urlText("/missing.bin"));
    QVERIFY(!frame->findFirstElement("#error").toPlainText().isEmpty());
    // The template's image mark must be gone, replaced by inline PNG data, so the error page needs
    // no further request for its picture.
    QVERIFY(!frame->toHtml().contains("IMAGE_BINARY_DATA_HERE"));
    QVERIFY(frame->toHtml().contains("data:image/png;base64,iVBOR"));
}

void TestWebView::failedFrameLoadShowsTheErrorPageInThatFrame()
{
    m_server.route(QStringLiteral("/outer"),
                   Response::ok("<html><body><p id='outer'>outer page</p>"
                                "<iframe src='/inner.bin' width=400 height=300></iframe></body></html>"));
    m_server.route(QStringLiteral("/inner.bin"), attachment(500, "broken"));
    m_view->loadUrl(m_server.url("/outer"));
    QWebFrame* main = m_view->page()->mainFrame();
    // The child frame exists only after the outer page has been parsed, so the list is tested for
    // empty before first() is called.
    QTRY_VERIFY_WITH_TIMEOUT(!main->childFrames().isEmpty()
                                 && main->childFrames().first()->toHtml().contains("Error loading page"),
                             15000);
    // The failure belongs to the inner frame, so the outer document must still be there.
    QVERIFY(main->toHtml().contains("outer page"));
    QVERIFY(!main->findFirstElement("#outer").isNull());
}

void TestWebView::errorPageShowsHostileTextAsText()
{
    // Only the HTML string is built here; nothing is loaded. Error text can hold markup, and
    // unescaped it would become part of the page, so "<script>" has to come out as
    // "&lt;script&gt;".
    const QString html = m_view->webPage()->errorPageHtml(QUrl("http://a.test/<b>x</b>"), "<script>alert(1)</script>");
    QVERIFY(!html.contains("<script>alert"));
    QVERIFY(html.contains("&lt;script&gt;"));
    // A "%1" in the address is not filled a second time.
    const QString twice = m_view->webPage()->errorPageHtml(QUrl("http://a.test/%251"), "e");
    QVERIFY(twice.contains("http://a.test/%251"));
}

void TestWebView::unsupportedContentWithoutErrorIsDropped()
{
    m_server.route(QStringLiteral("/page"), Response::ok("<html><body>kept page</body></html>"));
    // Status 200 makes this a download without an error, unlike the 404 and 500 answers in the
    // error page tests.
    m_server.route(QStringLiteral("/file.bin"), attachment(200, "binary"));
    QVERIFY(load(m_server.urlText("/page")));
    int unsupported = 0;
    connect(m_view->page(), &QWebPage::unsupportedContent, this, [&unsupported] { ++unsupported; });
    m_view->page()->mainFrame()->load(m_server.url("/file.bin"));
    QTRY_COMPARE_WITH_TIMEOUT(unsupported, 1, 15000);
    // Gives a replacement page time to appear, so that the check below would notice one.
    QTest::qWait(200);
    QVERIFY(m_view->page()->mainFrame()->toHtml().contains("kept page"));
}

void TestWebView::browserSettings()
{
    m_view->applyBrowserSettings();
    QWebSettings* s = m_view->settings();
    QVERIFY(s->testAttribute(QWebSettings::JavascriptEnabled));
    QVERIFY(s->testAttribute(QWebSettings::PluginsEnabled));
    QVERIFY(s->testAttribute(QWebSettings::AutoLoadImages));
    QVERIFY(!s->testAttribute(QWebSettings::JavascriptCanOpenWindows));
    // The offline path must equal this folder, while the icon database may lie in it or below.
    // Both are static QWebSettings values, shared by the whole process.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
    QVERIFY2(QWebSettings::iconDatabasePath().startsWith(data), qPrintable(QWebSettings::iconDatabasePath()));
    QCOMPARE(QWebSettings::offlineStoragePath(), data);
    QVERIFY(m_view->pageAction(QWebPage::SelectAll)->isEnabled());
}

void TestWebView::ctrlClickOpensTheLinkInThisView()
{
    m_server.route(QStringLiteral("/links"), Response::ok(linkPage("/target")));
    m_server.route(QStringLiteral("/target"), Response::ok("<html>target</html>"));
    QVERIFY(load(m_server.urlText("/links")));
    QSignalSpy finished(m_view, &QWebView::loadFinished);
    // Ctrl with a click usually asks WebKit for a new window; here the same view must load the
    // target.
    QTest::mouseClick(m_view, Qt::LeftButton, Qt::ControlModifier, QPoint(50, 50));
    QVERIFY(finished.wait(15000));
    QCOMPARE(m_view->url(), m_server.url("/target"));
    // The remembered modifier and button must be cleared after use, or a later navigation could be
    // taken for another Ctrl+click.
    QCOMPARE(m_view->webPage()->m_keyboardModifiers, Qt::KeyboardModifiers(Qt::NoModifier));
    QCOMPARE(m_view->webPage()->m_pressedButtons, Qt::MouseButtons(Qt::NoButton));
}

void TestWebView::ctrlWheelZoomsTheText()
{
    m_server.route(QStringLiteral("/tall"), Response::ok("<html><body style='height:5000px'>tall</body></html>"));
    QVERIFY(load(m_server.urlText("/tall")));
    const qreal before = m_view->textSizeMultiplier();
    // The wheel event below carries no modifier, so Ctrl is known only through this key press,
    // which goes to the native window and must come first.
    QTest::keyPress(m_view->windowHandle(), Qt::Key_Control, Qt::ControlModifier);
    // A wheel notch is 120 units, so -360 is three notches down at 0.1 each: a multiplier of 1.0
    // becomes 0.7. The comparison has a tolerance because these are floating point values.
    QWheelEvent turn(QPointF(100, 100), m_view->mapToGlobal(QPoint(100, 100)), QPoint(), QPoint(0, -360),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_view, &turn);
    QTest::keyRelease(m_view->windowHandle(), Qt::Key_Control, Qt::NoModifier);
    QVERIFY(qAbs(m_view->textSizeMultiplier() - (before - 0.3)) < 1e-4);
    // The page is 5000 px high and could scroll, so position 0 shows that the wheel turn was used
    // up by the zoom.
    QCOMPARE(m_view->page()->mainFrame()->scrollPosition(), QPoint(0, 0));
}

void TestWebView::viewDeletedWhileLoadingTellsNoOne()
{
    Response slow = Response::ok("<html>slow</html>");
    slow.delayMs = 2000;
    m_server.route(QStringLiteral("/slow"), slow);
    int heard = 0;
    connect(m_view, &QWebView::loadFinished, this, [&heard] { ++heard; });
    connect(m_view, &QWebView::urlChanged, this, [&heard] { ++heard; });
    m_view->loadUrl(m_server.url("/slow"));
    // Once the server has logged the request, the load is truly under way and its answer is still
    // up to 2 seconds off.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.count("/slow"), 1, 5000);
    // Signals sent while the load was starting do not count, only those caused by the deletion.
    heard = 0;
    delete m_view;
    // Keeps cleanup() from deleting the view a second time.
    m_view = nullptr;
    QCOMPARE(heard, 0);
}

QTEST_MAIN(TestWebView)
#include "tst_webview.moc"
