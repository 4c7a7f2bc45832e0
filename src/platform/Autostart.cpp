/*
 * Builds the path and text of a desktop entry that starts a program at log-on, and puts that entry
 * in place or takes it away. A path comes from one of the two folder functions joined with a name
 * by entryPath; install then fills the file from a template or from entryText. Nothing is kept
 * between calls: the file on disk is the only state.
 */
#include "Autostart.h"

#include "OwnFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString Autostart::userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString Autostart::systemFolder()
{
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    // Only the first folder of the colon-separated list counts: "/a:/b" gives "/a/autostart". An
    // unset variable, or a list that starts with a colon, gives an empty first part and so the
    // default.
    QString first = dirs.section(QLatin1Char(':'), 0, 0);
    if (first.isEmpty())
        first = QStringLiteral("/etc/xdg");
    return first + QStringLiteral("/autostart");
}

QString Autostart::entryPath(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name + QStringLiteral(".desktop");
}

namespace {
// Exec= takes its arguments with the desktop-entry quoting rules.
QString quotedExec(const QString& program)
{
    QString escaped = program;
    // Backslashes are doubled first, or the ones added below for quotes, backticks and dollars
    // would be doubled too.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    for (const char* c : {"\"", "`", "$"})
        escaped.replace(QLatin1String(c), QLatin1String("\\") + QLatin1String(c));
    // A single % starts a field code in Exec, so "/opt/50%" becomes "/opt/50%%".
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// A line break inside a value would begin a new line of the entry, and so possibly another key.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}
}

QByteArray Autostart::entryText(const QString& name, const QString& program)
{
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + oneLine(name)
        + QStringLiteral("\nExec=") + oneLine(quotedExec(program))
        + QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

bool Autostart::install(const QString& path, const QString& templatePath, const QString& name, const QString& program)
{
    // An entry of its own stays as the user may have changed it; a link
    // at the name is replaced, never written through.
    if (OwnFiles::isPlainFile(path))
        return true;
    QByteArray content;
    if (!templatePath.isEmpty()) {
        QFile source(templatePath);
        // An unreadable template ends here, before any folder or file is made.
        if (!source.open(QIODevice::ReadOnly))
            return false;
        content = source.readAll();
    } else {
        content = entryText(name, program);
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    WholeFileWriter out(path);
    if (!out.open(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther))
        return false;
    // The result needs no check here: the writer remembers a failed write and commit then returns
    // false.
    out.write(content);
    return out.commit();
}

bool Autostart::remove(const QString& path)
{
    if (!QFileInfo::exists(path))
        return true;
    return QFile::remove(path);
}

bool Autostart::isInstalled(const QString& path) { return QFileInfo(path).isFile(); }
