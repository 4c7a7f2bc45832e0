#pragma once

#include <QString>

// What a video page tells about its video besides the stream: read once
// the stream was found, and cached for streams caught in the mini browser.
struct VideoPageInfo
{
    QString pageUrl;
    QString title;
    QString thumbnailUrl; // may be empty
    QString duration;     // decimal seconds for most sites; may be empty
};

// The text between the first start marker and the next end marker after it.
// Empty when start is missing or stands at the very beginning of text, or
// when no end follows.
QString textBetween(const QString& text, const QString& start, const QString& end);

// Title, duration and thumbnail of a video page, by the recipe of its site.
// title is the one the view shows; html is the page's current markup.
VideoPageInfo parseVideoPageInfo(const QString& pageUrl, const QString& title, const QString& html);
