#pragma once

#include <QIcon>
#include <QString>

// Button and action pictures: the desktop's icon theme by freedesktop name,
// else the image of that name that the current skin (or the native skin,
// which holds them all) ships in its "icons" folder.
namespace OxIcon {
QIcon themed(const QString& name);
// The skin's own image of that name; null when no skin has it.
QIcon skinned(const QString& name);
// The picture twice, one copy behind the other: the "all tasks" form of a
// command on one task.
QIcon doubled(const QIcon& icon);
}
