/*
 * Builds the program's folder paths from the platform's standard locations and the names in
 * OxConfig. Since those names become part of the paths, the configuration has to be loaded before
 * the first call. The program folder is the exception: it is looked up, not created.
 */
#include "Ox.h"

#include "OxConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {
QString ensured(const QString& path)
{
    QDir().mkpath(path);
    return QDir::cleanPath(path);
}

QString location(QStandardPaths::StandardLocation type)
{
    // Qt returns an empty string when it cannot determine a location; without the home fallback
    // the appended "/" would put the folder at the file system root.
    QString base = QStandardPaths::writableLocation(type);
    if (base.isEmpty())
        base = QDir::homePath();
    return base;
}
}

QString Ox::appDataPath()
{
    return ensured(location(QStandardPaths::GenericDataLocation) + QLatin1Char('/') + OxConfig::instance().productKey);
}

QString Ox::tempPath()
{
    return ensured(location(QStandardPaths::GenericCacheLocation) + QLatin1Char('/') + OxConfig::instance().productKey);
}

QString Ox::outputPath()
{
    return ensured(videoPath() + QLatin1Char('/') + OxConfig::instance().productName);
}

QString Ox::videoPath()
{
    return ensured(location(QStandardPaths::MoviesLocation));
}

QString Ox::configPath()
{
    return ensured(location(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + OxConfig::instance().productKey);
}

QString Ox::programDir()
{
    const QString fromEnv = qEnvironmentVariable("CLIPFETCH_APP_DIR");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    return QCoreApplication::applicationDirPath();
}
