/*
 * Defines the logging category; warnings and above are enabled by default.
 */
#include "BrowserLog.h"

Q_LOGGING_CATEGORY(lcBrowser, "clipfetch.browser", QtWarningMsg)
