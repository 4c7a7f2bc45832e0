/*
 * Runs the capture service against pages shaped like those of real video sites, served by a local
 * HTTP proxy, and checks what each task is told. A task's page is loaded in one hidden view; the
 * first stream request seen there fills in title, length and thumbnail, and after a short
 * hand-over the task gets the stream address and the queue moves on. The cases cover the sites,
 * the reload and time-out rules, removal of tasks at each stage, and a missing view. Service, view
 * and proxy are shared, so routes, log and time scale are set anew before each case. The first
 * case needs the view absent and the last one destroys it, so their places matter.
 */
#include "CaptureHarness.h"
#include "TestHttpServer.h"
#include "XUrlCapture.h"
#include "XWebView.h"

#include <QPointer>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

using CaptureHarness::playerPage;

namespace {
// Milliseconds, and never scaled by setTimeScale(). It has to exceed the longest wait of a case,
// such as 6 s plus 9 s for both page time-outs at QuickScale.
constexpr int Wait = 20000;
// Page time-outs of 6 s and 9 s and a hand-over of 100 ms: a page on a busy
// machine still shows its stream long before its time-out.
constexpr double QuickScale = 0.05;
// For the cases that wait out time-outs: 2.4 s and 3.6 s, so a reloaded
// page has time to play.
constexpr double TimeOutScale = 0.02;
// For the cases that only wait for nothing to happen: 1.2 s and 1.8 s.
constexpr double ShortScale = 0.01;
const QString YtPage = QStringLiteral("http://www.youtube.com/watch?v=Xk3bq9mT1Qo");
// The address holds percent-encoded commas (%2C) and has to reach the task unchanged. The checks
// compare it as a whole string, so decoding any part of it would show.
const QString YtStream = QStringLiteral(
    "http://v7.lscache2.c.youtube.com/videoplayback?sparams=id%2Cexpire&itag=34&id=5e4ddbab&expire=1262300400&signature=ABC.DEF");
}

// The capture service with the real hidden view, loading pages shaped like
// the sites' through the program's own proxy setting.
class TestUrlCapture : public QObject
{
    Q_OBJECT
private:
    TestHttpServer m_proxy;
    // Created in refusedWithoutView() or, when that case is not run, by init(). It becomes null by
    // itself when the view is deleted, which init() uses to decide whether a new one is needed.
    QPointer<XWebView> m_view;
    XUrlCapture* capture() { return XUrlCapture::instance(); }

    void routeSite(const QString& page, const QString& fixture, const QString& stream)
    {
        CaptureHarness::routeSite(m_proxy, page, fixture, stream);
    }

private slots:
    void initTestCase()
    {
        // No view is installed at this point, because the first case has to see the service
        // without one.
        QVERIFY(CaptureHarness::startOnline(m_proxy));
        XUrlCapture::setTimeScale(QuickScale);
    }

    void cleanup()
    {
        // Runs after every case and data row, before init() clears the proxy log, so the requests
        // printed are those of the case that failed.
        if (QTest::currentTestFailed()) {
            for (const TestHttpServer::Request& r : m_proxy.requests())
                qWarning() << "proxy saw" << r.method << r.url;
            qWarning() << "view shows" << CaptureHarness::captureViewHtml().left(300);
        }
    }

    void cleanupTestCase() { delete m_view.data(); }

    void init()
    {
        // The view is put in place for every case but the one that tests its absence. The check is
        // by function name because init() runs before each case alike.
        if (!m_view && qstrcmp(QTest::currentTestFunction(), "refusedWithoutView") != 0)
            m_view = CaptureHarness::installCaptureView();
        // The routes are cleared first and the player's are added again after that. The other way
        // round the pages would lose the player they depend on.
        m_proxy.clearRoutes();
        m_proxy.clearLog();
        CaptureHarness::routePlayer(m_proxy);
        // Several cases choose another time scale and do not put it back, so it is restored here
        // and not at their ends.
        XUrlCapture::setTimeScale(QuickScale);
    }

    void refusedWithoutView()
    {
        RecordingTask task(YtPage);
        // Without a view addTask() returns false and keeps no pointer to the task. Installing the
        // view afterwards must therefore start nothing, which the empty proxy log shows.
        QVERIFY(!capture()->addTask(&task));
        m_view = CaptureHarness::installCaptureView();
        // The refused task was never queued: nothing loads.
        QTest::qWait(200);
        QCOMPARE(m_proxy.requests().size(), 0);
        QVERIFY(CaptureHarness::captureViewHtml().contains(QLatin1String("Url Capture Finished!")));
    }

    void capturesEachSite_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("stream");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("duration");
        // An empty thumbnail means that the page gives none and the task must not be handed one. A
        // duration of 0 likewise stands for a page from which no length is taken.
        QTest::addColumn<QString>("thumbnail");

        QTest::newRow("youtube") << YtPage << "youtube.html" << YtStream << "Cats on a piano" << 212
                                 << "http://i.ytimg.com/vi/Xk3bq9mT1Qo/0.jpg";
        QTest::newRow("dailymotion") << "http://www.dailymotion.com/video/x9abcd_sea-waves_travel" << "dailymotion.html"
                                     << "http://proxy-61.dailymotion.com/video/123/456/x9abcd.flv?auth=1262300400-2560-abc-def"
                                     << "Sea waves" << 61 << "http://ak2.static.dailymotion.com/static/video/123/456/x9abcd.jpg";
        QTest::newRow("stickam") << "http://www.stickam.com/viewMedia.do?mId=187654321" << "stickam.html"
                                 << "http://videodir.stickam.com/media/video/converted/187654321.flv" << "Live from the studio"
                                 << 95 << "http://static.stickam.com/media/image/converted/thumb/187654321.jpg";
        QTest::newRow("metacafe") << "http://www.metacafe.com/watch/4012345/skate_tricks/" << "metacafe.html"
                                  << "http://v.mccont.com/ItemFiles/4012345.flv?__gda__=1262300400_abc" << "Skate Tricks - Video"
                                  << 48 << "http://s4.mcstatic.com/thumb/4012345.jpg";
        // The page is on one site and its stream on another site's host, so the stream cannot be
        // recognised by the host of the page alone.
        QTest::newRow("metacafe playing from youtube")
            << "http://www.metacafe.com/watch/yt-Pq2/kite_surfing/" << "metacafe-youtube.html"
            << "http://v3.lscache5.c.youtube.com/videoplayback?id=77aa&itag=5&signature=X.Y" << "Kite Surfing - Video" << 75
            << "http://s4.mcstatic.com/thumb/yt-Pq2.jpg";
        QTest::newRow("break") << "http://www.break.com/index/dog-surfing.html" << "break.html"
                               << "http://video1.break.com/dnet/media/2009/12/dog-surfing.flv?st=abc" << "Dog Surfing" << 0
                               << "http://media1.break.com/dnet/media/2009/12/dog-surfing.jpg";
        QTest::newRow("aol") << "http://video.aol.com/video/funny-cats/1234567" << "aol.html"
                             << "http://pdl.stream.aol.com/aol/brightcove/video/1234567.flv?token=abc" << "Funny cats, the sequel"
                             << 0 << "http://o.aolcdn.com/thumb/1234567.jpg";
        QTest::newRow("vimeo") << "http://vimeo.com/8123456" << "vimeo.html"
                               << "http://av.vimeo.com/12345/678/9012345.mp4?token=1262300400_abc"
                               << "Timelapse of the harbour on Vimeo" << 205 << "http://b.vimeocdn.com/ts/412/345/41234567_100.jpg";
        QTest::newRow("revver") << "http://revver.com/video/1234567/paper-planes/" << "revver.html"
                                << "http://flash.revver.com/download/1234567.flv?affiliate=0" << "Paper planes | Revver" << 0
                                << "http://frame.revver.com/frame/1234567.jpg";
        QTest::newRow("blip") << "http://blip.tv/file/3012345" << "blip.html"
                              << "http://video.blip.tv/Show-Episode123.flv?referrer=blip.tv" << "Episode 123 | Show | blip.tv" << 0
                              << "http://a.images.blip.tv/Show-Episode123-460.jpg";
        QTest::newRow("vidilife") << "http://www.vidilife.com/video_play_123456_mountain_bike.htm" << "vidilife.html"
                                  << "http://cdn.vidilife.com/flash/123456.flv" << "Mountain bike downhill" << 0 << "";
        QTest::newRow("espn") << "http://espn.go.com/video/clip?id=4789012" << "espn.html"
                              << "http://vod.espn.go.com/motion/2009/1231/dm_091231_nba_highlight.flv" << "ESPN Video - NBA highlights"
                              << 105 << "http://assets.espn.go.com/media/motion/2009/1231/dm_091231_nba_highlight_thumbnail_wsmall.jpg";
        QTest::newRow("niconico") << "http://www.nicovideo.jp/watch/sm9123456" << "niconico.html"
                                  << "http://smile-com42.nicovideo.jp/smile?v=9123456.12345" << "Song title" << 262
                                  << "http://tn-skr2.smilevideo.jp/smile?i=9123456";
        QTest::newRow("blogtv") << "http://www.blogtv.com/Shows/123456/night-show" << "blogtv.html"
                                << "http://storage3.blogtv.com/VOD/123456/night-show.flv" << "Night show - BlogTV" << 760
                                << "http://images.blogtv.com/Shows/123456.jpg";
        // Players that are the page's own media element: the stream is
        // asked for by the view's media player, not by a script.
        QTest::newRow("video element") << "http://vimeo.com/8223456" << "vimeo-video-element.html"
                                       << "http://av.vimeo.com/22345/678/9022345.mp4?token=1262300400_def"
                                       << "Night train on Vimeo" << 134 << "http://b.vimeocdn.com/ts/512/345/51234567_100.jpg";
        QTest::newRow("source element") << "http://www.dailymotion.com/video/x8lmno_harbour-lights_travel"
                                        << "dailymotion-source-element.html"
                                        << "http://proxy-17.dailymotion.com/video/321/654/x8lmno.mp4?auth=1262300400-2560-ghi-jkl"
                                        << "Harbour lights" << 94 << "http://ak2.static.dailymotion.com/static/video/321/654/x8lmno.jpg";
    }
    void capturesEachSite()
    {
        QFETCH(QString, page);
        QFETCH(QString, fixture);
        QFETCH(QString, stream);
        // The page has to be routed before the task is added, since an idle service may begin to
        // load it at once.
        routeSite(page, fixture, stream);

        RecordingTask task(page);
        QVERIFY(capture()->addTask(&task));
        QTRY_COMPARE_WITH_TIMEOUT(task.streams.size(), 1, Wait);
        QCOMPARE(task.streams.first(), stream);
        // QTEST compares with the column of that name in the current row, so these values need no
        // QFETCH of their own.
        QTEST(task.title(), "title");
        QTEST(task.duration(), "duration");
        QFETCH(QString, thumbnail);
        // An empty text has to become an empty list. QStringList{thumbnail} would be a list with
        // one empty entry and would not match a task that received nothing.
        QCOMPARE(task.thumbnails, thumbnail.isEmpty() ? QStringList() : QStringList{thumbnail});
        QVERIFY(task.failures.isEmpty());
        // The video page was ended for the hand-over.
        QVERIFY(CaptureHarness::captureViewHtml().contains(QLatin1String("Url Capture Finished!")));
    }

    // The hidden view never plays sound: every media element of its pages
    // stays muted, whatever the page's own script does.
    void mediaInTheCaptureViewIsMuted()
    {
        XUrlCapture::setTimeScale(ShortScale);
        // The page works against the muting: its script unmutes the video element and also plays
        // an Audio object that is not part of the document. Both are kept in global variables so
        // that the check can reach them afterwards.
        const QString page = QStringLiteral("http://vimeo.com/loud");
        const QString jingle = QStringLiteral("http://ads.example.com/jingle.mp4");
        m_proxy.route(page, CaptureHarness::page(QByteArrayLiteral(
            "<html><head><title>Loud</title></head><body>"
            "<video id=\"v\" autoplay src=\"http://ads.example.com/jingle.mp4\"></video>"
            "<script>var v = document.getElementById('v'); v.muted = false; v.volume = 1;"
            "var loose = new Audio('http://ads.example.com/jingle.mp4?loose'); loose.muted = false; loose.play();"
            "</script></body></html>")));
        m_proxy.route(jingle, CaptureHarness::stream());
        RecordingTask task(page);
        QVERIFY(capture()->addTask(&task));
        // Waiting for the media file shows that the media player really runs. Without this the
        // muted flags could be read from elements that never tried to play.
        QTRY_VERIFY2_WITH_TIMEOUT(m_proxy.count(jingle) >= 1,
                                  "the media player never asked for its file (GStreamer plugins of clipfetch.sh missing?)", Wait);
        // The script tries once more to unmute the video element and then reads the flags back in
        // the same call. The joined text allows one comparison for all three values.
        const QVariant muted = m_view->page()->mainFrame()->evaluateJavaScript(QStringLiteral(
            "var v = document.getElementById('v'); v.muted = false;"
            "[v.muted, loose.muted, v.paused || v.muted].join()"));
        QCOMPARE(muted.toString(), QStringLiteral("true,true,true"));
        // The page shows no stream and the task is still with the service. It is a local object,
        // so it is taken out before it goes out of scope.
        capture()->removeTask(&task);
    }

    // The stream is the download's to fetch: once the capture has it, the
    // view's own request for it never goes out, whether a script or a
    // media element asks, and however often it asks again.
    void theViewFetchesNoStream_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("stream");
        QTest::newRow("player script") << YtPage << "youtube.html" << YtStream;
        QTest::newRow("video element") << "http://vimeo.com/8223456" << "vimeo-video-element.html"
                                       << "http://av.vimeo.com/22345/678/9022345.mp4?token=1262300400_def";
        QTest::newRow("source element") << "http://www.dailymotion.com/video/x8lmno_harbour-lights_travel"
                                        << "dailymotion-source-element.html"
                                        << "http://proxy-17.dailymotion.com/video/321/654/x8lmno.mp4?auth=1262300400-2560-ghi-jkl";
        // The empty fixture name makes the case build its own page, with a script that asks for
        // the stream again after each attempt.
        QTest::newRow("script that asks again") << "http://vimeo.com/again" << "" << "http://av.vimeo.com/again/1.mp4?t=1";
    }
    void theViewFetchesNoStream()
    {
        QFETCH(QString, page);
        QFETCH(QString, fixture);
        QFETCH(QString, stream);
        // The script's onloadend runs after a failed or blocked request too, so it keeps asking:
        // tries goes from 1 to 5 and the fifth attempt is the last. A view that blocked only the
        // first request would be found out here.
        if (fixture.isEmpty())
            m_proxy.route(page, CaptureHarness::page(QStringLiteral(
                "<html><head><title>Again</title></head><body><script>"
                "var tries = 0;"
                "function ask() { var x = new XMLHttpRequest(); x.open('GET', '%1', true);"
                "  x.onloadend = function () { if (++tries < 5) ask(); }; x.send(null); }"
                "ask();</script></body></html>").arg(stream).toUtf8()));
        else
            m_proxy.routeFile(page, CaptureHarness::fixturePath(QStringLiteral("sites/") + fixture),
                              "text/html; charset=utf-8");
        // The stream has a real answer of 8 << 20, or 8388608, bytes. A request that slipped
        // through would be served and counted, not lost for want of a route.
        m_proxy.routeData(stream, QByteArray(8 << 20, 'v'), "video/mp4");

        RecordingTask task(page);
        QVERIFY(capture()->addTask(&task));
        QTRY_COMPARE_WITH_TIMEOUT(task.streams, QStringList{stream}, Wait);
        // Gives late requests time to reach the proxy after the hand-over, so that the count of 0
        // is not merely read too early.
        QTest::qWait(200);
        QCOMPARE(m_proxy.count(stream), 0);
        QVERIFY(task.failures.isEmpty());
    }

    void keepsATitleTheTaskAlreadyHas()
    {
        routeSite(YtPage, QStringLiteral("youtube.html"), YtStream);
        RecordingTask task(YtPage);
        // A title set before the capture wins over the page's own, while the missing length is
        // still filled in. The two are decided separately.
        task.setTitle(QStringLiteral("My own name"));
        QVERIFY(capture()->addTask(&task));
        QTRY_COMPARE_WITH_TIMEOUT(task.streams.size(), 1, Wait);
        QCOMPARE(task.title(), QStringLiteral("My own name"));
        QCOMPARE(task.duration(), 212);
    }

    void longTitleIsCut()
    {
        const QString page = QStringLiteral("http://www.vidilife.com/video_play_9_long.htm");
        const QString streamUrl = QStringLiteral("http://cdn.vidilife.com/flash/9.flv");
        // The title is 300 characters long and the task must get the first 248 of them. It is made
        // of one letter, so the comparison checks the length and that nothing is appended.
        m_proxy.route(page, CaptureHarness::page(playerPage(QString(300, QLatin1Char('x')), streamUrl)));
        m_proxy.route(streamUrl, CaptureHarness::stream());
        RecordingTask task(page);
        QVERIFY(capture()->addTask(&task));
        QTRY_COMPARE_WITH_TIMEOUT(task.streams.size(), 1, Wait);
        QCOMPARE(task.title(), QString(248, QLatin1Char('x')));
    }

    void onlyTheFirstStreamCounts()
    {
        const QString page = QStringLiteral("http://vimeo.com/777");
        // The player gets two stream addresses, of which only the first may count. Taking the
        // second would give the task two streams or the wrong one.
        m_proxy.route(page, CaptureHarness::page(QByteArrayLiteral(
            "<html><head><title>Two</title><script src=\"/player.js\"></script></head><body><script>"
            "startPlayer([\"http://av.vimeo.com/1/first.mp4?t=1\"], \"http://av.vimeo.com/1/second.mp4?t=2\");"
            "</script></body></html>")));
        QSignalSpy handedOver(capture(), &XUrlCapture::urlCaptured);
        RecordingTask task(page);
        QVERIFY(capture()->addTask(&task));
        QTRY_COMPARE_WITH_TIMEOUT(task.streams.size(), 1, Wait);
        // Three times the hand-over of 100 ms at QuickScale, long enough for a second hand-over to
        // show up if one had been started.
        QTest::qWait(300);
        QCOMPARE(task.streams, QStringList{QStringLiteral("http://av.vimeo.com/1/first.mp4?t=1")});
        QCOMPARE(handedOver.size(), 1);
    }

    void reloadsOnceAfterTheFirstTimeOut()
    {
        XUrlCapture::setTimeScale(TimeOutScale);
        const QString page = QStringLiteral("http://vimeo.com/150");
        const QString streamUrl = QStringLiteral("http://av.vimeo.com/150/late.mp4?t=1");
        const auto quiet = CaptureHarness::page("<html><head><title>Slow player</title></head><body>loading</body></html>");
        const auto playing = CaptureHarness::page(playerPage(QStringLiteral("Slow player"), streamUrl));
        // The responses are used in turn: the first load gets the page without a player, the
        // second the one that plays. A stream can therefore only come from the reload.
        m_proxy.route(page, QList<TestHttpServer::Response>{quiet, playing});
        m_proxy.route(streamUrl, CaptureHarness::stream());

        RecordingTask task(page);
        QVERIFY(capture()->addTask(&task));
        QTRY_COMPARE_WITH_TIMEOUT(task.streams.size(), 1, Wait);
        QCOMPARE(task.streams.first(), streamUrl);
        // Two requests for the page mean exactly one reload. The first time-out is part of the
        // normal course and must not be reported as a failure.
        QCOMPARE(m_proxy.count(page), 2);
        QVERIFY(task.failures.isEmpty());
    }

    void aPageThatNeverArrivesIsLoadedAgain()
    {
        XUrlCapture::setTimeScale(TimeOutScale);
        const QString page = QStringLiteral("http://vimeo.com/stalled");
        const QString streamUrl = QStringLiteral("http://av.vimeo.com/stalled/1.mp4?t=1");
        TestHttpServer::Response stalled = CaptureHarness::page("<html><body>late</body></html>");
        // 8 s is longer than both time-outs together at TimeOutScale, 2.4 s plus 3.6 s. The first
        // answer cannot arrive in time to help, so the stream has to come from a second load begun
        // while the first is still pending.
        stalled.delayMs = 8000;
        const auto playing = CaptureHarness::page(playerPage(QStringLiteral("Stalled"), streamUrl));
        m_proxy.route(page, QList<TestHttpServer::Response>{stalled, playing});
        m_proxy.route(streamUrl, CaptureHarness::stream());

        RecordingTask task(page);
        QVERIFY(capture()->addTask(&task));
        QTRY_COMPARE_WITH_TIMEOUT(task.streams, QStringList{streamUrl}, Wait);
        QVERIFY(task.failures.isEmpty());
    }

    void failsAfterTheReloadTimesOut()
    {
        // With ShortScale the first time-out comes after 1.2 s and the second 1.8 s later, so the
        // failure is due about 3 s after the load begins.
        XUrlCapture::setTimeScale(ShortScale);
        const QString page = QStringLiteral("http://vimeo.com/300");
        m_proxy.route(page, CaptureHarness::page("<html><head><title>No player</title></head><body>nothing</body></html>"));
        RecordingTask task(page);
        QVERIFY(capture()->addTask(&task));
        QTRY_COMPARE_WITH_TIMEOUT(task.failures, QList<int>{CaptureTimedOut}, Wait);
        // One load and one reload, then the task is given up. The check guards against both a
        // missing reload and an endless series of them.
        QCOMPARE(m_proxy.count(page), 2);
        QVERIFY(task.streams.isEmpty());
    }

    void failedLoadEndsTheTask()
    {
        const QString page = QStringLiteral("http://vimeo.com/dead");
        TestHttpServer::Response dead;
        // The proxy gives no answer for this page. The task has to end with CaptureLoadFailed and
        // not with CaptureTimedOut, which is kept for pages that load but show no stream.
        dead.noAnswer = true;
        m_proxy.route(page, dead);
        routeSite(YtPage, QStringLiteral("youtube.html"), YtStream);

        RecordingTask broken(page);
        RecordingTask next(YtPage);
        QVERIFY(capture()->addTask(&broken));
        // Added while the broken task is still ahead of it, so it can only get its stream if the
        // failure releases the queue.
        QVERIFY(capture()->addTask(&next));
        QTRY_COMPARE_WITH_TIMEOUT(broken.failures, QList<int>{CaptureLoadFailed}, Wait);
        // The queue moves on.
        QTRY_COMPARE_WITH_TIMEOUT(next.streams, QStringList{YtStream}, Wait);
        QVERIFY(broken.streams.isEmpty());
    }

    void otherViewsNeitherFailNorFeedTheCapture()
    {
        XUrlCapture::setTimeScale(TimeOutScale); // the own stream comes after a reload
        // The feed browser's view shares the capture view's network manager.
        XWebView feedView;
        // The feed's player asks for an address of the same form as the task's own stream. Only
        // the view it comes from tells the two apart.
        const QString feedPage = QStringLiteral("http://www.youtube.com/feed_page.html");
        m_proxy.route(feedPage, CaptureHarness::page(playerPage(QStringLiteral("Feed"), QStringLiteral("http://v1.youtube.com/videoplayback?id=feed"))));

        const QString page = QStringLiteral("http://www.youtube.com/watch?v=slow");
        const auto quiet = CaptureHarness::page("<html><head><title>Waiting</title></head><body>x</body></html>");
        const auto playing = CaptureHarness::page(playerPage(QStringLiteral("Waiting"), QStringLiteral("http://v2.youtube.com/videoplayback?id=own")));
        m_proxy.route(page, QList<TestHttpServer::Response>{quiet, playing});

        RecordingTask task(page);
        QVERIFY(capture()->addTask(&task));
        // The other view acts only after the task's page has been requested. Earlier than that
        // there would be no running capture for it to disturb.
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy.count(page), 1, Wait);
        QSignalSpy feedDone(&feedView, &QWebView::loadFinished);
        // A load that is expected to fail, since nothing should listen on port 1 of the local
        // machine. The failure belongs to the other view and must not end the running task.
        feedView.load(QUrl(QStringLiteral("http://127.0.0.1:1/unreachable")));
        QTRY_COMPARE_WITH_TIMEOUT(feedDone.size(), 1, Wait);
        QCOMPARE(feedDone.first().first().toBool(), false);
        feedView.load(QUrl(feedPage));
        // Makes sure that the foreign stream request has really gone out before the task's result
        // is looked at.
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy.count(QStringLiteral("http://v1.youtube.com/videoplayback?id=feed")), 1, Wait);

        QTRY_COMPARE_WITH_TIMEOUT(task.streams.size(), 1, Wait);
        QCOMPARE(task.streams.first(), QStringLiteral("http://v2.youtube.com/videoplayback?id=own"));
        QVERIFY(task.failures.isEmpty());
    }

    void removingAQueuedTask()
    {
        routeSite(YtPage, QStringLiteral("youtube.html"), YtStream);
        const QString other = QStringLiteral("http://vimeo.com/8123456");
        routeSite(other, QStringLiteral("vimeo.html"), QStringLiteral("http://av.vimeo.com/12345/678/9012345.mp4?token=1262300400_abc"));
        RecordingTask first(YtPage);
        RecordingTask removed(other);
        // Shares its page with the removed task. A single request for that page then shows that
        // only one of the two was loaded.
        RecordingTask last(other);
        QVERIFY(capture()->addTask(&first));
        QVERIFY(capture()->addTask(&removed));
        QVERIFY(capture()->addTask(&last));
        // The first task is still in progress, so this one is taken from the waiting part of the
        // queue and its page has not been requested yet.
        capture()->removeTask(&removed);
        // The queue keeps its order, so once the last task has its stream the first must have had
        // its own, which is why that is checked without waiting.
        QTRY_COMPARE_WITH_TIMEOUT(last.streams.size(), 1, Wait);
        QCOMPARE(first.streams.size(), 1);
        QVERIFY(removed.streams.isEmpty() && removed.failures.isEmpty());
        QCOMPARE(m_proxy.count(other), 1);
    }

    // Real time: the 2000 ms between the stream request and the hand-over.
    void handOverWaitsAndStopsWithItsTask()
    {
        XUrlCapture::setTimeScale(1.0);
        const QString vimeoPage = QStringLiteral("http://vimeo.com/8123456");
        const QString vimeoStream = QStringLiteral("http://av.vimeo.com/12345/678/9012345.mp4?token=1262300400_abc");
        const QString dmPage = QStringLiteral("http://www.dailymotion.com/video/x9abcd_sea-waves_travel");
        const QString dmStream = QStringLiteral("http://proxy-61.dailymotion.com/video/123/456/x9abcd.flv?auth=1262300400-2560-abc-def");
        routeSite(YtPage, QStringLiteral("youtube.html"), YtStream);
        routeSite(vimeoPage, QStringLiteral("vimeo.html"), vimeoStream);
        routeSite(dmPage, QStringLiteral("dailymotion.html"), dmStream);

        // Three tasks for the three stages: one handed over normally, one removed during its
        // hand-over, and one that shows the queue goes on after the removal.
        RecordingTask first(YtPage);
        RecordingTask stopped(vimeoPage);
        RecordingTask third(dmPage);
        QVERIFY(capture()->addTask(&first));
        QVERIFY(capture()->addTask(&stopped));
        QVERIFY(capture()->addTask(&third));

        // The page information is applied the moment the stream request is seen.
        QTRY_VERIFY_WITH_TIMEOUT(!first.title().isEmpty(), Wait);
        // Half of the 2000 ms hand-over, which leaves a margin on both sides for a slow machine.
        QTest::qWait(1000);
        // Still inside the hand-over: nothing handed over, the next page not begun.
        QVERIFY(first.streams.isEmpty());
        QCOMPARE(m_proxy.count(vimeoPage), 0);
        QTRY_COMPARE_WITH_TIMEOUT(first.streams, QStringList{YtStream}, Wait);
        // The next page's load begins in the step that hands over the first.
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy.count(vimeoPage), 1, Wait);

        // Stopping a task during its hand-over cancels it.
        QTRY_VERIFY_WITH_TIMEOUT(!stopped.title().isEmpty(), Wait);
        // The title is there but the stream is not, so the task is in its hand-over now. The
        // removal below must come in this gap to test anything.
        QVERIFY(stopped.streams.isEmpty());
        capture()->removeTask(&stopped);
        QTRY_COMPARE_WITH_TIMEOUT(third.streams.size(), 1, Wait);
        QCOMPARE(third.streams, QStringList{dmStream});
        // Longer than the full hand-over of 2000 ms. A timer left running for the removed task
        // would have fired by now and given it, or the third task, another stream.
        QTest::qWait(2500);
        QVERIFY(stopped.streams.isEmpty());
        QCOMPARE(third.streams, QStringList{dmStream});
        QCOMPARE(first.streams, QStringList{YtStream});
        // Replacing each page for its hand-over is no load failure.
        QVERIFY(first.failures.isEmpty() && third.failures.isEmpty());
    }

    void stopCurrentInTheMiddleOfAPage()
    {
        XUrlCapture::setTimeScale(ShortScale);
        const QString page = QStringLiteral("http://vimeo.com/stop");
        // The page has no player, so the task cannot end by a stream while the case is about to
        // remove it.
        m_proxy.route(page, CaptureHarness::page("<html><head><title>Q</title></head><body>x</body></html>"));
        routeSite(YtPage, QStringLiteral("youtube.html"), YtStream);
        RecordingTask current(page);
        RecordingTask next(YtPage);
        QVERIFY(capture()->addTask(&current));
        QVERIFY(capture()->addTask(&next));
        // The request shows that the page is being loaded, so the removal hits the current task
        // and not one that is still waiting.
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy.count(page), 1, Wait);
        capture()->removeTask(&current);
        // The removal has to free the view for the next task at once, without waiting for the
        // time-outs of the removed one.
        QTRY_COMPARE_WITH_TIMEOUT(next.streams, QStringList{YtStream}, Wait);
        QTest::qWait(3500); // past both time-outs of the removed task
        QVERIFY(current.failures.isEmpty() && current.streams.isEmpty());
    }

    // Last: the view goes away, as at exit.
    void afterTheViewIsGone()
    {
        // The next page load, if there were one, would follow within 1.2 s, so the wait below can
        // stay short.
        XUrlCapture::setTimeScale(ShortScale);
        const QString page = QStringLiteral("http://vimeo.com/gone");
        m_proxy.route(page, CaptureHarness::page("<html><head><title>Q</title></head><body>x</body></html>"));
        RecordingTask current(page);
        // Uses the same address as the current task, so one count covers both a reload for the
        // first and a load for the second.
        RecordingTask waiting(page);
        QVERIFY(capture()->addTask(&current));
        QVERIFY(capture()->addTask(&waiting));
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy.count(page), 1, Wait);
        // The view is deleted from outside while a page is loading and another task waits. The
        // service has to notice this itself, as nothing else tells it here.
        delete m_view.data();
        QVERIFY(m_view.isNull());
        capture()->removeTask(&current); // only detached
        // 3500 ms is more than both time-outs together, 1.2 s plus 1.8 s. A timer still alive
        // after the view's end would have reloaded the page or failed a task by then.
        QTest::qWait(3500);
        QCOMPARE(m_proxy.count(page), 1);
        QVERIFY(current.failures.isEmpty() && waiting.failures.isEmpty() && waiting.streams.isEmpty());
        RecordingTask late(page);
        // With the view gone the service refuses new tasks again, just as it did before the first
        // view was installed.
        QVERIFY(!capture()->addTask(&late));
        // The waiting task was neither failed nor dropped when the view went, so it is removed
        // here before the local object is destroyed.
        capture()->removeTask(&waiting);
    }
};

QTEST_MAIN(TestUrlCapture)
#include "tst_urlcapture.moc"
