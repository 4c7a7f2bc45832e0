/*
 * Reads a video's title, duration and thumbnail out of a page's markup by plain text search,
 * without parsing the HTML. parseVideoPageInfo seeds the result with the page's address and title,
 * picks one recipe by the address and trims the fields at the end. The recipes change the shared
 * VideoPageInfo in place and cut their values out with textBetween, mostly through the between
 * shorthand. A marker that is not found gives an empty string, which nested searches pass on, so
 * recipes need few checks of their own.
 */
#include "VideoPageInfo.h"

#include "SiteTexts.h"

#include <QStringList>

using namespace SiteText;

QString textBetween(const QString& text, const QString& start, const QString& end)
{
    // In "a[b]c" with "[" and "]", s is 1, from is 2 and e is 3, so mid(2, 1) gives "b".
    const int s = text.indexOf(start);
    if (s <= 0)
        return QString();
    const int from = s + start.size();
    const int e = text.indexOf(end, from);
    if (e < 0)
        return QString();
    return text.mid(from, e - from);
}

namespace {

QString between(const QString& text, const char* start, const char* end)
{
    return textBetween(text, QString::fromUtf8(start), QString::fromUtf8(end));
}

// "h:m:s" (and, where the site allows it, "m:s") as whole seconds.
int clockSeconds(const QString& text, bool allowMinutesSeconds)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    const auto num = [&](int i) { return parts.at(i).toInt(); }; // not a number: 0
    // "1:02:03" gives (1 * 60 + 2) * 60 + 3 = 3723. "4:05" gives 245 where two parts are allowed,
    // otherwise 0.
    if (parts.size() >= 3)
        return (num(0) * 60 + num(1)) * 60 + num(2);
    if (allowMinutesSeconds && parts.size() == 2)
        return num(0) * 60 + num(1);
    return 0;
}

QString imageSrcLink(const QString& html)
{
    // The inner search narrows the text to the rest of the link tag, so the href of another tag
    // cannot be taken. The href has to follow rel within the tag.
    return between(between(html, "<link rel=\"image_src\"", ">"), "href=\"", "\"");
}

void parseYouTube(VideoPageInfo& info, const QString& html)
{
    const QString swf = between(html, "swfHTML", ";");
    // The title passed in is discarded here: the first content attribute in the markup replaces
    // it, with a "title=" parameter as second choice.
    info.title = between(html, "content=\"", "\">");
    if (info.title.isEmpty())
        info.title = between(html, "title=", "&");
    // The id and the length are read only from the player text; without it the title is all this
    // recipe supplies.
    if (swf.isEmpty())
        return;
    const QString id = between(swf, "&video_id=", "&");
    info.duration = between(swf, "&length_seconds=", "&");
    if (!id.isEmpty())
        info.thumbnailUrl = QLatin1String("http://") + YouTubeThumbnailHost + QLatin1String("/vi/") + id
            + QLatin1String("/0.jpg");
}

void parseDailymotion(VideoPageInfo& info, const QString& html)
{
    // "Dailymotion - <title> - a video of ..." keeps the middle part.
    const int f = info.title.indexOf(QLatin1Char('-'));
    // Using the first and the last dash keeps dashes inside the title. In "Dailymotion - Cat - a
    // video" they stand at 12 and 18, so mid(13, 5) gives " Cat ", trimmed later by
    // parseVideoPageInfo. With a single dash both positions are equal and the title stays whole.
    const int l = info.title.lastIndexOf(QLatin1Char('-'));
    if (f > 0 && l > 0 && l > f + 1)
        info.title = info.title.mid(f + 1, l - f - 1);
    info.thumbnailUrl = imageSrcLink(html);
    info.duration = between(html, "info_videoDuration=", "&");
    if (info.duration.isEmpty())
        info.duration = between(html, "&DMDURATION=", "&");
}

void parseNiconico(VideoPageInfo& info, const QString& html)
{
    // Cuts at the last U+2010 hyphen, which is not the ASCII minus; one at the very start is
    // ignored, as cutting there would leave no title.
    const int p = info.title.lastIndexOf(QChar(0x2010));
    if (p > 0)
        info.title = info.title.left(p);
    info.thumbnailUrl = between(html, "thumbnail:", ",");
    // The value is a quoted script string, so its quotes and the backslashes of escaped slashes
    // must go before it is an address.
    info.thumbnailUrl.remove(QLatin1Char('\''));
    info.thumbnailUrl.remove(QLatin1Char('\\'));
    info.duration = between(html, "length:", ",");
}

void parseStickam(VideoPageInfo& info, const QString& html)
{
    // The heading in the page wins over the view's title, but only if it was found, so the title
    // is never emptied.
    const QString t = between(html, "<div class=\"mcTitle\">", "</div>");
    if (!t.isEmpty())
        info.title = t;
    info.duration = between(html, "&duration=", "&");
    info.thumbnailUrl = between(between(html, "<div class=\"cssScrollbarThumbs\">", "</div>"), "img src=\"", "\"");
}

void parseMetacafe(VideoPageInfo& info, const QString& html)
{
    info.duration = between(html, "duration=", "&");
    info.thumbnailUrl = imageSrcLink(html);
}

void parseBreak(VideoPageInfo& info, const QString& html)
{
    const QString t = between(between(html, "<div id=\"content-title\">", "</div>"), "<h1>", "</h1>");
    if (!t.isEmpty())
        info.title = t;
    info.thumbnailUrl = between(between(html, "\"embed_video_thumb_url\"", ">"), "content=\"", "\"");
}

void parseAol(VideoPageInfo& info, const QString& html)
{
    // The suffix must go first: the thumbnail is looked up by the title itself, and the search
    // text below has to match the list entry exactly.
    info.title.remove(QStringLiteral(" - AOL Video"));
    // The page's thumbnail list writes commas of titles as entities.
    QString q = info.title;
    q.replace(QLatin1Char(','), QStringLiteral("&sbquo;"));
    const QString start = QStringLiteral("title=\"") + q + QStringLiteral("\"><img src=\"");
    info.thumbnailUrl = textBetween(html, start, QStringLiteral("\" width="));
}

void parseVimeo(VideoPageInfo& info, const QString& html)
{
    const QString t = between(html, "\"running_time\">", "</div>");
    // Only a three-part time counts here; anything else, a missing one included, is stored as "0"
    // and not as an empty string.
    info.duration = QString::number(clockSeconds(t, false));
    info.thumbnailUrl = between(html, "<meta property=\"og:image\" content=\"", "\"");
    info.thumbnailUrl.replace(QStringLiteral("200.jpg"), QStringLiteral("100.jpg"));
}

void parseEspn(VideoPageInfo& info, const QString& html)
{
    const QString t = between(html, "<span>Duration:", "</span>");
    info.duration = QString::number(clockSeconds(t, true));
    // textBetween strips the markers, so the prefix is put back in front: "a/b.jpg" below it
    // becomes "a/b_thumbnail_wsmall.jpg" below it.
    const QString prefix = QLatin1String("http://") + EspnAssetsHost + QLatin1String("/media/motion/");
    info.thumbnailUrl = prefix + textBetween(html, prefix, QStringLiteral(".jpg")) + QStringLiteral("_thumbnail_wsmall.jpg");
}

// The length stands as "hh:mm:ss</font>" followed by more text.
void parseBlogTv(VideoPageInfo& info, const QString& html)
{
    const QString marker = QStringLiteral("</font>");
    int from = 0;
    while (true) {
        const int i = html.indexOf(marker, from);
        if (i < 0)
            break;
        // The time fills the 8 characters before the marker, so its colons stand at i - 6 and i -
        // 3: with the marker at 20, "01:02:03" covers 12 to 19 and has them at 14 and 17. The
        // length checks come first because they keep the at() calls inside the text; 7 is the
        // marker's length.
        if (i >= 9 && i + 7 < html.size() && html.at(i + 7) != QLatin1Char('<') && html.at(i - 3) == QLatin1Char(':')
            && html.at(i - 6) == QLatin1Char(':')) {
            const QStringList parts = html.mid(i - 8, 8).split(QLatin1Char(':'));
            int seconds = 0;
            if (parts.size() == 3)
                seconds = (parts.at(0).toInt() * 60 + parts.at(1).toInt()) * 60 + parts.at(2).toInt();
            info.duration = QString::number(seconds);
            break;
        }
        // Resumes behind the rejected marker, so each round moves forward and the loop ends when
        // no marker is left.
        from = i + 7;
    }
    info.thumbnailUrl = between(html, "<link rel=\"image_src\" href=\"", "\"");
}

} // namespace

VideoPageInfo parseVideoPageInfo(const QString& pageUrl, const QString& title, const QString& html)
{
    VideoPageInfo info;
    info.pageUrl = pageUrl;
    info.title = title;

    // The first match decides, and the markers are looked for anywhere in the address, with case
    // respected. The title had to be set before this point, because several recipes shorten it
    // instead of replacing it.
    if (pageUrl.contains(YouTubeDomain))
        parseYouTube(info, html);
    else if (pageUrl.contains(DailymotionName))
        parseDailymotion(info, html);
    else if (pageUrl.contains(NiconicoDomain))
        parseNiconico(info, html);
    else if (pageUrl.contains(StickamDomain))
        parseStickam(info, html);
    else if (pageUrl.contains(MetacafeDomain))
        parseMetacafe(info, html);
    else if (pageUrl.contains(BreakDomain))
        parseBreak(info, html);
    else if (pageUrl.contains(AolVideoPrefix))
        parseAol(info, html);
    else if (pageUrl.contains(VimeoDomain))
        parseVimeo(info, html);
    else if (pageUrl.contains(RevverDomain))
        info.thumbnailUrl = imageSrcLink(html);
    else if (pageUrl.contains(BlipDomain))
        info.thumbnailUrl = between(html, ".setThumbnail(\"", "\")");
    else if (pageUrl.contains(VidilifeDomain))
        ; // the site's pages carry nothing readable
    else if (pageUrl.contains(EspnDomain))
        parseEspn(info, html);
    else if (pageUrl.contains(BlogTvDomain))
        parseBlogTv(info, html);
    else if (pageUrl.contains(PbsDomain))
        info.thumbnailUrl = between(html, "meta property=\"og:image\" content=\"", "\"");

    // The recipes leave spaces at the edges of what they cut out, so all three fields are trimmed
    // here in one place.
    info.title = info.title.trimmed();
    info.duration = info.duration.trimmed();
    info.thumbnailUrl = info.thumbnailUrl.trimmed();
    return info;
}
