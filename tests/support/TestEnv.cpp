/*
 * Finds the folders of a test run from environment variables. The source folder falls back to a
 * compiled-in path, the artefact folder to the temporary directory.
 */
#include "TestEnv.h"

#include <QDir>

QString TestEnv::appDir()
{
    return qEnvironmentVariable("CLIPFETCH_APP_DIR");
}

QString TestEnv::sourceDir()
{
    const QString fromEnv = qEnvironmentVariable("CLIPFETCH_SOURCE_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(CLIPFETCH_SOURCE_DIR) : fromEnv;
}

QString TestEnv::artifactDir()
{
    QString dir = qEnvironmentVariable("CLIPFETCH_ARTIFACT_DIR");
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/clipfetch-artifacts");
    QDir().mkpath(dir);
    return dir;
}
