#include "BrowserLayout.h"
#include "EditionSwitch.h"
#include "HistoryManager.h"
#include "MiniWebBrowser.h"
#include "OxBrowserStatusBar.h"
#include "OxLang.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestHttpServer.h"
#include "ToolbarFavorite.h"
#include "WebPage.h"
#include "WebView.h"
#include "XUrlCapture.h"
#include "XWebWrapFrame.h"
#include "urlLineEdit.h"

#include <QComboBox>
#include <QCompleter>
#include <QTemporaryDir>
#include <QWebElement>
#include <QWebFrame>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QWebHistory>
#include <QtTest>

using Response = TestHttpServer::Response;

namespace {

QByteArray titled(const QString& title)
{
    return "<html><head><title>" + title.toUtf8() + "</title></head><body>" + title.toUtf8() + "</body></html>";
}

} // namespace

class TestMiniBrowser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void toolBarRow();
    void typedAddress_data();
    void typedAddress();
    void caughtStreamIsOfferedForThePageOnShow();
    void downloadVideoFromTheLinkMenu_data();
    void downloadVideoFromTheLinkMenu();
    void historyMenus();
    void favouriteLoadsTheSite();
    void favouritesAbsentInSingleSiteEdition();
    void languageChangeRewritesTheScript_data();
    void languageChangeRewritesTheScript();
    void languageScriptReplacesALinkAtItsName();
    void statusBarFollowsTheView();
    void frameRelaysEachRequestOnce();
    void addressBarCompletesFromHistory();
    void streamPlayedInTheBrowserLightsDownload();
    void localStartPagesLoad_data();
    void localStartPagesLoad();

private:
    bool loadAndWait(const QUrl& url);

    TestHttpServer m_server;
    QTemporaryDir m_programDir;
    XWebWrapFrame* m_frame = nullptr;
    MiniWebBrowser* m_browser = nullptr;
};

void TestMiniBrowser::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("ClipfetchTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_minibrowser"));
    // A program folder of this suite's own: the language tests write and
    // remove its html folder, which other suites read meanwhile.
    QVERIFY(m_programDir.isValid());
    qputenv("CLIPFETCH_APP_DIR", QFile::encodeName(m_programDir.path()));
    TestEnv::resetFramework();
    QVERIFY(m_server.start());
    // Every host the browser asks for is served by the local server.
    TestEnv::useLocalProxy(m_server.port());
}

void TestMiniBrowser::init()
{
    m_server.clearRoutes();
    m_server.clearLog();
    m_frame = new XWebWrapFrame;
    m_browser = m_frame->miniBrowser();
    m_frame->resize(900, 600);
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame));
}

void TestMiniBrowser::cleanup()
{
    delete m_frame;
    m_frame = nullptr;
    m_browser = nullptr;
}

bool TestMiniBrowser::loadAndWait(const QUrl& url)
{
    QSignalSpy finished(m_browser->webView(), &QWebView::loadFinished);
    m_browser->webView()->loadUrl(url);
    return finished.wait(15000);
}

void TestMiniBrowser::toolBarRow()
{
    QStringList names;
    const QList<QAction*> actions = m_browser->toolBar()->actions();
    for (QAction* action : actions) {
        QWidget* widget = m_browser->toolBar()->widgetForAction(action);
        names << (widget ? widget->objectName() : QString());
    }
    QCOMPARE(names.mid(0, 6),
             (QStringList{"nv_historyBack", "nv_historyForward", "nv_stop", "nv_freshPage", "nv_download", "nv_home"}));
    QCOMPARE(m_browser->toolBar()->widgetForAction(actions.at(6)), static_cast<QWidget*>(m_browser->addressBar()));
    QCOMPARE(m_browser->toolBar()->widgetForAction(actions.at(7)), static_cast<QWidget*>(m_browser->favorites()));
    QCOMPARE(m_browser->favorites()->comboBox()->count(), 12);
    QCOMPARE(m_browser->favorites()->comboBox()->itemText(6), QStringLiteral("Vimeo"));
    QCOMPARE(actions.at(0)->toolTip(), QStringLiteral("Back"));
    QVERIFY(!m_browser->downloadAction()->isEnabled());
    QVERIFY(!m_browser->backAction()->isEnabled());
    QVERIFY(m_browser->statusBar()->isHidden());
    auto* back = qobject_cast<QToolButton*>(m_browser->toolBar()->widgetForAction(actions.at(0)));
    QCOMPARE(back->popupMode(), QToolButton::MenuButtonPopup);
    QCOMPARE(m_browser->objectName(), QStringLiteral("miniBrowser"));
    QVERIFY(MiniWebBrowser::homePageUrl().toString().endsWith("/html/index.html"));
    QVERIFY(MiniWebBrowser::homePageUrl().isLocalFile());
    // The tool-bar frame sits on top and the view fills the rest.
    const QRect view = m_browser->webView()->geometry();
    QCOMPARE(view.bottom(), m_browser->height() - 1);
    QCOMPARE(view.width(), m_browser->width());
    QCOMPARE(view.top(), m_browser->findChild<QFrame*>("toolbarWrapFrame")->geometry().bottom() + 1);
}

void TestMiniBrowser::typedAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("loaded");
    QTest::newRow("http kept") << "http://www.youtube.com/watch?v=1" << "http://www.youtube.com/watch?v=1";
    QTest::newRow("bare host") << "www.vimeo.com/5" << "http://www.vimeo.com/5";
    QTest::newRow("https kept") << "https://www.break.com/" << "https://www.break.com/";
    QTest::newRow("host with port") << "www.break.com:8080/x" << "http://www.break.com:8080/x";
}

void TestMiniBrowser::typedAddress()
{
    QFETCH(QString, typed);
    QFETCH(QString, loaded);
    QLineEdit* edit = m_browser->addressBar()->lineEdit();
    edit->setText(typed);
    QMetaObject::invokeMethod(edit, "returnPressed");
    QCOMPARE(m_browser->webView()->webPage()->m_loadingUrl, QUrl(loaded, QUrl::TolerantMode));
    QVERIFY(m_browser->webView()->hasFocus() || !m_browser->window()->isActiveWindow());
    m_browser->webView()->stop();
}

void TestMiniBrowser::caughtStreamIsOfferedForThePageOnShow()
{
    m_server.route(QStringLiteral("http://www.youtube.com/watch"), Response::ok(titled("watch")));
    m_server.route(QStringLiteral("http://www.youtube.com/other"), Response::ok(titled("other")));
    QVERIFY(loadAndWait(QUrl("http://www.youtube.com/watch?v=1")));

    QSignalSpy caught(m_frame, &XWebWrapFrame::downloadCapturedUrl);
    QSignalSpy page(m_frame, &XWebWrapFrame::downloadPageUrl);
    // Hidden or not, the frame passes the catch on.
    m_frame->hide();
    emit XUrlCapture::instance()->urlCapturedFromMiniBrowser(QStringLiteral("http://v.test/stream.flv"));
    m_frame->show();
    QVERIFY(m_browser->downloadAction()->isEnabled());
    m_browser->downloadAction()->trigger();
    QCOMPARE(caught.count(), 1);
    QCOMPARE(caught.first().first().toString(), QStringLiteral("http://v.test/stream.flv"));

    QVERIFY(loadAndWait(QUrl("http://www.youtube.com/other")));
    QVERIFY(!m_browser->downloadAction()->isEnabled());
    QCOMPARE(m_browser->capturedUrl(), QString());
    m_browser->slotDownloadButtonClicked();
    QCOMPARE(page.count(), 1);
    QCOMPARE(page.first().first().toString(), QStringLiteral("http://www.youtube.com/other"));
    QCOMPARE(caught.count(), 1);
}

void TestMiniBrowser::downloadVideoFromTheLinkMenu_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("captured");
    QTest::newRow("another page") << "http://www.youtube.com/watch?v=other" << false;
    QTest::newRow("the page on show") << "http://www.youtube.com/watch?v=1" << true;
}

void TestMiniBrowser::downloadVideoFromTheLinkMenu()
{
    QFETCH(QString, link);
    QFETCH(bool, captured);
    m_server.route(QStringLiteral("http://www.youtube.com/watch"), Response::ok(titled("watch")));
    QVERIFY(loadAndWait(QUrl("http://www.youtube.com/watch?v=1")));
    m_browser->setCapturedUrl(QStringLiteral("http://v.test/s.flv"));
    QSignalSpy caught(m_frame, &XWebWrapFrame::downloadCapturedUrl);
    QSignalSpy page(m_frame, &XWebWrapFrame::downloadPageUrl);
    emit m_browser->webView()->on_download_video(link);
    QCOMPARE(caught.count(), captured ? 1 : 0);
    QCOMPARE(page.count(), captured ? 0 : 1);
    if (!captured)
        QCOMPARE(page.first().first().toString(), link);
}

void TestMiniBrowser::historyMenus()
{
    for (const char* name : {"p1", "p2", "p3", "p4"})
        m_server.route(QStringLiteral("/%1").arg(QLatin1String(name)), Response::ok(titled(QLatin1String(name))));
    for (const char* name : {"p1", "p2", "p3", "p4"})
        QVERIFY(loadAndWait(m_server.url(QStringLiteral("/%1").arg(QLatin1String(name)))));
    QVERIFY(m_browser->backAction()->isEnabled());
    QSignalSpy finished(m_browser->webView(), &QWebView::loadFinished);
    m_browser->webView()->back();
    QTRY_COMPARE(m_browser->webView()->title(), QStringLiteral("p3"));
    QVERIFY(m_browser->forwardAction()->isEnabled());

    // The history before the first page (the home page) counts too.
    const int backCount = m_browser->webView()->history()->backItems(100).count();
    m_browser->slotAboutToShowBackMenu();
    const QList<QAction*> back = m_browser->backMenu()->actions();
    QCOMPARE(back.count(), backCount);
    QCOMPARE(back.at(0)->text(), QStringLiteral("p2"));
    QCOMPARE(back.at(1)->text(), QStringLiteral("p1"));
    QCOMPARE(back.at(0)->data().toInt(), -1);

    m_browser->slotAboutToShowForwardMenu();
    const QList<QAction*> forward = m_browser->forwardMenu()->actions();
    QCOMPARE(forward.count(), 1);
    QCOMPARE(forward.at(0)->text(), QStringLiteral("p4"));

    m_browser->slotOpenActionUrl(back.at(1));
    QTRY_COMPARE(m_browser->webView()->title(), QStringLiteral("p1"));
    m_browser->slotAboutToShowForwardMenu();
    QAction* toP3 = m_browser->forwardMenu()->actions().at(1);
    QCOMPARE(toP3->text(), QStringLiteral("p3"));
    m_browser->slotOpenActionUrl(toP3);
    QTRY_COMPARE(m_browser->webView()->title(), QStringLiteral("p3"));

    // An entry left over from a longer history does nothing.
    QAction stale;
    stale.setData(m_browser->webView()->history()->count() + 1);
    m_browser->slotOpenActionUrl(&stale);
    QTest::qWait(50);
    QCOMPARE(m_browser->webView()->title(), QStringLiteral("p3"));
}

void TestMiniBrowser::favouriteLoadsTheSite()
{
    m_server.route(QStringLiteral("http://www.vimeo.com/"), Response::ok(titled("vimeo home")));
    QComboBox* combo = m_browser->favorites()->comboBox();
    QSignalSpy finished(m_browser->webView(), &QWebView::loadFinished);
    emit combo->activated(6);
    QVERIFY(finished.wait(15000));
    QCOMPARE(m_browser->webView()->title(), QStringLiteral("vimeo home"));
    QCOMPARE(m_browser->addressBar()->lineEdit()->text(), QStringLiteral("http://www.vimeo.com/"));
}

void TestMiniBrowser::favouritesAbsentInSingleSiteEdition()
{
    switchEdition(QStringLiteral("clipfetch_youtube"));
    {
        MiniWebBrowser browser;
        browser.resize(800, 400);
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        QVERIFY(!browser.favorites()->isVisible());
        QCOMPARE(browser.toolBar()->actions().count(), 7);
        QVERIFY(MiniWebBrowser::homePageUrl().toString().endsWith("/html/youtube.html"));
    }
    OxConfig::reload();
    EditionFlags::reload();
}

void TestMiniBrowser::languageChangeRewritesTheScript_data()
{
    QTest::addColumn<QString>("codename");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("remotePage");
    QTest::addColumn<QByteArray>("script");
    QTest::newRow("german, remote page")
        << "clipfetch_online" << "de" << true << QByteArray("var curLangName='de';var curbgpath='online_gm.png';");
    QTest::newRow("japanese, download only, local page")
        << "clipfetch_online_download" << "ja" << false
        << QByteArray("var curLangName='ja';var curbgpath='online_jp_downloader.png';");
    QTest::newRow("unknown language, audio")
        << "clipfetch_online_mp3" << "xx" << false << QByteArray("var curLangName='xx';var curbgpath='_mp3.png';");
}

void TestMiniBrowser::languageChangeRewritesTheScript()
{
    QFETCH(QString, codename);
    QFETCH(QString, lang);
    QFETCH(bool, remotePage);
    QFETCH(QByteArray, script);
    switchEdition(codename);
    const QString htmlDir = QFileInfo(MiniWebBrowser::scriptFilePath()).absolutePath();
    QVERIFY(QDir().mkpath(htmlDir));

    m_server.route(QStringLiteral("/remote"), Response::ok(titled("remote")));
    if (remotePage)
        QVERIFY(loadAndWait(m_server.url("/remote")));
    QSignalSpy started(m_browser->webView(), &QWebView::loadStarted);
    OxLang language(lang, lang, QString());
    m_browser->on_langChanged(&language);

    QFile file(MiniWebBrowser::scriptFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), script);
    file.close();
    QTest::qWait(50);
    QCOMPARE(started.count() > 0, !remotePage);

    // Without the folder nothing is written and nothing reloads.
    QDir(htmlDir).removeRecursively();
    started.clear();
    m_browser->on_langChanged(&language);
    QTest::qWait(50);
    QVERIFY(!QFile::exists(MiniWebBrowser::scriptFilePath()));
    if (!remotePage)
        QCOMPARE(started.count(), 0);
    OxConfig::reload();
    EditionFlags::reload();
}

// The script is the program's own file: a link at its name is replaced,
// and the file it points to keeps its bytes.
void TestMiniBrowser::languageScriptReplacesALinkAtItsName()
{
    const QString script = MiniWebBrowser::scriptFilePath();
    const QString htmlDir = QFileInfo(script).absolutePath();
    QVERIFY(QDir().mkpath(htmlDir));
    QTemporaryDir outside;
    const QString victim = outside.filePath(QStringLiteral("victim.js"));
    QVERIFY(TestFiles::write(victim, "the user's own script\n"));
    QFile::remove(script);
    QVERIFY(QFile::link(victim, script));
    OxLang language(QStringLiteral("de"), QStringLiteral("de"), QString());
    m_browser->on_langChanged(&language);
    const QByteArray written = TestFiles::read(script);
    const bool link = QFileInfo(script).isSymLink();
    QDir(htmlDir).removeRecursively();
    QCOMPARE(TestFiles::read(victim), QByteArray("the user's own script\n"));
    QVERIFY(!link);
    QVERIFY2(written.startsWith("var curLangName='de';"), written.constData());
}

void TestMiniBrowser::statusBarFollowsTheView()
{
    OxBrowserStatusBar* status = m_browser->statusBar();
    QVERIFY(!status->progressShown());
    emit m_browser->webView()->loadStarted();
    QVERIFY(status->progressShown());
    emit m_browser->webView()->loadProgress(40);
    QCOMPARE(status->progressValue(), 40);
    emit m_browser->webView()->page()->linkHovered("http://www.youtube.com/watch?v=9", "t", "x");
    QCOMPARE(status->statusText(), QStringLiteral("http://www.youtube.com/watch?v=9"));
    emit static_cast<QWebView*>(m_browser->webView())->loadFinished(true);
    QVERIFY(!status->progressShown());
    QVERIFY(status->isHidden());
}

void TestMiniBrowser::frameRelaysEachRequestOnce()
{
    QSignalSpy caught(m_frame, &XWebWrapFrame::downloadCapturedUrl);
    QSignalSpy page(m_frame, &XWebWrapFrame::downloadPageUrl);
    emit m_browser->downloadPageUrl(QStringLiteral("http://www.youtube.com/watch?v=a"));
    emit m_browser->downloadCapturedUrl(QStringLiteral("http://v.test/b.flv"));
    QCOMPARE(page.count(), 1);
    QCOMPARE(page.first().first().toString(), QStringLiteral("http://www.youtube.com/watch?v=a"));
    QCOMPARE(caught.count(), 1);
    QCOMPARE(caught.first().first().toString(), QStringLiteral("http://v.test/b.flv"));
    QCOMPARE(m_frame->objectName(), QStringLiteral("XWebWrapFrame"));
}

void TestMiniBrowser::addressBarCompletesFromHistory()
{
    m_browser->historyManager()->addHistoryEntry(QStringLiteral("http://www.youtube.com/user/clips/"));
    m_browser->historyManager()->addHistoryEntry(QStringLiteral("http://www.vimeo.com/1"));
    QCompleter* completer = m_browser->addressBar()->lineEdit()->completer();
    QVERIFY(completer);
    completer->setCompletionPrefix(QStringLiteral("www.yout"));
    QCOMPARE(completer->completionCount(), 1);
    QCOMPARE(completer->currentCompletion(), QStringLiteral("www.youtube.com/user/clips"));
    completer->setCompletionPrefix(QStringLiteral("http://www.v"));
    QCOMPARE(completer->currentCompletion(), QStringLiteral("http://www.vimeo.com/1"));
}

void TestMiniBrowser::streamPlayedInTheBrowserLightsDownload()
{
    const QString stream = QStringLiteral("http://v7.lscache2.c.youtube.com/videoplayback?id=5e4d&itag=34");
    m_server.route(QStringLiteral("http://www.youtube.com/watch"),
                   Response::ok("<html><head><title>Clip</title></head><body><script>"
                                "var r = new XMLHttpRequest(); r.open('GET', '" + stream.toUtf8() + "', false); r.send();"
                                "</script></body></html>"));
    m_server.route(QStringLiteral("http://v7.lscache2.c.youtube.com/videoplayback"), Response::ok("FLV", "video/x-flv"));
    QSignalSpy caught(m_frame, &XWebWrapFrame::downloadCapturedUrl);
    QVERIFY(loadAndWait(QUrl("http://www.youtube.com/watch?v=Xk3bq9mT1Qo")));
    QTRY_VERIFY_WITH_TIMEOUT(m_browser->downloadAction()->isEnabled(), 10000);
    QCOMPARE(m_browser->capturedUrl(), stream);
    m_browser->downloadAction()->trigger();
    QCOMPARE(caught.count(), 1);
    QCOMPARE(caught.first().first().toString(), stream);
}

void TestMiniBrowser::localStartPagesLoad_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("links");
    QTest::newRow("all sites") << "index.html" << 12;
    QTest::newRow("youtube") << "youtube.html" << 1;
}

void TestMiniBrowser::localStartPagesLoad()
{
    QFETCH(QString, page);
    QFETCH(int, links);
    // The pages as the program folder carries them, with the script the
    // language change writes beside them.
    QTemporaryDir dir;
    const QString source = TestEnv::sourceDir() + QLatin1String("/data/html/");
    for (const QString& name : {page, QStringLiteral("start.css"), QStringLiteral("start.js")})
        QVERIFY(QFile::copy(source + name, dir.filePath(name)));
    QFile script(dir.filePath("Ke.js"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(MiniWebBrowser::languageScript(QStringLiteral("fr")));
    script.close();

    QVERIFY(loadAndWait(QUrl::fromLocalFile(dir.filePath(page))));
    QWebFrame* frame = m_browser->webView()->page()->mainFrame();
    QCOMPARE(frame->findAllElements("#sites a").count(), links);
    QCOMPARE(frame->evaluateJavaScript("curLangName").toString(), QStringLiteral("fr"));
    QVERIFY(frame->evaluateJavaScript("document.body.style.backgroundImage").toString().contains("online_fr.png"));
}

QTEST_MAIN(TestMiniBrowser)
#include "tst_minibrowser.moc"
