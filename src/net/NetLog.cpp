/*
 * Starts the category at info level, which keeps qCDebug(lcNet) silent by default.
 */
#include "NetLog.h"

Q_LOGGING_CATEGORY(lcNet, "clipfetch.net", QtInfoMsg)
