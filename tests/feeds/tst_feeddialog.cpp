// The feed dialog: the page address it builds, its proxy and fonts, the
// context menu's states, and the real feed page running in its view
// against a local feed server reached through the proxy setting.
#include "MenuToolbar.h"
#include "OxSkin.h"
#include "SearchBar.h"
#include "TestHttpServer.h"
#include "UiTestTasks.h"
#include "UrlCatcher.h"
#include "XFeedDialog.h"
#include "XJsTasksManager.h"
#include "XPref_Network.h"
#include "XWebPage.h"
#include "XWebView.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkProxy>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebFrame>
#include <QtTest>

#include <functional>

namespace {
// Feed addresses are this host plus a path, such as /feeds/api/videos. Routes and log lookups on
// the local server use them without a query, while the logged request carries one. No test
// contacts the real host, because init() makes the local server the HTTP proxy and it answers
// under the full address.
const char* const FeedHost = "http://gdata.youtube.com";

// Builds a feed answer with count entries that claims total results in all. The two differ when a
// test needs further pages: feedJson(2, 40) lists two videos and leaves more to fetch. Entry 1
// gets the id v1, a length of 61 seconds and 1000 views.
QByteArray feedJson(int count, int total)
{
    QByteArray entries;
    for (int i = 0; i < count; ++i) {
        // The comma goes before the second and later entries, because JSON allows none after the
        // last one.
        if (i)
            entries += ',';
        const QByteArray n = QByteArray::number(i);
        // The title carries markup so that a test can check it is shown as plain text. The link
        // ends in &feature=x, which watchUrl() lacks, so tests comparing with watchUrl() also show
        // that the page does not pass the link on unchanged.
        entries += "{\"title\":{\"$t\":\"Video <b>" + n + "</b>\"},"
                   "\"link\":[{\"rel\":\"alternate\",\"href\":\"http://www.youtube.com/watch?v=v" + n + "&feature=x\"}],"
                   "\"media$group\":{\"yt$videoid\":{\"$t\":\"v" + n + "\"},\"yt$duration\":{\"seconds\":\"" +
                   QByteArray::number(60 + i) + "\"},\"media$thumbnail\":[{\"url\":\"http://i.ytimg.com/vi/v" + n +
                   "/default.jpg\"}]},\"yt$statistics\":{\"viewCount\":\"" + QByteArray::number(1000 * i) + "\"}}";
    }
    return "{\"feed\":{\"openSearch$totalResults\":{\"$t\":" + QByteArray::number(total) + "},\"entry\":[" + entries +
           "]}}";
}

// The address the page is expected to report for entry i of feedJson(): watchUrl(2) ends in v=v2.
QString watchUrl(int i) { return QStringLiteral("http://www.youtube.com/watch?v=v%1").arg(i); }

// QFile::copy() refuses to overwrite, so an existing target is removed first. The result of the
// removal is ignored because a missing target is the normal case; the return value tells whether
// the copy worked.
bool copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}
}

// Qt Test runs the private slots in the order declared, with init() and cleanup() around each test
// and each data row. The first tests call static functions of the dialog; the later ones create a
// dialog, drive it through its signals, buttons or page scripts, and watch it with signal spies.
// The task manager, preferences, skin model and task store are singletons that outlive each
// dialog, so init() must bring them back to a known state. The program folder and the server are
// set up once and shared by all tests.
class TestFeedDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pageAddress_data();
    void pageAddress();
    void fontPixelSize_data();
    void fontPixelSize();
    void feedProxy_data();
    void feedProxy();

    void searchThenCategory();
    void refreshKeepsTheStartIndex();
    void hidingAnEmptyViewLoadsFirst();
    void skinPicksItsPage();
    void contextMenuFollowsSelection();

    void pageListsTheFeedAndAsksForTasks();
    void pageShowsTaskStates();
    void languageChangeReachesThePage();
    void taskChangesAfterTheDialogWent();
    void pageSearchAndFailures_data();
    void pageSearchAndFailures();

    void ownPage_data();
    void ownPage();
    void remotePagesGetNoBridge();

private:
    // Runs the step and waits for the page it loads.
    QUrl loadedBy(XFeedDialog& dialog, const std::function<void()>& step);
    // Runs a script in the page's main frame and returns its value, so the page must already be
    // loaded.
    QVariant js(XFeedDialog& dialog, const QString& script);
    void useProxy();

    // Deleted with its content when the test object goes. The dialogs are local to the test
    // functions, so none is left using it by then.
    QTemporaryDir m_program;
    TestHttpServer m_server;
};

// Runs once before the tests. If a check fails here, Qt Test runs none of them, so no test has to
// cope with a half-built folder.
void TestFeedDialog::initTestCase()
{
    // A program folder of our own: the feed pages from the source tree and
    // a second skin.
    QVERIFY(m_program.isValid());
    const QString root = m_program.path();
    const QString html = TestEnv::sourceDir() + QStringLiteral("/data/html/");
    QVERIFY(QDir(root).mkpath(QStringLiteral("html")));
    for (const QString& name : QDir(html).entryList(QDir::Files))
        QVERIFY(copyFile(html + name, root + QStringLiteral("/html/") + name));
    // The blue skin's page is a copy of the normal one under the name feedPageAddress() builds for
    // it, so a test can tell the pages apart by address alone.
    QVERIFY(copyFile(html + QStringLiteral("feed.html"), root + QStringLiteral("/html/feed_blue.html")));
    QVERIFY(copyFile(TestEnv::appDir() + QStringLiteral("/framework.ini"), root + QStringLiteral("/framework.ini")));
    for (const char* skin : {"native", "blue"}) {
        const QString dir = root + QStringLiteral("/skins/") + QLatin1String(skin);
        QVERIFY(QDir().mkpath(dir));
        QFile ini(dir + QStringLiteral("/skin.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Level 1 is chosen, so font_size_1 counts, and its second entry gives 15 pixels, the
        // value skinPicksItsPage() expects. Level 0 would give 11. The spaces around 15px check
        // that entries are trimmed.
        ini.write("[Skin]\ntitle=T\nfont_family=Serif\nfont_size_level=1\nfont_size_0=10px,11px\nfont_size_1=11px, 15px ,16px\n");
    }
    // Has to be set before init() first reloads the skins, so that they come from the temporary
    // folder. encodeName() gives the path in the encoding the system uses for file names.
    qputenv("CLIPFETCH_APP_DIR", QFile::encodeName(root));
    QVERIFY(m_server.start());
}

// Puts the shared singletons and the server back to the same start before each test and each data
// row.
void TestFeedDialog::init()
{
    UiTest::resetTasks();
    OxSkinItemModel::instance()->reload();
    // The second half accepts a false result from setCurrentSkin() as long as native is the
    // current skin afterwards.
    QVERIFY(OxSkinItemModel::instance()->setCurrentSkin(QStringLiteral("native"))
            || OxSkin::current()->name() == QLatin1String("native"));
    // Must come before useProxy(), or the defaults would overwrite the proxy settings made there.
    XPref_Network::instance()->restoreDefaults();
    // Every feed request of the page goes to the local server.
    useProxy();
    // The index lives in the singleton, so a value such as 21 from one test would otherwise show
    // up in the next one's page request.
    XJsTasksManager::instance()->setFeedStartIndex(1);
    // Tests compare exact request counts and define their own routes, so neither may carry over.
    m_server.clearRoutes();
    m_server.clearLog();
}

// Empties the feed list held by the singleton, so the next dialog does not start with the videos
// of this test. Qt Test also calls it after a failed test.
void TestFeedDialog::cleanup() { XJsTasksManager::instance()->setFeedHrefList({}, {}, {}, {}); }

// Enters the local server as HTTP proxy in the preferences. The port is known only once the server
// has started, which is why this runs from init() and not earlier.
void TestFeedDialog::useProxy()
{
    XPref_Network* net = XPref_Network::instance();
    net->setProxyType(QStringLiteral("http"));
    net->setProxyHost(QStringLiteral("127.0.0.1"));
    net->setProxyPort(QString::number(m_server.port()));
}

// Starts watching before the step runs, so a load that ends during the step is not missed. It
// waits up to 20 seconds for a load that succeeded and then returns the view's address. After a
// timeout it returns whatever address the view has, and the caller's comparison has to show the
// failure.
QUrl TestFeedDialog::loadedBy(XFeedDialog& dialog, const std::function<void()>& step)
{
    QSignalSpy loaded(dialog.feedView(), &QWebView::loadFinished);
    step();
    // An earlier load that this one cut short reports false.
    const auto done = [&] {
        // qAsConst() keeps the loop from detaching, and so copying, the spy's list of signals.
        for (const QList<QVariant>& args : qAsConst(loaded)) {
            if (args.at(0).toBool())
                return true;
        }
        return false;
    };
    QElapsedTimer waited;
    waited.start();
    // qWait() runs the event loop, without which the page could not go on loading.
    while (!done() && waited.elapsed() < 20000)
        QTest::qWait(10);
    return dialog.feedView()->url();
}

// evaluateJavaScript() runs at once and returns the value of the last expression. Where the script
// yields nothing, the result is an invalid QVariant, which turns into 0 or an empty string in the
// comparisons.
QVariant TestFeedDialog::js(XFeedDialog& dialog, const QString& script)
{
    return dialog.feedView()->page()->mainFrame()->evaluateJavaScript(script);
}

void TestFeedDialog::pageAddress_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("skin");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("expected");
    // A path with a drive letter has no leading slash, so the address has to supply all three
    // slashes after "file:".
    QTest::newRow("category, native")
        << "C:/App" << "native" << "most_viewed" << "" << "en_US"
        << "file:///C:/App/html/feed.html?type=most_viewed&start-index=1&region=en_US&theme=native";
    // Here the path brings its own leading slash, and the result must still have three slashes,
    // not four.
    QTest::newRow("unix folder")
        << "/opt/clipfetch" << "native" << "most_recent" << "" << "de_DE"
        << "file:///opt/clipfetch/html/feed.html?type=most_recent&start-index=1&region=de_DE&theme=native";
    // The skin name appears twice, in the file name feed_blue.html and as the theme. The native
    // skin's page has no suffix.
    QTest::newRow("other skin")
        << "/opt/c" << "blue" << "top_rated" << "" << "en_US"
        << "file:///opt/c/html/feed_blue.html?type=top_rated&start-index=1&region=en_US&theme=blue";
    // A search replaces the type with flag=2 and the search text. The text arrives already encoded
    // and must go in as it is; encoding it again would turn %20 into %2520.
    QTest::newRow("search")
        << "/opt/c" << "native" << "" << "a%20b%26c" << "en_US"
        << "file:///opt/c/html/feed.html?flag=2&search=a%20b%26c&start-index=1&region=en_US&theme=native";
}

void TestFeedDialog::pageAddress()
{
    QFETCH(QString, dir);
    QFETCH(QString, skin);
    QFETCH(QString, type);
    QFETCH(QString, search);
    QFETCH(QString, lang);
    QFETCH(QString, expected);
    QCOMPARE(XFeedDialog::feedPageAddress(dir, skin, type, search, lang), expected);
}

// The size comes from the second entry, trimmed and without its "px". Anything that gives no
// positive number falls back to 12.
void TestFeedDialog::fontPixelSize_data()
{
    QTest::addColumn<QStringList>("levels");
    QTest::addColumn<int>("expected");
    QTest::newRow("second entry") << QStringList{"10px", " 14px "} << 14;
    QTest::newRow("not a number") << QStringList{"10px", "big"} << 12;
    QTest::newRow("one entry") << QStringList{"10px"} << 12;
    QTest::newRow("none") << QStringList{} << 12;
    // Zero parses as a number but is of no use as a font size, so it gets the fallback too.
    QTest::newRow("zero") << QStringList{"10px", "0px"} << 12;
    // Only the lower-case unit is removed, so "14PX" does not parse and gives 12.
    QTest::newRow("upper-case unit stays") << QStringList{"10px", "14PX"} << 12;
}

void TestFeedDialog::fontPixelSize()
{
    QFETCH(QStringList, levels);
    QFETCH(int, expected);
    QCOMPARE(XFeedDialog::fontPixelSize(levels), expected);
}

// An empty type means no proxy, "http" an HTTP proxy, and the other names here SOCKS5.
void TestFeedDialog::feedProxy_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("expectedType");
    QTest::addColumn<int>("expectedPort");
    // Without a proxy the given port is dropped: 8080 goes in and 0 comes out.
    QTest::newRow("none") << "" << "8080" << int(QNetworkProxy::NoProxy) << 0;
    QTest::newRow("http") << "http" << "8080" << int(QNetworkProxy::HttpProxy) << 8080;
    QTest::newRow("socks5") << "socks5" << "1080" << int(QNetworkProxy::Socks5Proxy) << 1080;
    QTest::newRow("any other type") << "socks4" << "1080" << int(QNetworkProxy::Socks5Proxy) << 1080;
    // The port must be a number as a whole. "80a" gives 0, not 80, while the proxy type is kept.
    QTest::newRow("port not a number") << "http" << "80a" << int(QNetworkProxy::HttpProxy) << 0;
}

void TestFeedDialog::feedProxy()
{
    QFETCH(QString, type);
    QFETCH(QString, port);
    QFETCH(int, expectedType);
    QFETCH(int, expectedPort);
    const QNetworkProxy proxy = XFeedDialog::feedProxy(type, "proxy.lan", port, "user", "secret");
    QCOMPARE(int(proxy.type()), expectedType);
    QCOMPARE(int(proxy.port()), expectedPort);
    // Host, user and password matter only where a proxy is used, so the row without one skips
    // these checks.
    if (expectedType != QNetworkProxy::NoProxy) {
        QCOMPARE(proxy.hostName(), QStringLiteral("proxy.lan"));
        QCOMPARE(proxy.user(), QStringLiteral("user"));
        QCOMPARE(proxy.password(), QStringLiteral("secret"));
    }
}

// A search and a category exclude each other: starting one clears the other and goes back to the
// first page of results. The start index is set to 11 before each step, so finding 1 afterwards
// proves a reset and not merely an untouched default.
void TestFeedDialog::searchThenCategory()
{
    XFeedDialog dialog;
    QCOMPARE(QUrlQuery(loadedBy(dialog, [&] { dialog.show(true); })).queryItemValue("type"), QStringLiteral("most_recent"));
    XJsTasksManager::instance()->setFeedStartIndex(11);

    // The typed text "a b&c" must reach the address as a%20b%26c. With a bare & the query would
    // end the search text at "a b". Only the end of the address is compared, because the folder
    // before it is temporary.
    const QUrl searched = loadedBy(dialog, [&] { emit dialog.searchBar()->search(QStringLiteral("a b&c")); });
    QVERIFY2(searched.toEncoded().endsWith("/html/feed.html?flag=2&search=a%20b%26c&start-index=1&region=en_US&theme=native"),
             searched.toEncoded().constData());
    // During a search no category is marked: the index is -1 and there is no selected button.
    QCOMPARE(dialog.menuToolbar()->currentIndex(), -1);
    QCOMPARE(dialog.menuToolbar()->selectedButton(), nullptr);
    QCOMPARE(XJsTasksManager::instance()->getFeedStartIndex(), 1);

    XJsTasksManager::instance()->setFeedStartIndex(11);
    // The button at index 3 stands for recently_featured. The click must also clear the search
    // text, which is checked below.
    const QUrl chosen = loadedBy(dialog, [&] { QTest::mouseClick(dialog.menuToolbar()->buttons().at(3), Qt::LeftButton); });
    QVERIFY(chosen.query().startsWith(QStringLiteral("type=recently_featured&start-index=1")));
    QCOMPARE(dialog.searchText(), QString());
    QCOMPARE(XJsTasksManager::instance()->getFeedStartIndex(), 1);
}

// A refresh loads the same category again but, unlike a click on a category, leaves the start
// index alone. The index is set to 21 after the click, since the click itself would put it back to
// 1.
void TestFeedDialog::refreshKeepsTheStartIndex()
{
    XFeedDialog dialog;
    dialog.show(true);
    QTest::mouseClick(dialog.menuToolbar()->buttons().at(1), Qt::LeftButton);
    XJsTasksManager::instance()->setFeedStartIndex(21);
    // Created after show() and the click, so their loads are not counted and the refresh must
    // account for exactly one.
    QSignalSpy loads(dialog.feedView(), &QWebView::loadStarted);
    const QUrl refreshed = loadedBy(dialog, [&] { emit dialog.searchBar()->flush(); });
    QCOMPARE(loads.count(), 1);
    QCOMPARE(QUrlQuery(refreshed).queryItemValue("type"), QStringLiteral("most_viewed"));
    QCOMPARE(XJsTasksManager::instance()->getFeedStartIndex(), 21);
    // A change of the proxy settings reloads as well.
    XPref_Network::instance()->notifyDataChanged();
    QCOMPARE(loads.count(), 2);
    QCOMPARE(XJsTasksManager::instance()->getFeedStartIndex(), 21);
}

// Calling show(false) on a dialog that has no page yet still loads one, while the dialog stays
// hidden. Between them, the two show() calls emit feedDialogHide once, with false; closing the
// dialog emits it with true.
void TestFeedDialog::hidingAnEmptyViewLoadsFirst()
{
    XFeedDialog dialog;
    QVERIFY(dialog.feedView()->url().isEmpty());
    QSignalSpy hidden(&dialog, &XFeedDialog::feedDialogHide);
    const QUrl loaded = loadedBy(dialog, [&] { dialog.show(false); });
    QVERIFY(!dialog.isVisible());
    QVERIFY(loaded.toString().contains(QStringLiteral("/html/feed.html?type=most_recent")));
    dialog.show(true);
    QVERIFY(dialog.isVisible());
    QCOMPARE(hidden.count(), 1);
    QCOMPARE(hidden.at(0).at(0).toBool(), false);
    dialog.close();
    QCOMPARE(hidden.last().at(0).toBool(), true);
}

// A change of skin while the dialog is open loads that skin's page, with its name as the theme,
// and passes the name on through skinChanged.
void TestFeedDialog::skinPicksItsPage()
{
    XFeedDialog dialog;
    dialog.show(true);
    QSignalSpy skins(&dialog, &XFeedDialog::skinChanged);
    const QUrl url = loadedBy(dialog, [&] { QVERIFY(OxSkinItemModel::instance()->setCurrentSkin(QStringLiteral("blue"))); });
    QCOMPARE(skins.count(), 1);
    QCOMPARE(skins.at(0).at(0).toString(), QStringLiteral("blue"));
    QVERIFY2(url.path().endsWith(QStringLiteral("/html/feed_blue.html")), qPrintable(url.toString()));
    QCOMPARE(QUrlQuery(url).queryItemValue("theme"), QStringLiteral("blue"));
    // The skin's fonts reach the page.
    QCOMPARE(dialog.feedView()->settings()->fontSize(QWebSettings::DefaultFontSize), 15);
    QCOMPARE(dialog.feedView()->settings()->fontFamily(QWebSettings::StandardFont), QStringLiteral("Serif"));
}

// Play needs a selected video; Download also needs that the video has no task yet; Download All
// needs a feed list that is not empty. The test walks through these states by calling the manager
// directly, with no page loaded.
void TestFeedDialog::contextMenuFollowsSelection()
{
    XFeedDialog dialog;
    QCOMPARE(dialog.minimumSize(), QSize(380, 400));
    QVERIFY(dialog.isSizeGripEnabled());
    QCOMPARE(dialog.objectName(), QStringLiteral("XFeedDialog"));
    const QList<QAction*> actions = dialog.feedView()->actions();
    QCOMPARE(actions.size(), 4);
    QCOMPARE(actions.at(0), dialog.playAction());
    QVERIFY(actions.at(1)->isSeparator());
    QCOMPARE(actions.at(2), dialog.downloadAction());
    QCOMPARE(actions.at(3), dialog.downloadAllAction());
    QCOMPARE(dialog.feedView()->contextMenuPolicy(), Qt::ActionsContextMenu);

    // Nothing selected yet: nothing to play or download.
    QVERIFY(!dialog.playAction()->isEnabled());
    QVERIFY(!dialog.downloadAction()->isEnabled());

    XJsTasksManager* manager = XJsTasksManager::instance();
    XTask* task = XTaskStore::instance()->createTask(watchUrl(1), 0);
    // watchUrl(1) already has a task, so it can be played but not downloaded again, and
    // selectedId() gives that task's id.
    manager->selectFeed(watchUrl(1));
    QVERIFY(dialog.playAction()->isEnabled());
    QVERIFY(!dialog.downloadAction()->isEnabled());
    QCOMPARE(dialog.selectedId(), task->id());
    // No task exists for watchUrl(2), so both actions are available.
    manager->selectFeed(watchUrl(2));
    QVERIFY(dialog.playAction()->isEnabled());
    QVERIFY(dialog.downloadAction()->isEnabled());
    manager->selectFeed(QString());
    QVERIFY(!dialog.playAction()->isEnabled());
    QVERIFY(!dialog.downloadAction()->isEnabled());

    manager->setFeedHrefList({}, {}, {}, {});
    QVERIFY(!dialog.downloadAllAction()->isEnabled());
    manager->setFeedHrefList({watchUrl(1)}, {"1"}, {""}, {"t"});
    QVERIFY(dialog.downloadAllAction()->isEnabled());

    QSignalSpy created(manager, &XJsTasksManager::createTask);
    // The selected video differs from the one in the feed list, which shows that Download takes
    // the selection and Download All takes the list.
    manager->selectFeed(watchUrl(2));
    dialog.downloadAction()->trigger();
    QCOMPARE(created.takeFirst().at(0).toStringList(), QStringList{watchUrl(2)});
    dialog.downloadAllAction()->trigger();
    QCOMPARE(created.takeFirst().at(0).toStringList(), QStringList{watchUrl(1)});
}

// Follows a feed from the category button through the page's request to the manager's list, then
// from the page's own buttons back to the signals that ask for tasks.
void TestFeedDialog::pageListsTheFeedAndAsksForTasks()
{
    m_server.route(QLatin1String(FeedHost) + QStringLiteral("/feeds/api/standardfeeds/US/most_viewed"),
                   TestHttpServer::Response::ok(feedJson(3, 3), "application/json"));
    XFeedDialog dialog;
    // feedListReset tells that the page has handed over its list. The tests wait for it rather
    // than for the end of the load, because the page asks for the feed by itself.
    QSignalSpy reset(XJsTasksManager::instance(), &XJsTasksManager::feedListReset);
    dialog.show(true);
    QTest::mouseClick(dialog.menuToolbar()->buttons().at(1), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(reset.count(), 1, 20000);
    QCOMPARE(reset.at(0).at(0).toInt(), 3);
    // The inner parentheses are needed: without them the preprocessor would split the macro's
    // arguments at the commas inside the braces.
    QCOMPARE(XJsTasksManager::instance()->feedHrefs(), (QStringList{watchUrl(0), watchUrl(1), watchUrl(2)}));

    // The page asked the proxy for the feed of the language's country.
    const QList<TestHttpServer::Request> asked =
        m_server.requests(QLatin1String(FeedHost) + QStringLiteral("/feeds/api/standardfeeds/US/most_viewed"));
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked.at(0).viaProxy);
    QCOMPARE(QUrlQuery(asked.at(0).url).queryItemValue("start-index"), QStringLiteral("1"));

    // A picture of the list for whoever reviews the page's look.
    dialog.resize(480, 560);
    QDir().mkpath(TestEnv::artifactDir());
    dialog.grab().save(TestEnv::artifactDir() + QStringLiteral("/feed_dialog.png"));

    // Titles are text, never markup.
    QCOMPARE(js(dialog, "document.querySelectorAll('.entry .title b').length").toInt(), 0);
    QCOMPARE(js(dialog, "document.querySelector('.entry .title').textContent").toString(), QStringLiteral("Video <b>0</b>"));

    QSignalSpy created(XJsTasksManager::instance(), &XJsTasksManager::createTask);
    // Index 1 is the second entry, so the request must name watchUrl(1) and nothing else.
    js(dialog, "document.querySelectorAll('.task .download')[1].click()");
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.takeFirst().at(0).toStringList(), QStringList{watchUrl(1)});

    QSignalSpy selected(XJsTasksManager::instance(), &XJsTasksManager::feedSelected);
    // A selection made in the page must reach the dialog through the manager. No task exists for
    // this video, so Download becomes available.
    js(dialog, "feedPage.select(2)");
    QCOMPARE(selected.count(), 1);
    QCOMPARE(dialog.selectedHref(), watchUrl(2));
    QVERIFY(dialog.downloadAction()->isEnabled());

    QTest::mouseClick(dialog.searchBar()->findChild<QPushButton*>("btDownloadAll"), Qt::LeftButton);
    QCOMPARE(created.takeFirst().at(0).toStringList(), (QStringList{watchUrl(0), watchUrl(1), watchUrl(2)}));
}

// Checks the state number in each entry's data-status, first for a task that was there before the
// page and then for changes made while it is shown. After that it turns to the next page of the
// feed.
void TestFeedDialog::pageShowsTaskStates()
{
    // Two entries out of a total of 40 leave the page something to go on to when next() is called.
    m_server.route(QLatin1String(FeedHost) + QStringLiteral("/feeds/api/standardfeeds/US/most_recent"),
                   TestHttpServer::Response::ok(feedJson(2, 40), "application/json"));
    XTaskModel model;
    XJsTasksManager::instance()->setTaskModel(&model);
    XTask* existing = model.addTask(watchUrl(0), 0);
    existing->setStatus(XTask::STATUS_WAITING);

    XFeedDialog dialog;
    QSignalSpy reset(XJsTasksManager::instance(), &XJsTasksManager::feedListReset);
    dialog.show(true);
    QTRY_COMPARE_WITH_TIMEOUT(reset.count(), 1, 20000);
    const QString statusOf = QStringLiteral("document.querySelectorAll('.task')[%1].getAttribute('data-status')");
    // The waiting task gives 3, and the entry without a task gives -1.
    QCOMPARE(js(dialog, statusOf.arg(0)).toString(), QStringLiteral("3"));
    QCOMPARE(js(dialog, statusOf.arg(1)).toString(), QStringLiteral("-1"));

    // The task list's changes reach the page.
    existing->setStatus(XTask::STATUS_DOWNLOADING);
    QCOMPARE(js(dialog, statusOf.arg(0)).toString(), QStringLiteral("1"));
    XTask* added = model.addTask(watchUrl(1), 0);
    QCOMPARE(js(dialog, statusOf.arg(1)).toString(), QStringLiteral("0"));
    added->setStatus(XTask::STATUS_DOWNLOADING);
    QCOMPARE(js(dialog, statusOf.arg(1)).toString(), QStringLiteral("1"));
    // The result is set before the status, so it is already in place when the status change is
    // reported. A stopped task with a negative result counts as failed and gives 6; with result 0
    // it would give 0.
    added->setResult(-998);
    added->setStatus(XTask::STATUS_STOPPED);
    QCOMPARE(js(dialog, statusOf.arg(1)).toString(), QStringLiteral("6"));
    QCOMPARE(js(dialog, "document.querySelectorAll('.task')[1].textContent").toString(),
             QStringLiteral("Failed to download"));

    // Paging is the page's own: the next page asks from index 11 and the
    // index survives a reload.
    js(dialog, "feedPage.next()");
    QTRY_COMPARE_WITH_TIMEOUT(reset.count(), 2, 20000);
    QCOMPARE(XJsTasksManager::instance()->getFeedStartIndex(), 11);
    const QList<TestHttpServer::Request> asked =
        m_server.requests(QLatin1String(FeedHost) + QStringLiteral("/feeds/api/standardfeeds/US/most_recent"));
    QCOMPARE(QUrlQuery(asked.last().url).queryItemValue("start-index"), QStringLiteral("11"));
    emit dialog.searchBar()->flush();
    QTRY_COMPARE_WITH_TIMEOUT(reset.count(), 3, 20000);
    const QList<TestHttpServer::Request> again =
        m_server.requests(QLatin1String(FeedHost) + QStringLiteral("/feeds/api/standardfeeds/US/most_recent"));
    // The refresh must cause exactly one more request, again from index 11.
    QCOMPARE(again.size(), asked.size() + 1);
    QCOMPARE(QUrlQuery(again.last().url).queryItemValue("start-index"), QStringLiteral("11"));
    // The model is local to this test and the manager is not, so it is taken out before it goes.
    XJsTasksManager::instance()->setTaskModel(nullptr);
}

// The event goes in as Qt would send it after a change of translator. The dialog must renew its
// own title and tell the page through the bridge.
void TestFeedDialog::languageChangeReachesThePage()
{
    XFeedDialog dialog;
    loadedBy(dialog, [&] { dialog.show(true); });
    QSignalSpy reloads(dialog.feedView(), &QWebView::loadStarted);
    QSignalSpy toPage(XJsTasksManager::instance(), &XJsTasksManager::languageChanged);
    // Connects a handler in the page that notes the language it hears. The note lives in the
    // window object and would be lost if the page were loaded anew.
    js(dialog, "window.heard = ''; tasksManager.languageChanged.connect(function (l) { window.heard = l; })");
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers at once, so the checks that follow need no waiting.
    QCoreApplication::sendEvent(&dialog, &change);
    QCOMPARE(toPage.count(), 1);
    QCOMPARE(toPage.at(0).at(0).toString(), QStringLiteral("en_US"));
    QCOMPARE(js(dialog, "window.heard").toString(), QStringLiteral("en_US"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("YouTube Video Browser"));
    // The page hears of it; it is not reloaded.
    QCOMPARE(reloads.count(), 0);
}

// There is no comparison after the dialog is gone: the test passes if the task changes run through
// without a crash.
void TestFeedDialog::taskChangesAfterTheDialogWent()
{
    m_server.route(QLatin1String(FeedHost) + QStringLiteral("/feeds/api/standardfeeds/US/most_recent"),
                   TestHttpServer::Response::ok(feedJson(2, 2), "application/json"));
    XTaskModel model;
    XJsTasksManager::instance()->setTaskModel(&model);
    {
        // The inner block destroys the dialog, its page and the spy before the model changes
        // again.
        XFeedDialog dialog;
        QSignalSpy reset(XJsTasksManager::instance(), &XJsTasksManager::feedListReset);
        dialog.show(true);
        QTRY_COMPARE_WITH_TIMEOUT(reset.count(), 1, 20000);
        // A reload leaves the first document's handlers behind.
        emit dialog.searchBar()->flush();
        QTRY_COMPARE_WITH_TIMEOUT(reset.count(), 2, 20000);
    }
    // The task list goes on changing at exit, after the dialog is gone.
    XTask* task = model.addTask(watchUrl(0), 0);
    task->setStatus(XTask::STATUS_DOWNLOADING);
    model.removeTask(task);
    XJsTasksManager::instance()->setTaskModel(nullptr);
}

// An empty message is expected only when videos were found. An HTTP error and an answer that is
// not JSON must give the same message.
void TestFeedDialog::pageSearchAndFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("expectedCount");
    QTest::addColumn<QString>("expectedMessage");
    QTest::newRow("found") << 200 << feedJson(2, 2) << 2 << "";
    // The message repeats the search text, so it also shows that the & came through whole.
    QTest::newRow("nothing found") << 200 << feedJson(0, 0) << 0 << "No eligible videos found for \"cats & dogs\"";
    QTest::newRow("server error") << 500 << QByteArray("oops") << 0 << "Failed to get video data";
    QTest::newRow("not json") << 200 << QByteArray("<html>") << 0 << "Failed to get video data";
}

// Whatever the server answers, the page must report its list exactly once, with 0 entries on
// failure. Otherwise Download All could stay available for an earlier list.
void TestFeedDialog::pageSearchAndFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, expectedCount);
    QFETCH(QString, expectedMessage);
    m_server.route(QLatin1String(FeedHost) + QStringLiteral("/feeds/api/videos"),
                   TestHttpServer::Response::withStatus(status, body, "application/json"));
    XFeedDialog dialog;
    dialog.show(true);
    QSignalSpy reset(XJsTasksManager::instance(), &XJsTasksManager::feedListReset);
    emit dialog.searchBar()->search(QStringLiteral("cats & dogs"));
    QTRY_COMPARE_WITH_TIMEOUT(reset.count(), 1, 20000);
    QCOMPARE(reset.at(0).at(0).toInt(), expectedCount);
    QCOMPARE(dialog.downloadAllAction()->isEnabled(), expectedCount > 0);
    QCOMPARE(js(dialog, "document.getElementById('status').textContent").toString(), expectedMessage);
    const QList<TestHttpServer::Request> asked = m_server.requests(QLatin1String(FeedHost) + QStringLiteral("/feeds/api/videos"));
    QCOMPARE(asked.size(), 1);
    // Had the page sent the & unencoded, the server would see "cats " as the whole search text.
    QCOMPARE(QUrlQuery(asked.at(0).url).queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("cats & dogs"));
}


// Own pages are local files directly below /opt/c/html. The rows that must fail each come close to
// that in a different way.
void TestFeedDialog::ownPage_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("own");
    QTest::newRow("feed page") << "file:///opt/c/html/feed.html?type=most_viewed&region=en_US" << true;
    QTest::newRow("skin's page") << "file:///opt/c/html/feed_blue.html" << true;
    QTest::newRow("web page") << "http://www.youtube.com/watch?v=a" << false;
    // The path is that of a real feed page, so only the scheme and host tell it apart.
    QTest::newRow("web page naming the folder") << "http://evil.example/opt/c/html/feed.html" << false;
    QTest::newRow("local file elsewhere") << "file:///tmp/feed.html" << false;
    // The text starts with the right folder, but the address resolves to /opt/c/secret.html.
    QTest::newRow("climbing out") << "file:///opt/c/html/../secret.html" << false;
    // Comparing the start of the path without a closing slash would take html2 for html.
    QTest::newRow("folder of a similar name") << "file:///opt/c/html2/feed.html" << false;
    QTest::newRow("the folder itself") << "file:///opt/c/html/" << false;
    QTest::newRow("empty") << "" << false;
}

void TestFeedDialog::ownPage()
{
    QFETCH(QString, url);
    QFETCH(bool, own);
    QCOMPARE(XFeedDialog::isOwnPage(QUrl(url), QStringLiteral("/opt/c")), own);
}

// A page from the web never reaches the bridge: the feed view does not go
// there (the desktop's browser opens it), and a document from anywhere else
// finds neither "taskItem" nor "tasksManager".
void TestFeedDialog::remotePagesGetNoBridge()
{
    const QString evil = QStringLiteral("http://evil.example/page.html");
    // The page notes in "bridge" which types it finds for the two objects and then tries to create
    // a task. typeof gives "undefined" for an unknown name instead of throwing, and the try block
    // catches the call that does throw.
    const QByteArray evilPage =
        "<html><body><script>var bridge = typeof tasksManager + ',' + typeof taskItem;"
        "try { tasksManager.createTasks(['http://www.youtube.com/watch?v=evil']); } catch (e) {}"
        "</script></body></html>";
    m_server.route(evil, TestHttpServer::Response::ok(evilPage));
    // Stands in for the desktop's browser and collects the addresses handed to it.
    UrlCatcher browser;

    XFeedDialog dialog;
    const QUrl local = loadedBy(dialog, [&] { dialog.show(true); });
    QVERIFY(local.isLocalFile());
    QCOMPARE(js(dialog, "typeof tasksManager").toString(), QStringLiteral("object"));
    QSignalSpy created(XJsTasksManager::instance(), &XJsTasksManager::createTask);

    // A link or a script of the page that leaves it.
    js(dialog, QStringLiteral("location.href = '%1'").arg(evil));
    QTRY_COMPARE_WITH_TIMEOUT(browser.opened, QList<QUrl>{QUrl(evil)}, 5000);
    // Leaves time for a late request to arrive, so that the count of 0 below means something.
    QTest::qWait(300);
    QCOMPARE(m_server.count(evil), 0);
    QCOMPARE(dialog.feedView()->url(), local);
    QCOMPARE(js(dialog, "typeof tasksManager").toString(), QStringLiteral("object"));

    // Nor does a document put in the view some other way: the web page
    // loaded by hand, once the view's guard is lifted, finds no bridge.
    dialog.feedView()->setHtml(QString::fromLatin1(evilPage), QUrl(evil));
    // The second address comes from setHtml(): its base address counts as leaving the page too.
    QCOMPARE(browser.opened.size(), 2);
    // With the filter gone the view does go to the page, so the rule about the bridge is tested by
    // itself.
    dialog.feedView()->webPage()->setMainFrameFilter({});
    QCOMPARE(loadedBy(dialog, [&] { dialog.feedView()->load(QUrl(evil)); }), QUrl(evil));
    QCOMPARE(m_server.count(evil), 1);
    QCOMPARE(js(dialog, "bridge").toString(), QStringLiteral("undefined,undefined"));
    QCOMPARE(created.count(), 0);
}

// Creates the QApplication the widgets need and runs the tests. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestFeedDialog)
#include "tst_feeddialog.moc"
