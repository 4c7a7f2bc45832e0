#pragma once

#include <QLatin1String>

// The fixed texts of the video sites that the rules, the page recipes and the
// capture service are made of: domains, host names and host-name starts.
// Rules join them with their own paths and query keys.
namespace SiteText {

constexpr QLatin1String YouTubeDomain("youtube.com");
constexpr QLatin1String YouTubeThumbnailHost("i.ytimg.com");

constexpr QLatin1String DailymotionName("dailymotion");
constexpr QLatin1String DailymotionDomain("dailymotion.com");
// Dailymotion's proxy stream hosts are proxy-NN.dailymotion.com.
constexpr QLatin1String DailymotionProxyPrefix("http://proxy-");
// The 5min partner host that some Dailymotion pages play from.
constexpr QLatin1String FiveMinVideoHostUrl("http://avideos.5min.com");

constexpr QLatin1String StickamDomain("stickam.com");

constexpr QLatin1String MetacafeName("metacafe");
constexpr QLatin1String MetacafeDomain("metacafe.com");
constexpr QLatin1String MetacafeStreamUrl("http://v.mccont.com/ItemFiles");

constexpr QLatin1String BreakDomain("break.com");
constexpr QLatin1String BreakVideoHost("video1.break.com");

// The AOL Video host name up to and including the dot after "aol".
constexpr QLatin1String AolVideoPrefix("video.aol.");
constexpr QLatin1String AolStreamHost("pdl.stream.aol.com");
constexpr QLatin1String BrightcoveDeliveryHost("brightcove.vo.llnwd.net");

constexpr QLatin1String VimeoName("vimeo");
constexpr QLatin1String VimeoDomain("vimeo.com");
constexpr QLatin1String VimeoVideoHost("av.vimeo.com");

constexpr QLatin1String RevverName("revver");
constexpr QLatin1String RevverDomain("revver.com");
constexpr QLatin1String RevverDownloadUrl("http://flash.revver.com/download");

constexpr QLatin1String BlipName("blip");
constexpr QLatin1String BlipDomain("blip.tv");
constexpr QLatin1String BlipVideoHost("video.blip.tv");

constexpr QLatin1String VidilifeDomain("vidilife.com");
constexpr QLatin1String VidilifeFlashUrl("http://cdn.vidilife.com/flash");

constexpr QLatin1String EspnName("espn");
constexpr QLatin1String EspnDomain("espn.go.com");
constexpr QLatin1String EspnMotionUrl("http://vod.espn.go.com/motion/");
constexpr QLatin1String EspnAssetsHost("assets.espn.go.com");

constexpr QLatin1String NiconicoDomain("nicovideo.jp");
constexpr QLatin1String NiconicoHomePage("http://www.nicovideo.jp/");
constexpr QLatin1String NiconicoTaiwanHomePage("http://tw.nicovideo.jp/");
constexpr QLatin1String NiconicoSecureHost("secure.nicovideo.jp");

constexpr QLatin1String BlogTvName("blogtv");
constexpr QLatin1String BlogTvDomain("blogtv.com");
// BlogTV's storage hosts are storageN.blogtv.com.
constexpr QLatin1String BlogTvStoragePrefix("http://storage");

constexpr QLatin1String PbsDomain("pbs.org");
constexpr QLatin1String PbsVideoPagePrefix("http://video.pbs.org/video/");

} // namespace SiteText
