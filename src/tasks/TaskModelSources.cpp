/*
 * Answers without any lookup: no skin, and empty strings whatever the argument.
 */
#include "TaskModelSources.h"

bool TaskModelSources::hasSkin() { return false; }
QString TaskModelSources::skinFilePath(const QString&) { return QString(); }
QString TaskModelSources::profileShortName(const QString&) { return QString(); }
