#pragma once

#include "TaskInput.h"

#include <QStringList>

class QMimeData;
class QWidget;
class XDownConvertWidget;

// The roads by which new tasks reach the task panel from outside it: the
// free-space check, addresses from drops and the feed pages, dropped files
// and the New Convert file chooser. The main window forwards to these.
namespace TaskIntake {

// The text of a message box: the program's boxes end in six blanks.
QString boxText(const QString& text);

// True means go on. Below the configured limit the user is asked whether
// to stop (Yes) or to create the tasks anyway (No).
bool checkDiskSpace(const QString& path);

// A local path from a file URL or a plain path; "" for any other address.
QString localFilePath(const QString& text);
// Only http and https addresses become download tasks.
bool isWebAddress(const QString& text);
// A page whose stream can be captured in the background.
bool isDownloadablePage(const QString& text);
// An existing .flv or .mp4 file, given as path or file URL.
bool isConvertibleFile(const QString& text);

// Download inputs for addresses, in order: unsupported pages and pages
// that need the missing site login are skipped; a refused disk check ends
// the list.
TaskInputList downloadInputs(const QStringList& urls, XDownConvertWidget* panel);

// Conversion inputs for local files. The files that are no .flv or .mp4
// are left out and reported, in the plural when several files were given.
TaskInputList convertInputs(const QStringList& files, QWidget* parent);

// A drop on the main window. Addresses become downloads, files
// conversions; drags out of the task table are ignored.
void dropMimeData(const QMimeData* data, QObject* dragSource, XDownConvertWidget* panel, QWidget* parent);

// The New Convert road: a file chooser, then conversions.
void newConvert(XDownConvertWidget* panel, QWidget* parent);

}
