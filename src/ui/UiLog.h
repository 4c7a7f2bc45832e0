#pragma once

#include <QLoggingCategory>

// The task views' editors as they come and go, for chasing a cell that stays blank.
// Off unless asked for (QT_LOGGING_RULES="clipfetch.ui.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcUi)
