/*
 * Defines the task log category; warnings still pass by default.
 */
#include "TaskLog.h"

Q_LOGGING_CATEGORY(lcTasks, "clipfetch.tasks", QtWarningMsg)
