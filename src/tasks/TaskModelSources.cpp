#include "TaskModelSources.h"

bool TaskModelSources::hasSkin() { return false; }
QString TaskModelSources::skinFilePath(const QString&) { return QString(); }
QString TaskModelSources::profileShortName(const QString&) { return QString(); }
QString TaskModelSources::formatDuration(int seconds) { return QString::number(seconds); }
QString TaskModelSources::formatFileSize(quint64 bytes) { return QString::number(bytes); }
