#pragma once

#include <QLoggingCategory>

// Removals and the scheduler's counts, for following the task list by hand.
// Off unless asked for (QT_LOGGING_RULES="clipfetch.tasks.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcTasks)
