#pragma once

#include <QIcon>
#include <QString>

// Per-site answers about an address. All tests are plain substring and
// prefix tests on the address text; which sites count depends on the edition.

// Whether the address is a video page that a download can start from.
bool isSupportedVideoPage(const QString& url);
// Whether the page's video may be found in the hidden capture view (some
// sites only play inside the user's own browser).
bool canCaptureInBackground(const QString& url);
// Whether the browser may offer its context-menu download on this site.
bool isContextMenuSite(const QString& url);
// Whether requestUrl, made while pageUrl loads, is that page's video stream.
bool isVideoStreamUrl(const QString& pageUrl, const QString& requestUrl);
// The site's icon file in the current skin, or "" for an unknown site.
QString siteIconPath(const QString& url);
QIcon siteIcon(const QString& url);
