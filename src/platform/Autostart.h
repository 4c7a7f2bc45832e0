#pragma once

#include <QString>

// Starting the program at log-on, the desktop way: an entry file in the
// user's or the system's autostart folder (XDG Autostart). The program's
// own entry file plays the part of the shortcut copied there.
namespace Autostart {
// $XDG_CONFIG_HOME/autostart (~/.config/autostart).
QString userFolder();
// The first folder of $XDG_CONFIG_DIRS plus /autostart (/etc/xdg/autostart).
QString systemFolder();
// folder + "/" + name + ".desktop".
QString entryPath(const QString& folder, const QString& name);
// An entry that starts program with no arguments.
QByteArray entryText(const QString& name, const QString& program);
// Puts the entry in place: a copy of templatePath when given, else one
// made from name and program. An entry already there is left unchanged.
// The file appears whole or not at all. False on failure.
bool install(const QString& path, const QString& templatePath, const QString& name, const QString& program);
// Removes the entry; true when it is gone.
bool remove(const QString& path);
bool isInstalled(const QString& path);
}
