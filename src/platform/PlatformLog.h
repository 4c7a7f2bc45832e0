#pragma once

#include <QLoggingCategory>

// Power actions a recording backend stood in for.
// Off unless asked for (QT_LOGGING_RULES="clipfetch.platform.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
