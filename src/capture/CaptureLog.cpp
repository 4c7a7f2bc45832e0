/*
 * Defines the capture log category, silent below warnings by default.
 */
#include "CaptureLog.h"

Q_LOGGING_CATEGORY(lcCapture, "clipfetch.capture", QtWarningMsg)
