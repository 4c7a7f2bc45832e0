/*
 * Defines the feeds' logging category, silent below warnings by default.
 */
#include "FeedLog.h"

Q_LOGGING_CATEGORY(lcFeeds, "clipfetch.feeds", QtWarningMsg)
