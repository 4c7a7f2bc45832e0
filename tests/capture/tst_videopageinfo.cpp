/*
 * Checks how facts about a video are cut out of page text: first the helper textBetween(), then
 * parseVideoPageInfo(), which takes the page address, the view's title and the HTML. The address
 * selects the site's recipe, so the same markup can yield a picture on one site and nothing on
 * another. Both tests are table-driven, and an empty expected string means that the value was not
 * found. No page is loaded; the HTML snippets hold just the markers that a recipe looks for.
 */
#include "VideoPageInfo.h"

#include <QtTest>

class TestVideoPageInfo : public QObject
{
    Q_OBJECT
private slots:
    void between_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("result");
        QTest::newRow("plain") << "a[x]b" << "[" << "]" << "x";
        // A start marker at position 0 counts as not found, so callers need at least one character
        // before it. The recipe rows therefore begin their HTML with a tag or some other text.
        QTest::newRow("start at the very beginning") << "[x]b" << "[" << "]" << "";
        QTest::newRow("no start") << "a x]b" << "[" << "]" << "";
        // The end marker at position 1 lies before the start marker and is ignored; with none
        // behind it the result is empty, not the rest of the text.
        QTest::newRow("no end after start") << "a]b[x" << "[" << "]" << "";
        QTest::newRow("only the first start counts") << "a[x]b[y]" << "[" << "]" << "x";
        QTest::newRow("empty between") << "a[]" << "[" << "]" << "";
        // The start marker covers positions 1 and 2, so the end is searched from 3 and found at 4.
        // A search from position 2 would hit the marker's own second character and give an empty
        // result.
        QTest::newRow("end searched behind start") << "a<<x<" << "<<" << "<" << "x";
        QTest::newRow("case-sensitive") << "aSTARTxEND" << "start" << "END" << "";
    }
    void between()
    {
        QFETCH(QString, text);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, result);
        QCOMPARE(textBetween(text, start, end), result);
    }

    void recipes_data()
    {
        QTest::addColumn<QString>("pageUrl");
        QTest::addColumn<QString>("viewTitle");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("thumbnail");
        QTest::addColumn<QString>("duration");

        const QString yt = QStringLiteral("http://www.youtube.com/watch?v=abc");
        // The title is trimmed, the picture address is built around video_id, and the duration is
        // length_seconds as written.
        QTest::newRow("youtube")
            << yt << "YouTube - x"
            << "<html><meta name=\"title\" content=\" Cats \"><script>var swfHTML = 'x&video_id=abc&length_seconds=212&t=1';</script>"
            << "Cats" << "http://i.ytimg.com/vi/abc/0.jpg" << "212";
        QTest::newRow("youtube: title from the player arguments")
            << yt << "YouTube - x" << "<html><embed flashvars=\"title=Dogs&x=1\">" << "Dogs" << "" << "";
        // The id and length are in the page but outside a swfHTML block, so they are not read.
        QTest::newRow("youtube: no player block keeps the title only")
            << yt << "v" << "<html><meta name=\"title\" content=\"Birds\"><p>&video_id=abc&length_seconds=9&</p>"
            << "Birds" << "" << "";
        // Without an id the picture stays empty instead of becoming an address with a gap in it;
        // the length is still read.
        QTest::newRow("youtube: player block without id")
            << yt << "v" << "<html><meta content=\"T\">swfHTML = '&length_seconds=5&';" << "T" << "" << "5";

        const QString dm = QStringLiteral("http://www.dailymotion.com/video/x1");
        // The title is the part between the two dashes, trimmed: "Dailymotion - Sea waves - a
        // video" gives "Sea waves".
        QTest::newRow("dailymotion")
            << dm << "Dailymotion - Sea waves - a video"
            << "<html><link rel=\"image_src\" href=\"http://ak2.static.dailymotion.com/1.jpg\" />"
               "<embed flashvars=\"a=1&info_videoDuration=61&b\">"
            << "Sea waves" << "http://ak2.static.dailymotion.com/1.jpg" << "61";
        QTest::newRow("dailymotion: one dash keeps the title, second duration form")
            << dm << "Sea - waves" << "<html>x&DMDURATION=7&y" << "Sea - waves" << "" << "7";
        // Nothing stands between the dashes, and an empty middle part must not replace the title.
        QTest::newRow("dailymotion: adjacent dashes keep the title") << dm << "a--b" << "" << "a--b" << "" << "";

        const QString nico = QStringLiteral("http://www.nicovideo.jp/watch/sm9");
        // The separator is the Unicode hyphen U+2010, not the ASCII dash. The title is cut at the
        // last one, so the first stays in it. The picture address loses its script escapes (\/
        // becomes /), while the length keeps its quotes and is not turned into seconds.
        QTest::newRow("niconico")
            << nico << QString::fromUtf8("Song \xE2\x80\x90 niconico \xE2\x80\x90 site")
            << "<html><script>Video = {thumbnail: 'http:\\/\\/tn-skr.smilevideo.jp\\/smile?i=9', length: '5:20', x}</script>"
            << "Song \xE2\x80\x90 niconico" << "http://tn-skr.smilevideo.jp/smile?i=9" << "'5:20'";
        // Cutting at a hyphen in position 0 would leave an empty title, so the title stays whole.
        QTest::newRow("niconico: hyphen at the start keeps the title")
            << nico << QString::fromUtf8("\xE2\x80\x90Song") << "" << QString::fromUtf8("\xE2\x80\x90Song") << "" << "";

        const QString st = QStringLiteral("http://www.stickam.com/viewMedia.do?mId=1");
        QTest::newRow("stickam")
            << st << "Stickam"
            << "<html><div class=\"mcTitle\"> Live </div><param value=\"a&duration=33&b\">"
               "<div class=\"cssScrollbarThumbs\"><img src=\"http://static.stickam.com/t.jpg\"></div>"
            << "Live" << "http://static.stickam.com/t.jpg" << "33";
        QTest::newRow("stickam: no title block keeps the view title") << st << "View" << "<html>" << "View" << "" << "";

        QTest::newRow("metacafe")
            << "http://www.metacafe.com/watch/1/clip/" << "Clip"
            << "<html><link rel=\"image_src\" href=\"http://s.mcstatic.com/1.jpg\"><embed flashvars=\"duration=45&x\">"
            << "Clip" << "http://s.mcstatic.com/1.jpg" << "45";

        const QString br = QStringLiteral("http://www.break.com/index/clip.html");
        QTest::newRow("break")
            << br << "Break"
            << "<html><div id=\"content-title\">\n  <h1>Jump</h1>\n</div>"
               "<meta name=\"embed_video_thumb_url\" content=\"http://media1.break.com/t.jpg\">"
            << "Jump" << "http://media1.break.com/t.jpg" << "";
        QTest::newRow("break: no heading keeps the view title") << br << "View" << "<html>" << "View" << "" << "";

        const QString aol = QStringLiteral("http://video.aol.com/video/clip/1");
        // The " - AOL Video" ending is dropped first, then the picture is looked up by the
        // remaining title. The list writes the comma as &sbquo;, so the title needs the same
        // spelling to be found.
        QTest::newRow("aol: comma written as entity in the list")
            << aol << "Hello, world - AOL Video"
            << "<html><a title=\"Hello&sbquo; world\"><img src=\"http://o.aolcdn.com/t.jpg\" width=\"90\"></a>"
            << "Hello, world" << "http://o.aolcdn.com/t.jpg" << "";
        // The list has a picture, but under another title, so it is not taken.
        QTest::newRow("aol: title without the list entry")
            << aol << "Other - AOL Video" << "<html><a title=\"Hello\"><img src=\"x\" width=\"9\">" << "Other" << "" << "";

        const QString vimeo = QStringLiteral("http://vimeo.com/1234");
        // The clock becomes seconds: 1 * 3600 + 2 * 60 + 3 = 3723. The picture's _200 ending is
        // changed to _100.
        QTest::newRow("vimeo")
            << vimeo << "Vimeo"
            << "<html><meta property=\"og:image\" content=\"http://b.vimeocdn.com/ts/1_200.jpg\">"
               "<div class=\"running_time\">01:02:03</div>"
            << "Vimeo" << "http://b.vimeocdn.com/ts/1_100.jpg" << "3723";
        // A clock without three parts gives "0", whereas a page without any clock on other sites
        // gives an empty duration.
        QTest::newRow("vimeo: two parts give 0")
            << vimeo << "V" << "<html><div class=\"running_time\">2:03</div>" << "V" << "" << "0";
        // The unreadable hour counts as 0 and the rest still adds up: 0 + 60 + 2 = 62.
        QTest::newRow("vimeo: not a number counts 0")
            << vimeo << "V" << "<html><div class=\"running_time\">x:1:2</div>" << "V" << "" << "62";

        QTest::newRow("revver")
            << "http://revver.com/video/1/" << "R" << "<html><link rel=\"image_src\" href=\"http://frame.revver.com/1.jpg\">"
            << "R" << "http://frame.revver.com/1.jpg" << "";
        QTest::newRow("blip")
            << "http://blip.tv/file/1" << "B" << "<html><script>player.setThumbnail(\"http://a.images.blip.tv/1.jpg\");</script>"
            << "B" << "http://a.images.blip.tv/1.jpg" << "";
        // The page does offer an image_src link, but this site's recipe ignores it; the title is
        // still trimmed.
        QTest::newRow("vidilife: nothing read")
            << "http://www.vidilife.com/video_play_1.htm" << " V " << "<html><link rel=\"image_src\" href=\"x\">" << "V" << "" << "";

        const QString espn = QStringLiteral("http://espn.go.com/video/clip?id=1");
        // Unlike vimeo, two parts are accepted here: 2 * 60 + 5 = 125. The picture's .jpg ending
        // is replaced by _thumbnail_wsmall.jpg.
        QTest::newRow("espn")
            << espn << "E"
            << "<html><span>Duration: 2:05</span><img src=\"http://assets.espn.go.com/media/motion/2010/1/clip.jpg\">"
            << "E" << "http://assets.espn.go.com/media/motion/2010/1/clip_thumbnail_wsmall.jpg" << "125";
        // The picture address is assembled even when the page has none, so the result is not empty
        // but has no name before the suffix. The space after "Duration:" is optional.
        QTest::newRow("espn: three parts, no picture")
            << espn << "E" << "<html><span>Duration:1:00:01</span>" << "E"
            << "http://assets.espn.go.com/media/motion/_thumbnail_wsmall.jpg" << "3601";
        QTest::newRow("espn: one part gives 0")
            << espn << "E" << "<html><span>Duration: 5</span>" << "E"
            << "http://assets.espn.go.com/media/motion/_thumbnail_wsmall.jpg" << "0";

        const QString bt = QStringLiteral("http://www.blogtv.com/Shows/1/x");
        QTest::newRow("blogtv")
            << bt << "BlogTV"
            << "<html><link rel=\"image_src\" href=\"http://img.blogtv.com/1.jpg\"><font>00:01:05</font> long</html>"
            << "BlogTV" << "http://img.blogtv.com/1.jpg" << "65";
        // The clock is the text before a closing font tag that is not directly followed by another
        // tag. The first is followed by <b>, the second by "x", so 01:00:00 wins and gives 3600.
        QTest::newRow("blogtv: first marker followed by a tag is skipped")
            << bt << "B" << "<html><font>00:00:09</font><b><font>01:00:00</font>x" << "B" << "" << "3600";
        // The first closing tag passes the test on what follows it, but "plain text" is no clock,
        // so the search goes on to the next one.
        QTest::newRow("blogtv: marker without a clock is skipped")
            << bt << "B" << "<html><font>plain text</font> <font>00:00:10</font> x" << "B" << "" << "10";
        // Nothing follows the marker, so it does not count; the duration is empty, not "0".
        QTest::newRow("blogtv: marker at the end of the text")
            << bt << "B" << "<html><font>00:00:09</font>" << "B" << "" << "";
        QTest::newRow("blogtv: no clock at all") << bt << "B" << "<html></font>" << "B" << "" << "";

        QTest::newRow("pbs")
            << "http://video.pbs.org/video/1" << "P" << "<html><meta property=\"og:image\" content=\"http://pbs.bento.storage/1.jpg\">"
            << "P" << "http://pbs.bento.storage/1.jpg" << "";
        // Surrounding spaces and line breaks are removed for unknown sites too, but the HTML is
        // not used.
        QTest::newRow("unknown site: trimmed title only")
            << "http://example.org/v" << "  Some page \n" << "<html><link rel=\"image_src\" href=\"x\"></html>"
            << "Some page" << "" << "";
    }
    void recipes()
    {
        QFETCH(QString, pageUrl);
        QFETCH(QString, viewTitle);
        QFETCH(QString, html);
        const VideoPageInfo info = parseVideoPageInfo(pageUrl, viewTitle, html);
        QCOMPARE(info.pageUrl, pageUrl);
        // QTEST compares with the column of the given name in the current row, so those columns
        // need no QFETCH.
        QTEST(info.title, "title");
        QTEST(info.thumbnailUrl, "thumbnail");
        QTEST(info.duration, "duration");
    }

    void defaultRecordIsEmpty()
    {
        const VideoPageInfo info;
        QVERIFY(info.pageUrl.isEmpty() && info.title.isEmpty() && info.thumbnailUrl.isEmpty() && info.duration.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestVideoPageInfo)
#include "tst_videopageinfo.moc"
