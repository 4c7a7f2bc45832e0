#pragma once

#include <QString>

// What the task model shows from elsewhere: skin files and profile names.
namespace TaskModelSources {
bool hasSkin();
// Absolute path of a file of the current skin, "" without a skin.
QString skinFilePath(const QString& name);
QString profileShortName(const QString& profileId);
}
