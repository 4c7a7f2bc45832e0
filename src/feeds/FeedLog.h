#pragma once

#include <QLoggingCategory>

// Feed pages loaded and searched, and the page script's questions.
// Off unless asked for (QT_LOGGING_RULES="clipfetch.feeds.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcFeeds)
