#pragma once

#include <QLoggingCategory>

// Request addresses carry stream tokens and session ids: they are logged
// only when asked for (QT_LOGGING_RULES="clipfetch.net.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcNet)
