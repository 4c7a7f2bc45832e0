/*
 * Turns a path into a folder shown on the desktop, or into the message for failure.
 */
#include "FolderOpener.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

FolderOpener::Result FolderOpener::open(const QString& path)
{
    if (path.isEmpty())
        return Invalid;
    const QString folder = QDir::fromNativeSeparators(path);
    // mkpath also succeeds for an existing folder, so only one that cannot be made ends here.
    if (!QDir().mkpath(folder))
        return Invalid;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)) ? Opened : NoProgram;
}

QString FolderOpener::noProgramText(const QString& path)
{
    return tr("No program could open the folder %1.").arg(QDir::toNativeSeparators(QDir::fromNativeSeparators(path)));
}
