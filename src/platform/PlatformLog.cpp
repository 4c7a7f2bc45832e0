/*
 * Defines the logging category that shows warnings and above by default.
 */
#include "PlatformLog.h"

Q_LOGGING_CATEGORY(lcPlatform, "clipfetch.platform", QtWarningMsg)
