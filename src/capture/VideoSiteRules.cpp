/*
 * Decides from addresses alone which pages are supported, which requests of a page are its video
 * stream, and which icon a site gets. The edition flags are asked in a fixed order and the first
 * one set picks the rule set; with none set, no page and no stream matches. In the all-sites
 * edition the page's address selects the site and the request is then held against that site's
 * patterns. The page checks lower-case the address first, while the stream and icon lookups
 * compare it as given.
 */
#include "VideoSiteRules.h"

#include "CaptureLog.h"
#include "EditionFlags.h"
#include "OxPref.h"
#include "SiteTexts.h"

using namespace SiteText;

namespace {

QString join(QLatin1String a, const char* b) { return a + QLatin1String(b); }
// The dot ends the name but leaves the top-level domain open: "dailymotion." is found in
// dailymotion.com and dailymotion.fr, not in "dailymotionfan".
QString dotted(QLatin1String name) { return name + QLatin1Char('.'); }

bool containsAny(const QString& text, const QStringList& parts)
{
    for (const QString& p : parts) {
        if (text.contains(p))
            return true;
    }
    return false;
}

// A YouTube stream requested by a player embedded in another site's page.
bool isEmbeddedYouTubeStream(const QString& requestUrl)
{
    // The leading dot asks for a subdomain: "v1.youtube.com/videoplayback?" matches, a bare
    // "youtube.com/videoplayback?" does not.
    return requestUrl.contains(QLatin1Char('.') + YouTubeDomain + QLatin1String("/videoplayback?"));
}

bool isDailymotionStream(const QString& requestUrl)
{
    // Three forms count: a dailymotion.com address with both session and auth keys, a proxy host
    // with the auth key, and an .flv file from the partner host, which needs no key.
    if (requestUrl.contains(DailymotionDomain) && requestUrl.contains(QLatin1String("aksessionid="))
        && requestUrl.contains(QLatin1String("auth=")))
        return true;
    if (requestUrl.contains(DailymotionProxyPrefix) && requestUrl.contains(QLatin1String("auth=")))
        return true;
    return requestUrl.startsWith(FiveMinVideoHostUrl) && requestUrl.contains(QLatin1String(".flv"));
}

bool isAllSitesStream(const QString& pageUrl, const QString& requestUrl)
{
    // Each site's branch returns, so once the page is recognised no other site's patterns are
    // tried. A new site whose marker also occurs in another's addresses therefore depends on its
    // place in this order.
    if (pageUrl.contains(YouTubeDomain))
        return requestUrl.contains(QLatin1String("/videoplayback?"));
    if (pageUrl.contains(DailymotionName))
        return isDailymotionStream(requestUrl);
    if (pageUrl.contains(StickamDomain)) {
        // Images under the same path would match as well, hence the .jpg exclusion.
        return requestUrl.contains(QLatin1Char('.') + StickamDomain + QLatin1String("/media/video/converted/"))
            && !requestUrl.contains(QLatin1String(".jpg"));
    }
    if (pageUrl.contains(MetacafeDomain)) {
        if (requestUrl.startsWith(MetacafeStreamUrl)) {
            qCDebug(lcCapture) << requestUrl;
            return true;
        }
        // Pages of this site can also play a YouTube video, whose stream comes from YouTube's
        // hosts and not from the site's own.
        return isEmbeddedYouTubeStream(requestUrl);
    }
    if (pageUrl.contains(BreakDomain))
        return requestUrl.contains(join(BreakVideoHost, "/dnet/media")) || isEmbeddedYouTubeStream(requestUrl);
    if (pageUrl.contains(AolVideoPrefix)) {
        // The first two patterns match requests that carry the stream's address in a content
        // parameter; the third matches the .flv request itself.
        const QString content = QStringLiteral("content=http://");
        return requestUrl.contains(content + AolStreamHost) || requestUrl.contains(content + BrightcoveDeliveryHost)
            || (requestUrl.contains(QLatin1String("http://") + AolStreamHost + QLatin1String("/aol/brightcove"))
                && requestUrl.contains(QLatin1String(".flv?")))
            || isEmbeddedYouTubeStream(requestUrl);
    }
    if (pageUrl.contains(VimeoDomain))
        return requestUrl.contains(VimeoVideoHost);
    if (pageUrl.contains(RevverDomain))
        return requestUrl.startsWith(RevverDownloadUrl);
    if (pageUrl.contains(BlipDomain)) {
        qCDebug(lcCapture) << requestUrl;
        return requestUrl.contains(BlipVideoHost)
            && (requestUrl.contains(QLatin1String(".flv")) || requestUrl.contains(QLatin1String(".m4v")));
    }
    if (pageUrl.contains(VidilifeDomain))
        return requestUrl.startsWith(VidilifeFlashUrl);
    if (pageUrl.contains(EspnDomain))
        return requestUrl.startsWith(EspnMotionUrl);
    if (pageUrl.contains(NiconicoDomain))
        return requestUrl.contains(QLatin1Char('.') + NiconicoDomain + QLatin1String("/smile?"));
    if (pageUrl.contains(BlogTvDomain)) {
        return requestUrl.startsWith(BlogTvStoragePrefix)
            && requestUrl.contains(QLatin1Char('.') + BlogTvDomain + QLatin1String("/VOD/"));
    }
    // Reached for pages of sites without a stream rule, such as pbs.org.
    return false;
}

} // namespace

bool isSupportedVideoPage(const QString& url)
{
    // The markers are written in lower case, so the address must be too for an upper-case host or
    // path to match.
    const QString u = url.toLower();
    if (EditionFlags::allSites()) {
        return containsAny(u, {
            join(YouTubeDomain, "/watch"),
            join(YouTubeDomain, "/user/"),
            join(StickamDomain, "/viewmedia.do?"),
            QLatin1Char('.') + MetacafeDomain + QLatin1String("/watch"),
            dotted(DailymotionName),
            BreakDomain,
            AolVideoPrefix,
            dotted(VimeoName),
            dotted(RevverName),
            dotted(BlipName),
            join(VidilifeDomain, "/video_play"),
            join(EspnDomain, "/video/clip?"),
            join(NiconicoDomain, "/"),
            BlogTvDomain,
        });
    }
    if (EditionFlags::youtubeSites())
        return u.contains(join(YouTubeDomain, "/watch")) || u.contains(join(YouTubeDomain, "/user/"));
    if (EditionFlags::nicoSites())
        return u.contains(join(NiconicoDomain, "/"));
    if (EditionFlags::dailymotionSites())
        return u.contains(dotted(DailymotionName));
    return false;
}

// Lists the exceptions only: any other address gives true, supported or not, so this does not
// replace isSupportedVideoPage.
bool canCaptureInBackground(const QString& url)
{
    const QString u = url.toLower();
    return !(u.contains(dotted(VimeoName)) || u.contains(RevverDomain) || u.contains(NiconicoDomain));
}

// Also a list of exceptions. Most markers are bare names without a dot, so they match anywhere in
// the address, path and query included.
bool isContextMenuSite(const QString& url)
{
    const QString u = url.toLower();
    return !(u.contains(EspnName) || u.contains(BlogTvName) || u.contains(NiconicoDomain) || u.contains(MetacafeName)
             || u.contains(BlipName));
}

bool isVideoStreamUrl(const QString& pageUrl, const QString& requestUrl)
{
    if (EditionFlags::allSites())
        return isAllSitesStream(pageUrl, requestUrl);
    // Only this single-site edition also checks the page; the two below judge by the request
    // alone, whatever page it came from.
    if (EditionFlags::youtubeSites())
        return pageUrl.contains(YouTubeDomain) && requestUrl.contains(QLatin1String("/videoplayback?"));
    if (EditionFlags::nicoSites())
        return requestUrl.contains(join(NiconicoDomain, "/smile?"));
    if (EditionFlags::dailymotionSites())
        return isDailymotionStream(requestUrl);
    return false;
}

QString siteIconPath(const QString& url)
{
    // Built once, on the first call, and searched from the top, so the first marker found in the
    // address wins.
    static const struct {
        QString marker;
        const char* file;
    } icons[] = {
        {YouTubeDomain, "/youtube.ico"},
        {MetacafeDomain, "/metacafe.ico"},
        {DailymotionDomain, "/dailymotion.ico"},
        {BreakDomain, "/break.ico"},
        {AolVideoPrefix, "/aol.ico"},
        {dotted(VimeoName), "/vimeo.ico"},
        {dotted(RevverName), "/revver.ico"},
        {dotted(BlipName), "/blip.ico"},
        {VidilifeDomain, "/vidilife.ico"},
        {StickamDomain, "/stickam.ico"},
        {EspnDomain, "/espn.ico"},
        {NiconicoDomain, "/nicoico.ico"},
        {BlogTvDomain, "/blogtv.ico"},
        {PbsDomain, "/PBS.ico"},
    };
    for (const auto& icon : icons) {
        if (url.contains(icon.marker))
            return OxPref::instance()->skinDir() + QLatin1String(icon.file);
    }
    return QString();
}

QIcon siteIcon(const QString& url)
{
    const QString path = siteIconPath(url);
    // An unknown site gives a null icon, which callers can test with isNull().
    return path.isEmpty() ? QIcon() : QIcon(path);
}
