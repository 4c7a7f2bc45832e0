#pragma once

#include <QLoggingCategory>

// Capture messages name stream addresses, which carry session tokens, and
// login replies; the category is off unless enabled through QT_LOGGING_RULES
// ("clipfetch.capture.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcCapture)
