#pragma once

#include <QLoggingCategory>

// Addresses loaded and loads that end early; addresses carry session tokens.
// Off unless asked for (QT_LOGGING_RULES="clipfetch.browser.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcBrowser)
