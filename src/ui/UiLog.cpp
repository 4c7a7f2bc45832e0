/*
 * Defines the lcUi logging category, silent below warning level by default.
 */
#include "UiLog.h"

Q_LOGGING_CATEGORY(lcUi, "clipfetch.ui", QtWarningMsg)
