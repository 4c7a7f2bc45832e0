#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <clocale>

// Switches the process to a German locale (decimal comma), compiled into
// folder when the system has none installed. False when it cannot be had.
namespace CommaLocale {

inline bool enter(const QString& folder)
{
    if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
        return true;
    QDir().mkpath(folder);
    QProcess p;
    p.start(QStringLiteral("localedef"),
            {"-i", "de_DE", "-f", "UTF-8", QDir(folder).filePath(QStringLiteral("de_DE.UTF-8"))});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    qputenv("LOCPATH", QFile::encodeName(folder));
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

inline void leave()
{
    std::setlocale(LC_ALL, "C");
    qunsetenv("LOCPATH");
}

} // namespace CommaLocale
