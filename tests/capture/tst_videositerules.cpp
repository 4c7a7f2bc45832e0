/*
 * Pins down the site rules that depend on addresses: which pages are supported, which may be
 * captured in the background or get the context menu, which requests are video streams, and which
 * icon belongs to a site. Some answers change with the edition, so the tests call switchEdition()
 * before asking, and init() and cleanup() reset the framework around each data row. Upper and
 * lower case matter for streams and icons but not for supported pages, so a change to the matching
 * in one function must not be carried over to the others.
 */
#include "EditionSwitch.h"
#include "OxPref.h"
#include "TestEnv.h"
#include "VideoSiteRules.h"

#include <QtTest>

namespace {
// Edition names handed to switchEdition(). The first accepts pages of many sites, the next three
// accept one site each, and NoSite accepts none of the pages or streams tried here.
const QString All = QStringLiteral("clipfetch_online");
const QString YouTube = QStringLiteral("clipfetch_youtube");
const QString Nico = QStringLiteral("clipfetch_nico");
const QString Daily = QStringLiteral("clipfetch_dailymotion");
const QString NoSite = QStringLiteral("clipfetch_converter");
}

class TestVideoSiteRules : public QObject
{
    Q_OBJECT
private slots:
    void init() { TestEnv::resetFramework(); }
    // The flags are reloaded after the reset, so that the edition a row switched to does not carry
    // over into the next one.
    void cleanup() { TestEnv::resetFramework(); EditionFlags::reload(); }

    void supportedPages_data()
    {
        QTest::addColumn<QString>("edition");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("supported");

        // Each address becomes a row of its own, named after the address, so a failure shows which
        // site broke.
        const struct { const char* url; } allPages[] = {
            {"http://www.youtube.com/watch?v=abc"},
            {"http://www.youtube.com/user/somebody"},
            {"http://www.stickam.com/viewMedia.do?mId=1"},
            {"http://www.metacafe.com/watch/123/clip/"},
            {"http://www.dailymotion.com/video/x1"},
            {"http://www.break.com/index/clip.html"},
            {"http://video.aol.com/video/clip/1"},
            {"http://vimeo.com/1234"},
            {"http://revver.com/video/1/"},
            {"http://blip.tv/file/1"},
            {"http://www.vidilife.com/video_play_1_x.htm"},
            {"http://espn.go.com/video/clip?id=1"},
            {"http://www.nicovideo.jp/watch/sm1"},
            {"http://www.blogtv.com/Shows/1/x"},
        };
        for (const auto& p : allPages)
            QTest::addRow("all: %s", p.url) << All << QString::fromLatin1(p.url) << true;

        // Page matching ignores case, both in the host and in the path.
        QTest::newRow("all: upper-case watch page") << All << "HTTP://WWW.YOUTUBE.COM/WATCH?V=ABC" << true;
        QTest::newRow("all: youtube home page") << All << "http://www.youtube.com/" << false;
        // The site name needs a dot before it here, although vimeo.com, revver.com and blip.tv are
        // accepted without a host prefix.
        QTest::newRow("all: metacafe without leading dot") << All << "http://metacafe.com/watch/1" << false;
        QTest::newRow("all: pbs is browser-only") << All << "http://video.pbs.org/video/1" << false;
        QTest::newRow("all: unknown site") << All << "http://example.org/watch?v=1" << false;
        // The host alone is not enough; the rule needs the slash behind it.
        QTest::newRow("all: niconico root without slash") << All << "http://www.nicovideo.jp" << false;

        QTest::newRow("youtube: watch page") << YouTube << "http://www.youtube.com/watch?v=abc" << true;
        QTest::newRow("youtube: user page") << YouTube << "http://www.YouTube.com/user/x" << true;
        QTest::newRow("youtube: dailymotion") << YouTube << "http://www.dailymotion.com/video/x1" << false;
        QTest::newRow("nico: watch page") << Nico << "http://www.nicovideo.jp/watch/sm1" << true;
        QTest::newRow("nico: youtube") << Nico << "http://www.youtube.com/watch?v=abc" << false;
        QTest::newRow("daily: video page") << Daily << "http://www.DAILYMOTION.com/video/x1" << true;
        QTest::newRow("daily: vimeo") << Daily << "http://vimeo.com/1" << false;
        // An edition without a site flag refuses even a page that other editions support.
        QTest::newRow("no site flag: youtube") << NoSite << "http://www.youtube.com/watch?v=abc" << false;
    }
    void supportedPages()
    {
        QFETCH(QString, edition);
        QFETCH(QString, url);
        QFETCH(bool, supported);
        switchEdition(edition);
        QCOMPARE(isSupportedVideoPage(url), supported);
    }

    // The two answers are independent: vimeo and revver get the menu but no background capture,
    // espn and blip the reverse, niconico neither. The mixed-case hosts show that case is ignored.
    void backgroundAndContextMenu_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("background");
        QTest::addColumn<bool>("contextMenu");
        QTest::newRow("youtube") << "http://www.youtube.com/watch?v=a" << true << true;
        QTest::newRow("vimeo") << "http://VIMEO.com/1" << false << true;
        QTest::newRow("revver") << "http://www.revver.com/video/1" << false << true;
        QTest::newRow("niconico") << "http://www.nicovideo.jp/watch/sm1" << false << false;
        QTest::newRow("espn") << "http://espn.go.com/video/clip?id=1" << true << false;
        QTest::newRow("blogtv") << "http://www.BlogTV.com/x" << true << false;
        QTest::newRow("metacafe") << "http://www.metacafe.com/watch/1" << true << false;
        QTest::newRow("blip") << "http://blip.tv/file/1" << true << false;
        // An unknown site gets both, so these rules work by exclusion: a site that must not have
        // one of them has to be named.
        QTest::newRow("unknown site") << "http://example.org/a" << true << true;
    }
    void backgroundAndContextMenu()
    {
        QFETCH(QString, url);
        QFETCH(bool, background);
        QFETCH(bool, contextMenu);
        // Neither answer depends on the edition.
        for (const QString& edition : {All, YouTube, NoSite}) {
            switchEdition(edition);
            QCOMPARE(canCaptureInBackground(url), background);
            QCOMPARE(isContextMenuSite(url), contextMenu);
        }
    }

    // A stream is judged by the pair of page and request. In the All edition the page picks the
    // rule and the request must then fit it; the single-site editions differ in whether they look
    // at the page at all.
    void streams_data()
    {
        QTest::addColumn<QString>("edition");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("stream");

        const QString yt = QStringLiteral("http://www.youtube.com/watch?v=abc");
        const QString ytStream = QStringLiteral("http://v3.lscache1.c.youtube.com/videoplayback?id=1&sig=2");
        QTest::newRow("all: youtube stream") << All << yt << ytStream << true;
        // The path must read "videoplayback" in lower case.
        QTest::newRow("all: youtube stream, other case") << All << yt << "http://v3.youtube.com/VideoPlayback?id=1" << false;
        // The page is compared with case as well: this address passes as a supported page, yet no
        // stream is recognised on it.
        QTest::newRow("all: youtube page, other case") << All << "http://www.YouTube.com/watch?v=a" << ytStream << false;
        QTest::newRow("all: youtube picture") << All << yt << "http://i.ytimg.com/vi/abc/0.jpg" << false;

        const QString dm = QStringLiteral("http://www.dailymotion.com/video/x1");
        // A session address needs both aksessionid and auth; the next row drops auth and fails.
        QTest::newRow("all: dailymotion session stream")
            << All << dm << "http://www.dailymotion.com/get/14/320x240/flv/1.flv?key=1&aksessionid=9&auth=3" << true;
        QTest::newRow("all: dailymotion session without auth")
            << All << dm << "http://www.dailymotion.com/get/1.flv?aksessionid=9" << false;
        // Proxy hosts need auth but no session id.
        QTest::newRow("all: dailymotion proxy stream") << All << dm << "http://proxy-61.dailymotion.com/video/1.flv?auth=3" << true;
        QTest::newRow("all: dailymotion proxy without auth") << All << dm << "http://proxy-61.dailymotion.com/video/1.flv" << false;
        QTest::newRow("all: 5min stream") << All << dm << "http://avideos.5min.com/101/1.flv" << true;
        // The 5min address must open the request; inside another address's query it does not
        // count.
        QTest::newRow("all: 5min not at the start") << All << dm << "http://x.org/?u=http://avideos.5min.com/1.flv" << false;

        const QString st = QStringLiteral("http://www.stickam.com/viewMedia.do?mId=1");
        // Converted videos and still pictures share a directory, so the .flv ending has to decide.
        QTest::newRow("all: stickam stream") << All << st << "http://static.stickam.com/media/video/converted/1.flv" << true;
        QTest::newRow("all: stickam still picture")
            << All << st << "http://static.stickam.com/media/video/converted/1.jpg" << false;

        const QString mc = QStringLiteral("http://www.metacafe.com/watch/1/clip/");
        QTest::newRow("all: metacafe stream") << All << mc << "http://v.mccont.com/ItemFiles/%5BFrom%20www.metacafe.com%5D%201.flv" << true;
        // Pages of this site may embed a player from YouTube, so its stream form is accepted here
        // too.
        QTest::newRow("all: metacafe embedding youtube") << All << mc << ytStream << true;
        // The embedded form needs a dot before "youtube.com", which rules out the bare host.
        QTest::newRow("all: metacafe, youtube form without dot")
            << All << mc << "http://youtube.com/videoplayback?id=1" << false;

        const QString br = QStringLiteral("http://www.break.com/index/clip.html");
        QTest::newRow("all: break stream") << All << br << "http://video1.break.com/dnet/media/2010/1/clip.flv" << true;
        QTest::newRow("all: break embedding youtube") << All << br << ytStream << true;
        QTest::newRow("all: break other request") << All << br << "http://media1.break.com/static/app.js" << false;

        const QString aol = QStringLiteral("http://video.aol.com/video/clip/1");
        // The video's address sits in the content parameter of the request, not in the request's
        // own host.
        QTest::newRow("all: aol content stream") << All << aol << "http://x.aol.com/p?content=http://pdl.stream.aol.com/1.flv" << true;
        QTest::newRow("all: aol brightcove content")
            << All << aol << "http://x.aol.com/p?content=http://brightcove.vo.llnwd.net/1.mp4" << true;
        // The brightcove form needs a query behind .flv; the same address without "?x=1" is
        // refused below.
        QTest::newRow("all: aol brightcove flv")
            << All << aol << "http://pdl.stream.aol.com/aol/brightcove/1.flv?x=1" << true;
        QTest::newRow("all: aol brightcove without flv query")
            << All << aol << "http://pdl.stream.aol.com/aol/brightcove/1.flv" << false;
        QTest::newRow("all: aol embedding youtube") << All << aol << ytStream << true;

        QTest::newRow("all: vimeo stream") << All << "http://vimeo.com/1" << "http://av.vimeo.com/1/2.mp4?token=1" << true;
        QTest::newRow("all: vimeo other") << All << "http://vimeo.com/1" << "http://vimeo.com/moogaloop.swf" << false;
        QTest::newRow("all: revver stream") << All << "http://revver.com/video/1" << "http://flash.revver.com/download/1.flv" << true;
        // The rule is tied to the start of the address, http included, so the https form does not
        // match.
        QTest::newRow("all: revver not at start") << All << "http://revver.com/video/1" << "https://flash.revver.com/download/1.flv" << false;
        // Two endings count, .flv and .m4v; a picture from the same host does not.
        QTest::newRow("all: blip flv") << All << "http://blip.tv/file/1" << "http://video.blip.tv/a-1.flv" << true;
        QTest::newRow("all: blip m4v") << All << "http://blip.tv/file/1" << "http://video.blip.tv/a-1.m4v" << true;
        QTest::newRow("all: blip picture") << All << "http://blip.tv/file/1" << "http://video.blip.tv/a-1.jpg" << false;
        QTest::newRow("all: vidilife stream") << All << "http://www.vidilife.com/video_play_1.htm" << "http://cdn.vidilife.com/flash/1.flv" << true;
        QTest::newRow("all: espn stream") << All << "http://espn.go.com/video/clip?id=1" << "http://vod.espn.go.com/motion/2010/1.flv" << true;
        QTest::newRow("all: espn picture") << All << "http://espn.go.com/video/clip?id=1" << "http://assets.espn.go.com/media/motion/1.jpg" << false;
        QTest::newRow("all: niconico stream") << All << "http://www.nicovideo.jp/watch/sm1" << "http://smile-com00.nicovideo.jp/smile?v=1.1" << true;
        // On a niconico page in the All edition the host needs a dot before "nicovideo.jp". The
        // Nico edition is looser and accepts this same address further down.
        QTest::newRow("all: niconico stream without dot") << All << "http://www.nicovideo.jp/watch/sm1" << "http://nicovideo.jp/smile?v=1" << false;
        const QString bt = QStringLiteral("http://www.blogtv.com/Shows/1/x");
        QTest::newRow("all: blogtv stream") << All << bt << "http://storage2.blogtv.com/VOD/1.flv" << true;
        // The VOD path alone is not enough; the host must be a storage one.
        QTest::newRow("all: blogtv VOD not from storage") << All << bt << "http://cdn.blogtv.com/VOD/1.flv" << false;
        // The site has a page recipe and an icon but no stream rule, so even an .mp4 is refused.
        QTest::newRow("all: pbs has no rule") << All << "http://video.pbs.org/video/1" << "http://media.pbs.org/1.mp4" << false;
        // The request is a valid YouTube stream, but without a known page there is no rule to test
        // it against.
        QTest::newRow("all: unknown page") << All << "http://example.org/" << ytStream << false;

        QTest::newRow("youtube: stream") << YouTube << yt << ytStream << true;
        // The YouTube edition still checks the page, unlike the Nico and Daily editions below.
        QTest::newRow("youtube: stream on another page") << YouTube << "http://example.org/" << ytStream << false;
        QTest::newRow("youtube: dailymotion stream") << YouTube << dm << "http://proxy-1.dailymotion.com/1.flv?auth=1" << false;
        // This edition looks at the request alone, so an unrelated page, or the empty one in the
        // next row, makes no difference.
        QTest::newRow("nico: stream whatever the page") << Nico << "http://example.org/" << "http://smile-a.nicovideo.jp/smile?v=1" << true;
        QTest::newRow("nico: stream without dot still counts") << Nico << "" << "http://nicovideo.jp/smile?v=1" << true;
        QTest::newRow("nico: youtube stream") << Nico << yt << ytStream << false;
        // The page is empty and the proxy form with auth is enough; the YouTube edition refused
        // the same kind of request even on a dailymotion page.
        QTest::newRow("daily: stream whatever the page") << Daily << "" << "http://proxy-1.dailymotion.com/1.flv?auth=1" << true;
        QTest::newRow("daily: youtube stream") << Daily << yt << ytStream << false;
        QTest::newRow("no site flag") << NoSite << yt << ytStream << false;
    }
    void streams()
    {
        QFETCH(QString, edition);
        QFETCH(QString, page);
        QFETCH(QString, request);
        QFETCH(bool, stream);
        switchEdition(edition);
        QCOMPARE(isVideoStreamUrl(page, request), stream);
    }

    // The file column holds the path below the skin directory, with its leading slash; an empty
    // value means that no icon is expected.
    void icons_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("file");
        QTest::newRow("youtube") << "http://www.youtube.com/watch?v=1" << "/youtube.ico";
        QTest::newRow("metacafe") << "http://www.metacafe.com/watch/1" << "/metacafe.ico";
        QTest::newRow("dailymotion") << "http://www.dailymotion.com/video/1" << "/dailymotion.ico";
        QTest::newRow("break") << "http://www.break.com/index/1" << "/break.ico";
        QTest::newRow("aol") << "http://video.aol.com/video/1" << "/aol.ico";
        QTest::newRow("vimeo") << "http://vimeo.com/1" << "/vimeo.ico";
        QTest::newRow("revver") << "http://revver.com/video/1" << "/revver.ico";
        QTest::newRow("blip") << "http://blip.tv/file/1" << "/blip.ico";
        QTest::newRow("vidilife") << "http://www.vidilife.com/video_play_1" << "/vidilife.ico";
        QTest::newRow("stickam") << "http://www.stickam.com/viewMedia.do?1" << "/stickam.ico";
        QTest::newRow("espn") << "http://espn.go.com/video/clip?id=1" << "/espn.ico";
        // The file is spelled "nicoico.ico", and "PBS.ico" below is in capitals. The paths are
        // compared exactly, so renaming a file means changing it here too.
        QTest::newRow("niconico") << "http://www.nicovideo.jp/watch/sm1" << "/nicoico.ico";
        QTest::newRow("blogtv") << "http://www.blogtv.com/Shows/1" << "/blogtv.ico";
        QTest::newRow("pbs") << "http://video.pbs.org/video/1" << "/PBS.ico";
        // The whole address is searched, not just the host, and youtube is tried before metacafe.
        // Reordering the sites would change this result.
        QTest::newRow("first match wins") << "http://www.metacafe.com/watch/?from=youtube.com" << "/youtube.ico";
        // Case matters here, so a page that is supported in mixed case can still end up without an
        // icon.
        QTest::newRow("case-sensitive") << "http://www.YouTube.com/watch?v=1" << "";
        QTest::newRow("unknown site") << "http://example.org/" << "";
    }
    void icons()
    {
        QFETCH(QString, url);
        QFETCH(QString, file);
        // Every known site has its icon in every edition.
        for (const QString& edition : {All, Nico, NoSite}) {
            switchEdition(edition);
            // The skin directory is asked for after each switch, so the expected path is that of
            // the current edition. For an unknown site the path must be empty, not the bare
            // directory.
            const QString expected = file.isEmpty() ? QString() : OxPref::instance()->skinDir() + file;
            QCOMPARE(siteIconPath(url), expected);
            // The icon itself is checked just for unknown sites, where it must be null; for known
            // sites the path is what counts.
            if (file.isEmpty())
                QVERIFY(siteIcon(url).isNull());
        }
    }
};

QTEST_MAIN(TestVideoSiteRules)
#include "tst_videositerules.moc"
