#pragma once

#include <QString>
#include <QUrl>

// Small helpers shared across the program: typed text to URL, the task
// list's duration and size texts, free disk space, file-name rules, the
// new-task notice, the output-folder check and sleep prevention.

// Typed or pasted text as a URL: with a scheme as given, a host name as
// http (ftp for "ftp." hosts), a "host:port/..." text as http, anything
// else as a local file. Empty text gives an empty URL.
QUrl urlFromUserInput(const QString& text);

// "--:--" for 0 (or a negative count); "mm:ss" below an hour, else "h:mm:ss".
QString formatDuration(int seconds);

// "unknown" for 0; then Byte, KB, MB, GB or TB with two decimals.
QString formatFileSize(quint64 bytes);

// Free MiB of the volume that holds path (the nearest existing folder of
// it); 0 for a relative path or when the volume cannot be read.
quint64 freeDiskSpaceMB(const QString& path);

// Whether text (a path or file URL) names an existing .flv or .mp4 file.
bool isFlvOrMp4File(const QString& text);

// The path of a file address ("file:///a%23b.mp4" gives "/a#b.mp4"), read
// through QUrl; any other text is taken as a path already.
QString pathFromFileUrl(const QString& text);

// The text after the last '.'; "" without one or when it is the first character.
QString suffixAfterLastDot(const QString& text);

// The extension of the path's file name: "gz" for a.tar.gz, "" for "name."
// and "name".
QString fileNameExtension(const QString& path);

// The name without \ / : * ? " < > | ` ! #.
QString removeInvalidFileNameChars(const QString& name);

// The passing notice after count new tasks, when notices are on.
void showNewTasksNotice(int count, bool converting);

// Checks an output folder typed by the user: an absolute, clean path under
// a drive root without forbidden characters, writable when it exists. On
// success folder becomes its absolute '/' form.
bool validateOutputDir(QString& folder);

// Gives up the keep-awake reference when it is the only one.
void releaseStopPowerSleep();

// Asks the power-option alert. True: the user goes to the power settings
// first and nothing should start. Otherwise keeps the machine awake (one
// reference at most) and returns false.
bool checkPowerOptionAndStopSleep();
