/*
 * Collects independent helpers that interpret typed addresses and paths, format values for display
 * and check names and folders. Most keep no state; the two sleep functions at the end work as a
 * pair on the reference count held by OxPowerOptionWidget. The path helpers accept paths that do
 * not exist yet where a folder may still have to be created.
 */
#include "SharedHelpers.h"

#include "OxPopWidget.h"
#include "OxPower.h"
#include "XPref_General.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QStringList>

namespace {
// Characters the program never lets into a file or folder name.
const QString kForbiddenInFolder = QStringLiteral(":*?\"<>|`!#");
// Built from kForbiddenInFolder, so it must stay below it: constants in one file are initialised
// from top to bottom.
const QString kForbiddenInName = QStringLiteral("\\/") + kForbiddenInFolder;

QUrl parseTolerant(const QString& text)
{
    return QUrl::fromEncoded(text.toUtf8(), QUrl::TolerantMode);
}

// Climbs until something exists: /data/new/sub gives /data when only /data is there. At the root
// the parent equals the path itself, which ends the loop with an empty result. An existing file
// gives its folder.
QString nearestExistingFolder(QString path)
{
    QFileInfo info(path);
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == path)
            return QString();
        path = parent;
        info.setFile(path);
    }
    return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}
}

QUrl urlFromUserInput(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QUrl();

    // Also the fallback at the end, where a relative name is resolved against the current
    // directory. Absolute paths must leave before the scheme test, since "C:/a.flv" would pass
    // there as a scheme called C.
    const QUrl localFile = QUrl::fromLocalFile(QFileInfo(t).absoluteFilePath());
    // An absolute path is a local file, whatever dots it holds.
    if (QDir::isAbsolutePath(t))
        return localFile;

    // "host:port/..." names an http address, not a scheme called host.
    static const QRegularExpression hostPort(QStringLiteral("^[A-Za-z0-9.-]+:[0-9]+(/.*)?$"));
    if (hostPort.match(t).hasMatch()) {
        const QUrl url = parseTolerant(QStringLiteral("http://") + t);
        if (url.isValid())
            return url;
    }

    static const QRegularExpression withScheme(QStringLiteral("^[a-zA-Z]+[\\:|://].*$"),
                                               QRegularExpression::DotMatchesEverythingOption);
    if (withScheme.match(t).hasMatch()) {
        const QUrl url = parseTolerant(t);
        if (url.isValid())
            return url;
    } else {
        const int dot = t.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            const QString prefix = t.left(dot).toLower();
            const QString scheme = prefix == QLatin1String("ftp") ? prefix : QStringLiteral("http");
            const QUrl url = parseTolerant(scheme + QStringLiteral("://") + t);
            if (url.isValid())
                return url;
        }
    }
    return localFile;
}

// Hours are not padded: 3725 gives 1, 2 and 5, shown as "1:02:05", while 59 gives "00:59".
QString formatDuration(int seconds)
{
    if (seconds <= 0)
        return QStringLiteral("--:--");
    const int h = seconds / 3600;
    const int m = (seconds % 3600) / 60;
    const int s = seconds % 60;
    if (h < 1)
        return QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

QString formatFileSize(quint64 bytes)
{
    auto twoDecimals = [](double v) { return QString::number(v, 'f', 2); };
    if (bytes == 0)
        return QStringLiteral("unknown");
    if (bytes < 1000ull)
        return QString::number(bytes) + QStringLiteral(" Byte");
    if (bytes < 1000000ull)
        return twoDecimals(double(bytes) / 1024.0) + QStringLiteral(" KB");
    if (bytes < 1000000000ull)
        return twoDecimals(double(bytes) / 1048576.0) + QStringLiteral(" MB");
    // From here on the size is in whole MiB, the remainder dropped: 1500000000 bytes are 1430 MiB,
    // shown as "1.40 GB".
    const quint64 mb = bytes >> 20;
    if (mb < 1000000ull)
        return twoDecimals(double(mb) / 1024.0) + QStringLiteral(" GB");
    return twoDecimals(double(mb) / 1048576.0) + QStringLiteral(" TB");
}

quint64 freeDiskSpaceMB(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return 0;
    const QString folder = nearestExistingFolder(QDir::cleanPath(path));
    if (folder.isEmpty())
        return 0;
    const QStorageInfo volume(folder);
    if (!volume.isValid() || !volume.isReady())
        return 0;
    const qint64 free = volume.bytesFree();
    // The sign is tested before the cast, as a negative count would turn into a huge unsigned one.
    return free > 0 ? quint64(free) >> 20 : 0;
}

QString pathFromFileUrl(const QString& text)
{
    if (!text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return text;
    const QUrl url(text);
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

// The file must exist, and a folder named "x.mp4" does not count. The suffix matches in any case.
bool isFlvOrMp4File(const QString& text)
{
    const QFileInfo info(pathFromFileUrl(text));
    if (!info.isFile())
        return false;
    const QString suffix = info.suffix().toLower();
    return suffix == QLatin1String("flv") || suffix == QLatin1String("mp4");
}

// Searches the whole text, folders included: "/a.b/c" gives "b/c". Use fileNameExtension for
// paths.
QString suffixAfterLastDot(const QString& text)
{
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? text.mid(dot + 1) : QString();
}

// A leading dot counts here, so ".flv" gives "flv", where suffixAfterLastDot gives "". Only '/'
// separates folders.
QString fileNameExtension(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QStringList parts = name.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    return parts.size() >= 2 ? parts.last() : QString();
}

// Characters are dropped, not replaced: "a/b:c" becomes "abc". A name made up of forbidden
// characters comes back empty, which the caller must handle.
QString removeInvalidFileNameChars(const QString& name)
{
    QString out = name;
    for (const QChar c : kForbiddenInName)
        out.remove(c);
    return out;
}

bool validateOutputDir(QString& folder)
{
    if (folder.isEmpty())
        return false;

    // Comparing with the cleaned absolute form rejects relative paths, ".." parts and a trailing
    // separator: "/data/" differs from "/data". Native separators on both sides let either slash
    // style pass.
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    if (QDir::toNativeSeparators(folder) != QDir::toNativeSeparators(absolute))
        return false;

    // The root is cut off before the character check because a drive root such as "C:/" holds a
    // colon itself. A path under no listed drive is refused.
    QString root;
    for (const QFileInfo& drive : QDir::drives()) {
        const QString candidate = QDir::fromNativeSeparators(drive.absoluteFilePath());
        if (absolute.startsWith(candidate, Qt::CaseInsensitive)) {
            root = candidate;
            break;
        }
    }
    if (root.isEmpty())
        return false;

    // Below the root no forbidden character may appear.
    const QString rest = absolute.mid(root.size());
    for (const QChar c : kForbiddenInFolder) {
        if (rest.contains(c))
            return false;
    }

    folder = absolute;
    const QFileInfo info(absolute);
    // A folder that does not exist yet is accepted without being created or tested for write
    // access.
    if (!info.exists())
        return true;
    return info.isDir() && info.isWritable();
}

void showNewTasksNotice(int count, bool converting)
{
    if (count < 1 || !XPref_General::instance()->showTipWindow())
        return;
    const QString text = converting
        ? QCoreApplication::translate("SharedHelpers", "Newly added %1 converting task(s).").arg(count)
        : QCoreApplication::translate("SharedHelpers", "Newly added %1 downloading task(s).").arg(count);
    OxPopWidget::showText(QString(), text, false, Qt::AlignCenter);
}

void releaseStopPowerSleep()
{
    // Only the reference taken for the tasks is ours to give back.
    if (OxPowerOptionWidget::ref_StopPowerSleep() == 1)
        OxPowerOptionWidget::releaseRef_StopPowerSleep();
}

bool checkPowerOptionAndStopSleep()
{
    if (OxPowerOptionWidget::alertUserMode(nullptr) == 1)
        return true;
    // Adding a reference only at a count of 0 means that repeated calls still need just one
    // releaseStopPowerSleep.
    if (OxPowerOptionWidget::ref_StopPowerSleep() == 0)
        OxPowerOptionWidget::addRef_StopPowerSleep(false);
    return false;
}
